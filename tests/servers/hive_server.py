#!/usr/bin/python3
"""A HiveServer2 test server: TCLIService over Thrift's binary protocol, as
real servers speak it, answering statements from a JSON fixture.

    hive_server.py PORT FIXTURE --mode MODE [--cookies] [--forget-cookies N]
                   [--log FILE] [--stall-handshake] [--delay SECONDS]
                   [--fail-describe N]

Modes (hive.server2.authentication and transport.mode of a real server):
  nosasl         binary, no SASL
  none           binary, SASL PLAIN, any credentials
  ldap           binary, SASL PLAIN, credentials checked against the
                 fixture's "users" (BAD with a Hive-like message otherwise)
  kerberos       binary, SASL GSSAPI with the keytab in KRB5_KTNAME; offers
                 the "auth" protection only and expects layer 1
  http           HTTP POST /cliservice, Authorization: Basic, any password
  http-ldap      the same, credentials checked
  http-kerberos  HTTP with Authorization: Negotiate (the acceptor's replay
                 cache on)

Like real servers: hasMoreRows is always false, at most maxRows rows a
batch, an empty batch at the end, columnar row sets with NULL bitmaps; each
statement is RUNNING for a few polls. HTTP answers 401 with
WWW-Authenticate when the request carries neither credentials nor a valid
cookie; --cookies sets hive.server2.auth (a value holding "=") after a
login, and --forget-cookies N forgets every cookie after N requests.

--delay SECONDS holds every statement's execute that long, as a real
server compiling it and asking its metastore does (50-200 ms is usual);
the fixture's "running": 0 then answers the first status poll, as a
server's long polling does. --fail-describe N fails the Nth DESCRIBE
statement the server receives, counted over all sessions, at its execute.
Sessions run side by side, each connection (binary) or request (HTTP) on a
thread of its own.

The fixture: {"users": {name: password}, "statements": {text: answer}},
an answer being {"columns": [name or [name, type]], "rows": [[value or
null]]}, or {"error": {"message", "sqlState", "errorCode", "at": "execute"
| "status"}}, optionally with "running": polls, "stall": true (never
answers the execute), "cut_after": rows (drops the connection when the
fetches reach that row). Unknown statements fail as Hive fails them.
Rows are sent as the fixture writes them: a DESCRIBE FORMATTED answer holds
its column rows and table parameter values escaped as Hive escapes them
(\" \\ \b \t \n \f \r).

Every event goes as one JSON line to --log: connections with the mode,
user and principal (a password only as its SHA-256), HTTP requests with
their client address, authorization scheme and cookie, statements with
their session, fetches, closes (session opens and closes with theirs).
Prints "ready" when it listens.
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
THRIFT_FILE = os.path.join(HERE, "..", "..", "src", "db", "hive", "TCLIService.thrift")

# Python code from the same interface file as the program's client.
_gen = tempfile.mkdtemp(prefix="hive-thrift-")
subprocess.run(["thrift", "--gen", "py", "-out", _gen, THRIFT_FILE], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
sys.path.insert(0, _gen)

from thrift.protocol import TBinaryProtocol  # noqa: E402
from thrift.transport import TTransport  # noqa: E402
from tcli import TCLIService  # noqa: E402
from tcli.ttypes import (TColumn, TColumnDesc, TOperationHandle, TOperationState,  # noqa: E402
                         TOperationType, TPrimitiveTypeEntry, TRowSet, TStatus,
                         TStatusCode, TStringColumn, TTableSchema, TTypeDesc, TTypeEntry,
                         TTypeId, TI32Column, TI64Column, TBoolColumn, TDoubleColumn,
                         THandleIdentifier, TSessionHandle, TOpenSessionResp,
                         TCloseSessionResp, TExecuteStatementResp, TGetOperationStatusResp,
                         TCloseOperationResp, TGetResultSetMetadataResp, TFetchResultsResp,
                         TProtocolVersion)

START, OK, BAD, ERROR, COMPLETE = 1, 2, 3, 4, 5
MAX_FRAME = 100 * 1024 * 1024

log_lock = threading.Lock()
log_file = None


def log(event, **fields):
    if log_file is None:
        return
    with log_lock:
        log_file.write(json.dumps({"event": event, **fields}, ensure_ascii=False) + "\n")
        log_file.flush()


def sha256(text):
    return hashlib.sha256(text.encode("utf-8", "surrogateescape")).hexdigest()


class Cut(BaseException):
    """Drops the connection: not an Exception, so Thrift's processor does
    not turn it into an answer."""


def ok_status():
    return TStatus(statusCode=TStatusCode.SUCCESS_STATUS)


def error_status(message, sql_state, code):
    # Real servers put the Java stack trace into infoMessages.
    return TStatus(statusCode=TStatusCode.ERROR_STATUS, errorMessage=message, sqlState=sql_state,
                   errorCode=code, infoMessages=["*org.apache.hive.service.cli.HiveSQLException:"
                                                 + message + ":28:27",
                                                 "org.apache.hive.service.cli.operation.Operation"
                                                 ":toSQLException:Operation.java:380"])


TYPES = {"STRING": TTypeId.STRING_TYPE, "INT": TTypeId.INT_TYPE, "BIGINT": TTypeId.BIGINT_TYPE,
         "BOOLEAN": TTypeId.BOOLEAN_TYPE, "DOUBLE": TTypeId.DOUBLE_TYPE}


def column_specs(answer):
    specs = []
    for c in answer.get("columns", []):
        name, kind = (c, "STRING") if isinstance(c, str) else c
        specs.append((name, kind))
    return specs


def make_column(kind, values):
    nulls = bytearray((len(values) + 7) // 8)
    plain = []
    default = {"STRING": "", "INT": 0, "BIGINT": 0, "BOOLEAN": False, "DOUBLE": 0.0}[kind]
    for i, v in enumerate(values):
        if v is None:
            nulls[i // 8] |= 1 << (i % 8)
            plain.append(default)
        else:
            plain.append(v)
    # Trailing zero bytes may be left off, as servers do.
    nulls = bytes(nulls).rstrip(b"\0")
    if kind == "INT":
        return TColumn(i32Val=TI32Column(values=plain, nulls=nulls))
    if kind == "BIGINT":
        return TColumn(i64Val=TI64Column(values=plain, nulls=nulls))
    if kind == "BOOLEAN":
        return TColumn(boolVal=TBoolColumn(values=plain, nulls=nulls))
    if kind == "DOUBLE":
        return TColumn(doubleVal=TDoubleColumn(values=plain, nulls=nulls))
    return TColumn(stringVal=TStringColumn(values=plain, nulls=nulls))


class Operation:
    def __init__(self, statement, answer):
        self.statement = statement
        self.answer = answer
        self.polls = 0
        self.offset = 0


# The text of the failure --fail-describe gives.
FAILED_DESCRIBE = ("Error while compiling statement: FAILED: SemanticException Unable to fetch "
                   "table: MetaException(message:the metastore did not answer)")


class Handler:
    """The TCLIService calls of one connection (or, over HTTP, of the
    server: sessions are looked up by handle)."""

    def __init__(self, server, peer):
        self.server = server
        self.peer = peer

    def OpenSession(self, req):
        version = min(req.client_protocol, TProtocolVersion.HIVE_CLI_SERVICE_PROTOCOL_V10)
        guid = uuid.uuid4().bytes
        self.server.sessions[guid] = {"user": req.username}
        log("open_session", session=guid.hex(), user=req.username, protocol=req.client_protocol,
            password_sha256=None if req.password is None else sha256(req.password),
            configuration=req.configuration or {})
        return TOpenSessionResp(status=ok_status(), serverProtocolVersion=version,
                                sessionHandle=TSessionHandle(THandleIdentifier(guid, b"s" * 16)),
                                configuration={})

    def CloseSession(self, req):
        self.server.sessions.pop(req.sessionHandle.sessionId.guid, None)
        log("close_session", session=req.sessionHandle.sessionId.guid.hex())
        return TCloseSessionResp(status=ok_status())

    def ExecuteStatement(self, req):
        statement = req.statement
        if req.sessionHandle.sessionId.guid not in self.server.sessions:
            return TExecuteStatementResp(status=TStatus(
                statusCode=TStatusCode.INVALID_HANDLE_STATUS,
                errorMessage="Invalid SessionHandle", sqlState="HY000", errorCode=0))
        log("statement", text=statement, run_async=req.runAsync,
            session=req.sessionHandle.sessionId.guid.hex())
        if self.server.args.delay:
            time.sleep(self.server.args.delay)
        answer = self.server.fixture["statements"].get(statement)
        if statement.startswith("describe formatted ") and self.server.describe_fails():
            log("fail", text=statement)
            answer = {"error": {"message": FAILED_DESCRIBE, "sqlState": "42000",
                                "errorCode": 40000, "at": "execute"}}
        if answer is None:
            answer = {"error": {"message": "Error while compiling statement: FAILED: "
                                "ParseException line 1:0 cannot recognize input near '"
                                + statement.split(" ")[0] + "'",
                                "sqlState": "42000", "errorCode": 40000, "at": "execute"}}
        if answer.get("stall"):
            time.sleep(3600)
        error = answer.get("error")
        if error and error.get("at", "execute") == "execute":
            return TExecuteStatementResp(status=error_status(
                error["message"], error.get("sqlState", ""), error.get("errorCode", 0)))
        guid = uuid.uuid4().bytes
        self.server.operations[guid] = Operation(statement, answer)
        handle = TOperationHandle(operationId=THandleIdentifier(guid, b"o" * 16),
                                  operationType=TOperationType.EXECUTE_STATEMENT,
                                  hasResultSet=error is None)
        return TExecuteStatementResp(status=ok_status(), operationHandle=handle)

    def _operation(self, handle):
        return self.server.operations.get(handle.operationId.guid)

    def GetOperationStatus(self, req):
        op = self._operation(req.operationHandle)
        if op is None:
            return TGetOperationStatusResp(status=TStatus(
                statusCode=TStatusCode.INVALID_HANDLE_STATUS,
                errorMessage="Invalid OperationHandle", sqlState="HY000", errorCode=0))
        op.polls += 1
        if op.polls <= op.answer.get("running", 2):
            state = TOperationState.PENDING_STATE if op.polls == 1 else TOperationState.RUNNING_STATE
            return TGetOperationStatusResp(status=ok_status(), operationState=state)
        error = op.answer.get("error")
        if error:
            return TGetOperationStatusResp(
                status=ok_status(), operationState=TOperationState.ERROR_STATE,
                sqlState=error.get("sqlState", ""), errorCode=error.get("errorCode", 0),
                errorMessage=error["message"])
        final = op.answer.get("state")
        if final:
            return TGetOperationStatusResp(status=ok_status(),
                                           operationState=getattr(TOperationState, final))
        return TGetOperationStatusResp(status=ok_status(),
                                       operationState=TOperationState.FINISHED_STATE)

    def CloseOperation(self, req):
        self.server.operations.pop(req.operationHandle.operationId.guid, None)
        log("close_operation")
        return TCloseOperationResp(status=ok_status())

    def GetResultSetMetadata(self, req):
        op = self._operation(req.operationHandle)
        columns = [TColumnDesc(columnName=name, position=i + 1,
                               typeDesc=TTypeDesc([TTypeEntry(
                                   primitiveEntry=TPrimitiveTypeEntry(TYPES[kind]))]))
                   for i, (name, kind) in enumerate(column_specs(op.answer))]
        return TGetResultSetMetadataResp(status=ok_status(), schema=TTableSchema(columns))

    def FetchResults(self, req):
        op = self._operation(req.operationHandle)
        if op is None:
            return TFetchResultsResp(status=TStatus(
                statusCode=TStatusCode.ERROR_STATUS, errorMessage="Invalid OperationHandle",
                sqlState="HY000", errorCode=0))
        rows = op.answer.get("rows", [])
        take = rows[op.offset:op.offset + max(0, req.maxRows)]
        cut = op.answer.get("cut_after")
        log("fetch", max_rows=req.maxRows, offset=op.offset, rows=len(take))
        if cut is not None and op.offset + len(take) > cut:
            log("cut", offset=op.offset)
            raise Cut()
        op.offset += len(take)
        specs = column_specs(op.answer)
        columns = [make_column(kind, [r[i] for r in take]) for i, (_, kind) in enumerate(specs)]
        # Real servers never say there is more.
        return TFetchResultsResp(status=ok_status(), hasMoreRows=False,
                                 results=TRowSet(startRowOffset=op.offset - len(take), rows=[],
                                                 columns=columns))


class State:
    def __init__(self, args, fixture):
        self.args = args
        self.fixture = fixture
        self.sessions = {}
        self.operations = {}
        self.cookies = {}
        self.requests = 0
        self.describes = 0
        self.lock = threading.Lock()

    def describe_fails(self):
        """Counts a DESCRIBE; whether it is the one --fail-describe names."""
        with self.lock:
            self.describes += 1
            return self.describes == self.args.fail_describe


def process(state, peer, data):
    """One Thrift call in, its answer out."""
    inbound = TTransport.TMemoryBuffer(data)
    outbound = TTransport.TMemoryBuffer()
    processor = TCLIService.Processor(Handler(state, peer))
    processor.process(TBinaryProtocol.TBinaryProtocol(inbound),
                      TBinaryProtocol.TBinaryProtocol(outbound))
    return outbound.getvalue()


def read_exact(sock, n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError
        out += chunk
    return out


def send_frame(sock, status, payload=b""):
    sock.sendall(bytes([status]) + struct.pack(">I", len(payload)) + payload)


def read_frame(sock):
    header = read_exact(sock, 5)
    status, length = header[0], struct.unpack(">I", header[1:])[0]
    if status not in (START, OK, BAD, ERROR, COMPLETE) or length > MAX_FRAME:
        raise ValueError(f"no SASL frame: status {status}, length {length}")
    return status, read_exact(sock, length)


def sasl_plain(state, sock, peer):
    status, mechanism = read_frame(sock)
    if status != START or mechanism != b"PLAIN":
        send_frame(sock, BAD, b"Unsupported mechanism type " + mechanism)
        raise EOFError
    status, payload = read_frame(sock)
    parts = payload.split(b"\0")
    if len(parts) != 3:
        send_frame(sock, ERROR, b"Invalid message format")
        raise EOFError
    authz, user, password = (p.decode("utf-8", "surrogateescape") for p in parts)
    users = state.fixture.get("users", {})
    if state.args.mode == "ldap" and users.get(user) != password:
        log("login", mode="ldap", user=user, ok=False)
        send_frame(sock, BAD, b"Error validating the login")
        raise EOFError
    log("login", mode=state.args.mode, user=user, authzid=authz, ok=True,
        password_sha256=sha256(password), status=status)
    send_frame(sock, COMPLETE)


def sasl_gssapi(state, sock, peer):
    import gssapi
    status, mechanism = read_frame(sock)
    if status != START or mechanism != b"GSSAPI":
        send_frame(sock, BAD, b"Unsupported mechanism type " + mechanism)
        raise EOFError
    creds = gssapi.Credentials(usage="accept")
    context = gssapi.SecurityContext(creds=creds, usage="accept")
    status, token = read_frame(sock)
    try:
        while not context.complete:
            out = context.step(token)
            if context.complete and not out:
                break
            send_frame(sock, OK, out or b"")
            status, token = read_frame(sock)
    except gssapi.exceptions.GSSError as error:
        log("login", mode="kerberos", ok=False, error=str(error))
        send_frame(sock, BAD, str(error).encode())
        raise EOFError
    # The security layer: "auth" only (no integrity or privacy layer), and
    # the largest message we take.
    offer = bytes([1]) + (65536).to_bytes(3, "big")
    send_frame(sock, OK, context.wrap(offer, False).message)
    status, answer = read_frame(sock)
    chosen = context.unwrap(answer).message
    if len(chosen) < 4 or chosen[0] != 1:
        send_frame(sock, BAD, b"unsupported security layer")
        raise EOFError
    log("login", mode="kerberos", ok=True, principal=str(context.initiator_name),
        layer=chosen[0], status=status)
    send_frame(sock, COMPLETE)


class BinaryConnection(socketserver.BaseRequestHandler):
    def handle(self):
        state = self.server.state
        sock = self.request
        peer = "%s:%d" % self.client_address
        log("connect", mode=state.args.mode)
        if state.args.stall_handshake:
            time.sleep(3600)
        try:
            if state.args.mode == "nosasl":
                self.raw(state, sock, peer)
                return
            if state.args.mode == "kerberos":
                sasl_gssapi(state, sock, peer)
            else:
                sasl_plain(state, sock, peer)
            while True:
                length = struct.unpack(">I", read_exact(sock, 4))[0]
                if length > MAX_FRAME:
                    return
                reply = process(state, peer, read_exact(sock, length))
                sock.sendall(struct.pack(">I", len(reply)) + reply)
        except (EOFError, ConnectionError, ValueError) as error:
            log("disconnect", reason=str(error) or type(error).__name__)
        except Cut:
            sock.shutdown(socket.SHUT_RDWR)

    def raw(self, state, sock, peer):
        # No framing: Thrift messages back to back; the processor reads one
        # call from the socket itself.
        from thrift.transport import TSocket
        transport = TSocket.TSocket()
        transport.handle = sock
        buffered = TTransport.TBufferedTransport(transport)
        protocol = TBinaryProtocol.TBinaryProtocol(buffered)
        processor = TCLIService.Processor(Handler(state, peer))
        try:
            while True:
                processor.process(protocol, protocol)
        except (TTransport.TTransportException, EOFError, ConnectionError) as error:
            log("disconnect", reason=str(error))
        except Cut:
            sock.shutdown(socket.SHUT_RDWR)


class ThreadingTCPServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


class HttpConnection(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        # A request line starts with a method name: anything else is
        # refused at once, as Jetty refuses it, rather than waited on.
        try:
            first = self.connection.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        if first and not first.isalpha():
            log("http", outcome=400, why="not HTTP")
            self.connection.sendall(b"HTTP/1.1 400 Illegal character\r\nContent-Length: 0\r\n"
                                    b"Connection: close\r\n\r\n")
            self.close_connection = True
            return
        super().handle_one_request()

    def refuse(self, scheme, why):
        log("http", path=self.path, client="%s:%d" % self.client_address[:2], outcome=401,
            why=why)
        body = b"Unauthorized"
        self.send_response(401)
        self.send_header("WWW-Authenticate", scheme)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        state.requests += 1
        if state.args.forget_cookies and state.requests > state.args.forget_cookies:
            state.cookies.clear()
        if self.path != "/cliservice":
            self.send_error(404)
            return
        kerberos = state.args.mode == "http-kerberos"
        scheme = "Negotiate" if kerberos else 'Basic realm="hive"'
        authorization = self.headers.get("Authorization", "")
        cookie_header = self.headers.get("Cookie", "")
        cookies = {}
        for piece in cookie_header.split(";"):
            if "=" in piece:
                name, value = piece.strip().split("=", 1)
                cookies[name] = value
        entry = {"path": self.path, "client": "%s:%d" % self.client_address[:2],
                 "scheme": authorization.split(" ")[0] if authorization else "",
                 "cookie": cookie_header, "content_type": self.headers.get("Content-Type", "")}
        user = None
        cookie = cookies.get("hive.server2.auth")
        if cookie is not None and cookie in state.cookies:
            user = state.cookies[cookie]
        elif authorization.startswith("Basic ") and not kerberos:
            try:
                user, _, password = base64.b64decode(authorization[6:]).decode().partition(":")
            except Exception:
                return self.refuse(scheme, "bad Basic header")
            entry["user"] = user
            entry["password_sha256"] = sha256(password)
            users = state.fixture.get("users", {})
            if state.args.mode == "http-ldap" and users.get(user) != password:
                return self.refuse(scheme, "wrong password for " + user)
        elif authorization.startswith("Negotiate ") and kerberos:
            import gssapi
            try:
                context = gssapi.SecurityContext(creds=gssapi.Credentials(usage="accept"),
                                                 usage="accept")
                context.step(base64.b64decode(authorization[10:]))
                user = str(context.initiator_name)
                entry["principal"] = user
            except gssapi.exceptions.GSSError as error:
                return self.refuse(scheme, "GSSAPI: " + str(error))
        else:
            return self.refuse(scheme, "no credentials" if cookie is None else "unknown cookie")
        log("http", outcome=200, **entry)
        try:
            reply = process(state, self.client_address, data)
        except Cut:
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/x-thrift")
        self.send_header("Content-Length", str(len(reply)))
        if state.args.cookies and (cookie is None or cookie not in state.cookies):
            value = "cu=%s&rn=%d&s=%s" % (user, state.requests,
                                          base64.b64encode(os.urandom(12)).decode() + "==")
            state.cookies[value] = user
            self.send_header("Set-Cookie", "hive.server2.auth=%s; Path=/; HttpOnly" % value)
        self.end_headers()
        self.wfile.write(reply)


class ThreadingHTTPServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global log_file
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("fixture")
    parser.add_argument("--mode", required=True,
                        choices=["nosasl", "none", "ldap", "kerberos", "http", "http-ldap",
                                 "http-kerberos"])
    parser.add_argument("--cookies", action="store_true")
    parser.add_argument("--forget-cookies", type=int, default=0)
    parser.add_argument("--stall-handshake", action="store_true")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--fail-describe", type=int, default=0)
    parser.add_argument("--log")
    args = parser.parse_args()
    with open(args.fixture, encoding="utf-8") as f:
        fixture = json.load(f)
    fixture.setdefault("statements", {})
    if args.log:
        log_file = open(args.log, "a", encoding="utf-8")
    state = State(args, fixture)
    if args.mode.startswith("http"):
        server = ThreadingHTTPServer(("127.0.0.1", args.port), HttpConnection)
    else:
        server = ThreadingTCPServer(("127.0.0.1", args.port), BinaryConnection)
    server.state = state
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
