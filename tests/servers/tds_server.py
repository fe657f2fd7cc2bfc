#!/usr/bin/env python3
"""A SQL Server stand-in for the tests: speaks TDS 7.4 on 127.0.0.1 and
answers catalog statements from a JSON fixture.

    tds_server.py PORT FIXTURE.json [--log FILE]

Prints "ready" on standard output once it listens, serves each connection on
a thread of its own, and exits by itself after 10 minutes.

Fixture:

    {
      "user": "sa",                        login name, compared exactly
      "password": "secret",                compared exactly
      "default_database": "master",        used when the login names none
      "server_name": "tds-test",           optional, shown in messages
      "databases": {
        "master": {
          "case_sensitive": false,         statement keys compared exactly
                                           when true, else ignoring case
          "statements": {
            "SELECT name FROM master.sys.databases": {
              "columns": [{"name": "name", "type": "nvarchar"}],
              "rows": [["master"], ["shop"]]
            },
            "SELECT * FROM broken": {
              "error": {"number": 50000, "class": 16, "message": "broken",
                        "state": 1}
            },
            "SELECT * FROM slow":  {"stall": true},
            "SELECT * FROM cut":   {"columns": [...], "rows": [...],
                                    "cut_after_bytes": 30}
          }
        }
      }
    }

A column is {"name", "type", "nullable" (default true), "length" (declared
characters, default large enough for the rows and at least 128)}. Types:
"nvarchar", "varchar" (code page 1252, what the server's default collation
holds; other characters become "?"), "int", "bigint", "smallint", "tinyint".
Nullable integers travel as INTN, NOT NULL ones as the fixed-width types, as
a real server sends them. Values are JSON strings, integers or null.

Statements are matched after collapsing each run of whitespace to one blank
and trimming both ends. Besides the fixture's statements the server answers:
any statement starting with SET (done, nothing else), USE db (switches the
database), and anything else with error 208 "Invalid object name".

Test switches on a statement: "stall": true sends nothing and holds the
connection until the client closes it (attention packets are ignored too);
"cut_after_bytes": N sends the first N bytes of the framed reply (packet
headers included), then closes the connection.

--log FILE receives one JSON object a line, never the password:
    {"event": "login", "user", "database", "app", "library", "tds_version",
     "packet_size" (as the client asked), "ok"}
    {"event": "statement", "app", "database", "text" (as sent),
     "packets" (how many the request came in), "packet_size"}

Logins: the user and password must match the fixture (else error 18456)
and the database must be one of its databases, named in any case (else
4060). TDS 7.2 to 7.4 are acknowledged as asked; the packet size asked for
is used from the login reply on (512 to 32767; 4096 when the client leaves
it to the server).
"""
import json
import os
import re
import socket
import socketserver
import struct
import sys
import threading

# Packet types.
SQL_BATCH, REPLY, ATTENTION, LOGIN7, PRELOGIN = 0x01, 0x04, 0x06, 0x10, 0x12
END_OF_MESSAGE = 0x01

# Token types.
COLMETADATA, ERROR, INFO, LOGINACK, ROW, ENVCHANGE, DONE = 0x81, 0xAA, 0xAB, 0xAD, 0xD1, 0xE3, 0xFD
DONE_ERROR, DONE_COUNT, DONE_ATTN = 0x02, 0x10, 0x20
CMD_SELECT = 0xC1

# TDS versions as LOGIN7 carries them (little-endian) and LOGINACK echoes
# them (big-endian). Below 7.2 row counts and user types are narrower; this
# server does not speak those.
TDS_72, TDS_73A, TDS_73B, TDS_74 = 0x72090002, 0x730A0003, 0x730B0003, 0x74000004
KNOWN_VERSIONS = (TDS_72, TDS_73A, TDS_73B, TDS_74)

# SQL_Latin1_General_CP1_CI_AS and _CS_AS: LCID 0x0409, flags, sort id.
COLLATION_CI = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])
COLLATION_CS = bytes([0x09, 0x04, 0xC0, 0x00, 0x33])

# Server version in PRELOGIN and LOGINACK: 15.0.2000 (SQL Server 2019).
VERSION = (15, 0, 2000)
DEFAULT_PACKET_SIZE = 4096

INT_TYPES = {  # name: (width, INTN-less type code)
    "tinyint": (1, 0x30), "smallint": (2, 0x34), "int": (4, 0x38), "bigint": (8, 0x7F),
}
INTN, BIGVARCHR, NVARCHAR = 0x26, 0xA7, 0xE7
MAX_VARLEN = 8000  # bytes; longer values would need the (max) types


class FixtureError(Exception):
    pass


def ucs2(text):
    # Characters outside the BMP become surrogate pairs; lengths on the wire
    # count UTF-16 code units.
    return text.encode("utf-16-le", "surrogatepass")


def b_varchar(text):
    data = ucs2(text)
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = ucs2(text)
    return struct.pack("<H", len(data) // 2) + data


def done(status=0, command=0, rows=0):
    return struct.pack("<BHHQ", DONE, status, command, rows)


def message(token, number, state, severity, text, server, line=1):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text)
            + b_varchar(server) + b_varchar("") + struct.pack("<i", line))
    return struct.pack("<BH", token, len(body)) + body


def envchange_text(kind, new, old):
    body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", ENVCHANGE, len(body)) + body


def envchange_collation(new):
    body = bytes([7, len(new)]) + new + bytes([0])
    return struct.pack("<BH", ENVCHANGE, len(body)) + body


def loginack(version):
    name = b_varchar("Microsoft SQL Server")
    major, minor, build = VERSION
    body = (bytes([1]) + struct.pack(">I", version) + name
            + bytes([major, minor, build >> 8, build & 0xFF]))
    return struct.pack("<BH", LOGINACK, len(body)) + body


def normalise(statement):
    return " ".join(statement.split())


class Column:
    def __init__(self, entry, rows, index, collation):
        where = f"column {index + 1}"
        if not isinstance(entry, dict) or not isinstance(entry.get("name"), str):
            raise FixtureError(f"{where}: needs a name")
        self.name = entry["name"]
        self.type = entry.get("type")
        self.nullable = entry.get("nullable", True)
        self.collation = collation
        values = [row[index] for row in rows]
        if not self.nullable and None in values:
            raise FixtureError(f"{where} ({self.name}): NULL in a NOT NULL column")
        if self.type in INT_TYPES:
            self.width, self.fixed_code = INT_TYPES[self.type]
            low, high = (0, 255) if self.width == 1 else (-(1 << (8 * self.width - 1)), (1 << (8 * self.width - 1)) - 1)
            for v in values:
                if v is not None and (not isinstance(v, int) or isinstance(v, bool) or not low <= v <= high):
                    raise FixtureError(f"{where} ({self.name}): {v!r} is no {self.type}")
        elif self.type in ("nvarchar", "varchar"):
            for v in values:
                if v is not None and not isinstance(v, str):
                    raise FixtureError(f"{where} ({self.name}): {v!r} is no string")
            unit = 2 if self.type == "nvarchar" else 1
            longest = max([len(self.text(v)) for v in values if v is not None] + [0])
            if "length" in entry:
                self.max_bytes = unit * entry["length"]
                if longest > self.max_bytes:
                    raise FixtureError(f"{where} ({self.name}): a value is longer than its length")
            else:
                self.max_bytes = max(unit * 128, longest)
            if self.max_bytes > MAX_VARLEN:
                raise FixtureError(f"{where} ({self.name}): longer than {MAX_VARLEN} bytes")
        else:
            raise FixtureError(f"{where} ({self.name}): unknown type {self.type!r}")

    def text(self, value):
        if self.type == "nvarchar":
            return ucs2(value)
        return value.encode("cp1252", "replace")

    def metadata(self):
        flags = 0x0001 if self.nullable else 0x0000
        head = struct.pack("<IH", 0, flags)
        if self.type in INT_TYPES:
            info = bytes([INTN, self.width]) if self.nullable else bytes([self.fixed_code])
        else:
            code = NVARCHAR if self.type == "nvarchar" else BIGVARCHR
            info = struct.pack("<BH", code, self.max_bytes) + self.collation
        return head + info + b_varchar(self.name)

    def value(self, v):
        if self.type in INT_TYPES:
            raw = None if v is None else v.to_bytes(self.width, "little", signed=self.width > 1)
            if not self.nullable:
                return raw
            return b"\x00" if raw is None else bytes([self.width]) + raw
        if v is None:
            return b"\xff\xff"
        data = self.text(v)
        return struct.pack("<H", len(data)) + data


class Answer:
    """One fixture statement, its reply encoded once at load time."""

    def __init__(self, entry, collation, server_name):
        self.stall = bool(entry.get("stall", False))
        self.cut_after = entry.get("cut_after_bytes")
        if "error" in entry:
            e = entry["error"]
            # Severity 10 and below is information, as a real server sends it.
            failed = e["class"] > 10
            self.reply = (message(ERROR if failed else INFO, e["number"], e.get("state", 1),
                                  e["class"], e["message"], server_name)
                          + done(DONE_ERROR if failed else 0))
            return
        if self.stall and "columns" not in entry:
            self.reply = b""
            return
        rows = entry.get("rows", [])
        column_entries = entry.get("columns")
        if not isinstance(column_entries, list) or not column_entries:
            raise FixtureError("needs columns, an error or stall")
        for row in rows:
            if not isinstance(row, list) or len(row) != len(column_entries):
                raise FixtureError(f"row {row!r} does not have {len(column_entries)} values")
        columns = [Column(c, rows, i, collation) for i, c in enumerate(column_entries)]
        out = bytearray([COLMETADATA]) + struct.pack("<H", len(columns))
        for c in columns:
            out += c.metadata()
        for row in rows:
            out.append(ROW)
            for c, v in zip(columns, row):
                out += c.value(v)
        out += done(DONE_COUNT, CMD_SELECT, len(rows))
        self.reply = bytes(out)


class Database:
    def __init__(self, name, entry, server_name):
        self.name = name
        self.case_sensitive = bool(entry.get("case_sensitive", False))
        self.collation = COLLATION_CS if self.case_sensitive else COLLATION_CI
        self.answers = {}
        for statement, answer in entry.get("statements", {}).items():
            try:
                self.answers[self.key(statement)] = Answer(answer, self.collation, server_name)
            except (FixtureError, KeyError, TypeError, AttributeError) as e:
                raise FixtureError(f"database {name}, statement {statement!r}: {e}") from None

    def key(self, statement):
        text = normalise(statement)
        return text if self.case_sensitive else text.casefold()

    def find(self, statement):
        return self.answers.get(self.key(statement))


class Fixture:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            entry = json.load(f)
        self.user = entry["user"]
        self.password = entry["password"]
        self.server_name = entry.get("server_name", "tds-test")
        self.databases = {name: Database(name, db, self.server_name)
                          for name, db in entry["databases"].items()}
        self.default_database = entry.get("default_database", "master")
        if self.database(self.default_database) is None:
            raise FixtureError(f"default database {self.default_database} is not in the fixture")

    def database(self, name):
        # Database names follow the server's case-insensitive collation.
        for db in self.databases.values():
            if db.name.casefold() == name.casefold():
                return db
        return None


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None
        self.lock = threading.Lock()

    def write(self, **event):
        if self.file:
            with self.lock:
                self.file.write(json.dumps(event, ensure_ascii=False) + "\n")
                self.file.flush()


class Closed(Exception):
    """The client went away."""


def decode_password(data):
    out = bytearray()
    for b in data:
        b ^= 0xA5
        out.append(((b << 4) & 0xF0) | (b >> 4))
    return out.decode("utf-16-le", "surrogatepass")


def parse_login7(payload):
    if len(payload) < 94:
        raise ValueError("LOGIN7 too short")
    version, packet_size = struct.unpack_from("<II", payload, 4)

    def field(offset, password=False):
        start, chars = struct.unpack_from("<HH", payload, offset)
        data = payload[start:start + 2 * chars]
        return decode_password(data) if password else data.decode("utf-16-le", "surrogatepass")

    return {
        "version": version, "packet_size": packet_size,
        "host": field(36), "user": field(40), "password": field(44, password=True),
        "app": field(48), "library": field(60), "database": field(68),
    }


def batch_text(payload):
    # ALL_HEADERS: its total length comes first and counts itself.
    if len(payload) >= 4:
        total = struct.unpack_from("<I", payload)[0]
        if 4 <= total <= len(payload):
            payload = payload[total:]
    return payload.decode("utf-16-le", "surrogatepass")


def invalid_object(statement):
    m = re.search(r"\bfrom\s+([^\s;,()]+)", statement, re.IGNORECASE)
    if m:
        return f"Invalid object name '{m.group(1)}'."
    return f"Invalid object name '{normalise(statement)}'."


class Session(socketserver.BaseRequestHandler):
    spids = iter(range(51, 1 << 15))
    spid_lock = threading.Lock()

    def setup(self):
        with Session.spid_lock:
            self.spid = next(Session.spids)
        self.packet_size = DEFAULT_PACKET_SIZE
        self.database = None
        self.app = None
        self.fixture = self.server.fixture
        self.log = self.server.log

    def handle(self):
        try:
            while True:
                kind, payload = self.read_message()
                if kind == PRELOGIN:
                    self.send(self.prelogin_reply())
                elif kind == LOGIN7:
                    if not self.login(payload):
                        return
                elif self.database is None:
                    return  # anything before a login ends the conversation
                elif kind == SQL_BATCH:
                    if not self.batch(batch_text(payload)):
                        return
                elif kind == ATTENTION:
                    self.send(done(DONE_ATTN))
                else:
                    self.send(message(ERROR, 8009, 1, 16, f"Packet type {kind} is not served here.",
                                      self.fixture.server_name) + done(DONE_ERROR))
        except (Closed, OSError):
            pass

    def recv_exact(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.request.recv(n - len(data))
            if not chunk:
                raise Closed()
            data += chunk
        return bytes(data)

    def read_message(self):
        """One client message, its packets joined."""
        payload = bytearray()
        self.packets_read = 0
        while True:
            self.packets_read += 1
            kind, status, length = struct.unpack(">BBH", self.recv_exact(4))
            self.recv_exact(4)  # SPID, packet id, window
            if length < 8:
                raise Closed()
            payload += self.recv_exact(length - 8)
            if status & END_OF_MESSAGE:
                return kind, bytes(payload)

    def frame(self, data):
        """The reply split into packets of the negotiated size."""
        room = self.packet_size - 8
        chunks = [data[i:i + room] for i in range(0, len(data), room)] or [b""]
        out = bytearray()
        for number, chunk in enumerate(chunks, start=1):
            status = END_OF_MESSAGE if number == len(chunks) else 0
            out += struct.pack(">BBHHBB", REPLY, status, len(chunk) + 8, self.spid, number % 256, 0)
            out += chunk
        return bytes(out)

    def send(self, data):
        self.request.sendall(self.frame(data))

    def prelogin_reply(self):
        major, minor, build = VERSION
        options = [
            (0, bytes([major, minor]) + struct.pack(">HH", build, 0)),  # VERSION
            (1, bytes([2])),  # ENCRYPTION: not supported, so the login is plain
            (2, bytes([0])),  # INSTOPT
            (3, b""),         # THREADID
            (4, bytes([0])),  # MARS off
        ]
        offset = 5 * len(options) + 1
        head, body = bytearray(), bytearray()
        for kind, data in options:
            head += struct.pack(">BHH", kind, offset + len(body), len(data))
            body += data
        return bytes(head) + b"\xff" + bytes(body)

    def login(self, payload):
        fields = parse_login7(payload)
        wanted = fields["database"] or self.fixture.default_database
        event = {"event": "login", "user": fields["user"], "database": wanted,
                 "app": fields["app"], "library": fields["library"],
                 "tds_version": f"{fields['version']:08x}", "packet_size": fields["packet_size"]}
        server = self.fixture.server_name
        if fields["version"] < TDS_72:
            self.log.write(**event, ok=False)
            self.send(message(ERROR, 18456, 1, 14, f"Login failed for user '{fields['user']}'.", server)
                      + done(DONE_ERROR))
            return False
        if fields["user"] != self.fixture.user or fields["password"] != self.fixture.password:
            self.log.write(**event, ok=False)
            self.send(message(ERROR, 18456, 1, 14, f"Login failed for user '{fields['user']}'.", server)
                      + done(DONE_ERROR))
            return False
        db = self.fixture.database(wanted)
        if db is None:
            self.log.write(**event, ok=False)
            self.send(message(ERROR, 4060, 1, 11,
                              f'Cannot open database "{wanted}" requested by the login. The login failed.',
                              server)
                      + done(DONE_ERROR))
            return False
        self.log.write(**event, ok=True)
        version = fields["version"] if fields["version"] in KNOWN_VERSIONS else TDS_74
        requested = fields["packet_size"] or DEFAULT_PACKET_SIZE
        size = min(max(requested, 512), 32767)
        self.database = db
        self.app = fields["app"]
        # In the order a real server sends them; the packet size applies
        # from the next message on.
        self.send(envchange_text(1, db.name, self.fixture.default_database)
                  + message(INFO, 5701, 2, 0, f"Changed database context to '{db.name}'.", server)
                  + envchange_collation(db.collation)
                  + envchange_text(2, "us_english", "")
                  + message(INFO, 5703, 1, 0, "Changed language setting to us_english.", server)
                  + loginack(version)
                  + envchange_text(4, str(size), str(DEFAULT_PACKET_SIZE))
                  + done())
        self.packet_size = size
        return True

    def batch(self, text):
        """Answers one batch; False once the connection must end."""
        self.log.write(event="statement", app=self.app, database=self.database.name, text=text,
                       packets=self.packets_read, packet_size=self.packet_size)
        statement = text.strip()
        server = self.fixture.server_name
        if not statement or re.match(r"set\s", statement, re.IGNORECASE):
            self.send(done())
            return True
        use = re.fullmatch(r"use\s+(\[[^\]]+\]|\"[^\"]+\"|\S+?)\s*;?", statement, re.IGNORECASE | re.DOTALL)
        if use:
            name = use.group(1).strip('[]"')
            db = self.fixture.database(name)
            if db is None:
                self.send(message(ERROR, 911, 1, 16, f"Database '{name}' does not exist. Make sure that "
                                  "the name is entered correctly.", server) + done(DONE_ERROR))
            else:
                self.send(envchange_text(1, db.name, self.database.name)
                          + message(INFO, 5701, 1, 0, f"Changed database context to '{db.name}'.", server)
                          + done())
                self.database = db
            return True
        answer = self.database.find(statement)
        if answer is None:
            self.send(message(ERROR, 208, 1, 16, invalid_object(statement), server) + done(DONE_ERROR))
            return True
        if answer.stall:
            while self.request.recv(65536):
                pass
            return False
        if answer.cut_after is not None:
            self.request.sendall(self.frame(answer.reply)[:answer.cut_after])
            self.request.shutdown(socket.SHUT_RDWR)
            return False
        self.send(answer.reply)
        return True


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main(argv):
    args = argv[1:]
    log_path = None
    if "--log" in args:
        i = args.index("--log")
        log_path = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit("usage: tds_server.py PORT FIXTURE.json [--log FILE]")
    port, fixture_path = int(args[0]), args[1]
    try:
        fixture = Fixture(fixture_path)
    except (OSError, ValueError, KeyError, TypeError, AttributeError, FixtureError) as e:
        sys.exit(f"tds_server.py: {fixture_path}: {e}")
    server = Server(("127.0.0.1", port), Session)
    server.fixture = fixture
    server.log = Log(log_path)
    # A forgotten server must not outlive the test run.
    threading.Timer(600, os._exit, (0,)).start()
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv)
