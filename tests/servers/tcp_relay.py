#!/usr/bin/env python3
"""A TCP relay between the program and a real MySQL-protocol server, for
tests of broken networks.

    tcp_relay.py LISTEN_PORT TARGET_PORT MODE [TRIGGER] [AFTER_BYTES] [PROTOCOL]

MODE:
  pass     forward everything
  refuse   accept, then close at once
  cut      once the client sends a query whose text holds TRIGGER, forward
           AFTER_BYTES of the server's answer, then close both sides
  stall    the same, but keep both sides open and forward nothing more

PROTOCOL says how the client's queries are found: mysql (the default) reads
MySQL packets and looks for TRIGGER in COM_QUERY texts; raw looks for it
anywhere in the bytes the client sends, which serves protocols that carry
the query text as it stands (ClickHouse's native protocol, uncompressed).

Prints "port N" (the port it listens on; LISTEN_PORT 0 lets the kernel
pick a free one) and "ready" on standard output once it listens. Serves
until killed, and exits by itself after 10 minutes in any case.
"""
import socket
import sys
import threading

listen_port, target_port, mode = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
trigger = sys.argv[4].encode() if len(sys.argv) > 4 else b""
after_bytes = int(sys.argv[5]) if len(sys.argv) > 5 else 0
protocol = sys.argv[6] if len(sys.argv) > 6 else "mysql"
COM_QUERY = 3


class Session:
    def __init__(self, client):
        self.client = client
        self.server = socket.create_connection(("127.0.0.1", target_port))
        self.triggered = False
        self.budget = after_bytes
        self.buffer = b""
        self.lock = threading.Lock()

    def watch_client_bytes(self, data):
        # Keeps enough of the previous bytes to find a trigger split
        # between two reads.
        self.buffer = self.buffer[-len(trigger):] + data if trigger else b""
        if trigger and trigger in self.buffer:
            with self.lock:
                self.triggered = True

    def watch_client_packets(self, data):
        if protocol == "raw":
            self.watch_client_bytes(data)
            return
        # MySQL packets: 3-byte little-endian length, sequence, payload.
        self.buffer += data
        while len(self.buffer) >= 4:
            length = int.from_bytes(self.buffer[:3], "little")
            if len(self.buffer) < 4 + length:
                break
            payload = self.buffer[4:4 + length]
            self.buffer = self.buffer[4 + length:]
            if payload[:1] == bytes([COM_QUERY]) and trigger and trigger in payload:
                with self.lock:
                    self.triggered = True

    def client_to_server(self):
        try:
            while data := self.client.recv(65536):
                self.watch_client_packets(data)
                self.server.sendall(data)
        except OSError:
            pass

    def server_to_client(self):
        try:
            while data := self.server.recv(65536):
                with self.lock:
                    triggered = self.triggered
                if triggered:
                    data = data[:self.budget]
                    self.budget -= len(data)
                    if data:
                        self.client.sendall(data)
                    if self.budget <= 0:
                        if mode == "cut":
                            self.close()
                        else:
                            threading.Event().wait(600)
                        return
                    continue
                self.client.sendall(data)
        except OSError:
            pass
        self.close()

    def close(self):
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def serve():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen(16)
    print(f"port {listener.getsockname()[1]}", flush=True)
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        if mode == "refuse":
            client.close()
            continue
        session = Session(client)
        threading.Thread(target=session.client_to_server, daemon=True).start()
        threading.Thread(target=session.server_to_client, daemon=True).start()


threading.Thread(target=serve, daemon=True).start()
threading.Event().wait(600)
