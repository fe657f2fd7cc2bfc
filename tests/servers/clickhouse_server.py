#!/usr/bin/env python3
"""A ClickHouse server on the native TCP protocol that answers statements
from a JSON fixture, for the catalog of a modern server (information_schema,
Atomic databases, .inner_id. storage tables) that no server here offers.

    clickhouse_server.py PORT FIXTURE.json

It speaks the protocol as a real server does for client revisions up to
54412 (Debian's clickhouse-client): the hello exchange with password check,
ping, queries with their client information and settings, the client's
empty data block, then a header block, a data block, profile info,
progress, an empty block and end of stream, or an exception. Blocks travel
LZ4-compressed with their CityHash128 checksum when the client asks for
compression, plain otherwise.

The fixture:

    {"server": {"name": "ClickHouse", "version": [23, 8, 16],
                "revision": 54465, "timezone": "UTC", "display_name": "..."},
     "users": {"tester": "testpw"},
     "queries": [
       {"sql": "exact statement text",
        "columns": [["name", "String"], ["n", "Nullable(UInt64)"]],
        "rows": [["a", 1], ["b", null]]},
       {"sql": "...", "error": {"code": 60, "message": "Table x doesn't exist"}}]}

Values: texts for String, FixedString, Date ("YYYY-MM-DD"), DateTime
("YYYY-MM-DD hh:mm:ss", UTC) and UUID; numbers for the integer and float
types; null for NULL in Nullable; lists for Array. A statement the fixture
does not hold gets an exception naming it; a closing semicolon does not
count.

Prints "port N" (the port it listens on; PORT 0 lets the kernel pick a
free one) and "ready" on standard output once it listens. Serves until
killed, and exits by itself after 10 minutes in any case.
"""
import datetime
import json
import socket
import struct
import sys
import threading

MASK = (1 << 64) - 1
MAX_REVISION = 54412  # the newest client revision this server speaks

# Revisions at which the protocol gained what this server handles.
REV_CLIENT_INFO = 54032
REV_SERVER_TIMEZONE = 54058
REV_QUOTA_KEY = 54060
REV_DISPLAY_NAME = 54372
REV_VERSION_PATCH = 54401
REV_LOW_CARDINALITY = 54405

# Client packets.
HELLO, QUERY, DATA, CANCEL, PING = 0, 1, 2, 3, 4
# Server packets.
S_HELLO, S_DATA, S_EXCEPTION, S_PROGRESS, S_PONG, S_END, S_PROFILE = 0, 1, 2, 3, 4, 5, 6

LZ4_METHOD = 0x82
CODE_AUTH = 516
CODE_NOT_IMPLEMENTED = 48
CODE_UNKNOWN_PACKET = 101


class ProtocolError(Exception):
    pass


class ClientGone(Exception):
    pass


# --- CityHash128 v1.0.2, the checksum of compressed blocks --------------------

K0 = 0xC3A5C85C97CB3127
K1 = 0xB492B66FBE98F273
K2 = 0x9AE16A3B2F90404F
K3 = 0xC949D7C7509E6557


def _f64(s, i):
    return int.from_bytes(s[i:i + 8], "little")


def _f32(s, i):
    return int.from_bytes(s[i:i + 4], "little")


def _rot(v, n):
    return v if n == 0 else ((v >> n) | (v << (64 - n))) & MASK


def _shift_mix(v):
    return v ^ (v >> 47)


def _hash16(u, v):
    mul = 0x9DDFEA08EB382D69
    a = ((u ^ v) * mul) & MASK
    a ^= a >> 47
    b = ((v ^ a) * mul) & MASK
    b ^= b >> 47
    return (b * mul) & MASK


def _hash0to16(s, off, n):
    if n > 8:
        a, b = _f64(s, off), _f64(s, off + n - 8)
        return _hash16(a, _rot((b + n) & MASK, n)) ^ b
    if n >= 4:
        a = _f32(s, off)
        return _hash16((n + (a << 3)) & MASK, _f32(s, off + n - 4))
    if n > 0:
        a, b, c = s[off], s[off + (n >> 1)], s[off + n - 1]
        y = (a + (b << 8)) & 0xFFFFFFFF
        z = (n + (c << 2)) & 0xFFFFFFFF
        return (_shift_mix(((y * K2) ^ (z * K3)) & MASK) * K2) & MASK
    return K2


def _weak32(s, i, a, b):
    w, x, y, z = _f64(s, i), _f64(s, i + 8), _f64(s, i + 16), _f64(s, i + 24)
    a = (a + w) & MASK
    b = _rot((b + a + z) & MASK, 21)
    c = a
    a = (a + x + y) & MASK
    b = (b + _rot(a, 44)) & MASK
    return (a + z) & MASK, (b + c) & MASK


def _murmur(s, off, n, a, b):
    c = d = 0
    if n <= 16:
        a = (_shift_mix((a * K1) & MASK) * K1) & MASK
        c = (b * K1 + _hash0to16(s, off, n)) & MASK
        d = _shift_mix((a + (_f64(s, off) if n >= 8 else c)) & MASK)
    else:
        c = _hash16((_f64(s, off + n - 8) + K1) & MASK, a)
        d = _hash16((b + n) & MASK, (c + _f64(s, off + n - 16)) & MASK)
        a = (a + d) & MASK
        left = n - 16
        while True:
            a ^= (_shift_mix((_f64(s, off) * K1) & MASK) * K1) & MASK
            a = (a * K1) & MASK
            b ^= a
            c ^= (_shift_mix((_f64(s, off + 8) * K1) & MASK) * K1) & MASK
            c = (c * K1) & MASK
            d ^= c
            off += 16
            left -= 16
            if left <= 0:
                break
    a = _hash16(a, c)
    b = _hash16(d, b)
    return a ^ b, _hash16(b, a)


def _city128_seeded(s, off, n, x, y):
    if n < 128:
        return _murmur(s, off, n, x, y)
    z = (n * K1) & MASK
    v0 = (_rot(y ^ K1, 49) * K1 + _f64(s, off)) & MASK
    v1 = (_rot(v0, 42) * K1 + _f64(s, off + 8)) & MASK
    w0 = (_rot((y + z) & MASK, 35) * K1 + x) & MASK
    w1 = (_rot((x + _f64(s, off + 88)) & MASK, 53) * K1) & MASK
    while True:
        for _ in range(2):
            x = (_rot((x + y + v0 + _f64(s, off + 16)) & MASK, 37) * K1) & MASK
            y = (_rot((y + v1 + _f64(s, off + 48)) & MASK, 42) * K1) & MASK
            x ^= w1
            y ^= v0
            z = _rot(z ^ w0, 33)
            v0, v1 = _weak32(s, off, (v1 * K1) & MASK, (x + w0) & MASK)
            w0, w1 = _weak32(s, off + 32, (z + w1) & MASK, y)
            z, x = x, z
            off += 64
        n -= 128
        if n < 128:
            break
    y = (y + _rot(w0, 37) * K0 + z) & MASK
    x = (x + _rot((v0 + z) & MASK, 49) * K0) & MASK
    done = 0
    while done < n:
        done += 32
        y = (_rot((y - x) & MASK, 42) * K0 + v1) & MASK
        w0 = (w0 + _f64(s, off + n - done + 16)) & MASK
        x = (_rot(x, 49) * K0 + w0) & MASK
        w0 = (w0 + v0) & MASK
        v0, v1 = _weak32(s, off + n - done, v0, v1)
    x = _hash16(x, v0)
    y = _hash16(y, w0)
    return (_hash16((x + v1) & MASK, w1) + y) & MASK, _hash16((x + w1) & MASK, (y + v1) & MASK)


def city_hash128(s):
    """The checksum as it travels: low then high half, little-endian."""
    n = len(s)
    if n >= 16:
        lo, hi = _city128_seeded(s, 16, n - 16, _f64(s, 0) ^ K3, _f64(s, 8))
    elif n >= 8:
        lo, hi = _city128_seeded(b"", 0, 0, _f64(s, 0) ^ ((n * K0) & MASK), _f64(s, n - 8) ^ K1)
    else:
        lo, hi = _city128_seeded(s, 0, n, K0, K1)
    return lo.to_bytes(8, "little") + hi.to_bytes(8, "little")


# --- LZ4 blocks -----------------------------------------------------------------

def lz4_decompress(src, size):
    out = bytearray()
    i = 0
    while i < len(src):
        token = src[i]
        i += 1
        length = token >> 4
        if length == 15:
            while True:
                b = src[i]
                i += 1
                length += b
                if b != 255:
                    break
        out += src[i:i + length]
        i += length
        if i >= len(src):
            break
        offset = src[i] | (src[i + 1] << 8)
        i += 2
        if offset == 0 or offset > len(out):
            raise ProtocolError("corrupt LZ4 block")
        match = token & 15
        if match == 15:
            while True:
                b = src[i]
                i += 1
                match += b
                if b != 255:
                    break
        match += 4
        for _ in range(match):
            out.append(out[-offset])
    if len(out) != size:
        raise ProtocolError("LZ4 block of %d bytes, %d announced" % (len(out), size))
    return bytes(out)


def lz4_literals(data):
    """One LZ4 sequence of literals only: a valid block, if not a small one."""
    n = len(data)
    if n < 15:
        return bytes([n << 4]) + data
    rest = n - 15
    return bytes([0xF0]) + b"\xff" * (rest // 255) + bytes([rest % 255]) + data


def compress_frame(data):
    body = lz4_literals(data)
    header = bytes([LZ4_METHOD]) + struct.pack("<II", 9 + len(body), len(data))
    return city_hash128(header + body) + header + body


# --- primitive encodings ----------------------------------------------------------

def varuint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def string(value):
    if isinstance(value, str):
        value = value.encode()
    return varuint(len(value)) + value


class Reader:
    """Reads from a socket, or from bytes when a block was decompressed."""

    def __init__(self, sock=None, data=b""):
        self.sock = sock
        self.buffer = bytearray(data)

    def exact(self, n):
        while len(self.buffer) < n:
            if self.sock is None:
                raise ProtocolError("block ends early")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ClientGone()
            self.buffer += chunk
        out = bytes(self.buffer[:n])
        del self.buffer[:n]
        return out

    def varuint(self):
        value = shift = 0
        for _ in range(10):
            b = self.exact(1)[0]
            value |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return value
        raise ProtocolError("VarUInt longer than 10 bytes")

    def string(self):
        return self.exact(self.varuint())

    def text(self):
        return self.string().decode("utf-8", "replace")


# --- columns ------------------------------------------------------------------------

FIXED = {
    "UInt8": "<B", "UInt16": "<H", "UInt32": "<I", "UInt64": "<Q",
    "Int8": "<b", "Int16": "<h", "Int32": "<i", "Int64": "<q",
    "Float32": "<f", "Float64": "<d", "Bool": "<B",
}
EPOCH = datetime.date(1970, 1, 1)


def inner(type_name, wrapper):
    return type_name[len(wrapper) + 1:-1]


def encode_column(type_name, values, revision):
    """The column's data: every value of one column of a block."""
    if type_name.startswith("Nullable("):
        nested = inner(type_name, "Nullable")
        nulls = bytes(1 if v is None else 0 for v in values)
        filler = default_value(nested)
        return nulls + encode_column(nested, [filler if v is None else v for v in values], revision)
    if type_name.startswith("Array("):
        nested = inner(type_name, "Array")
        offsets, flat, end = b"", [], 0
        for v in values:
            end += len(v)
            offsets += struct.pack("<Q", end)
            flat.extend(v)
        return offsets + encode_column(nested, flat, revision)
    if type_name.startswith("LowCardinality("):
        if revision >= REV_LOW_CARDINALITY:
            raise ProtocolError("this test server sends no LowCardinality columns")
        return encode_column(inner(type_name, "LowCardinality"), values, revision)
    if type_name in FIXED:
        return b"".join(struct.pack(FIXED[type_name], v) for v in values)
    if type_name == "String":
        return b"".join(string(v) for v in values)
    if type_name.startswith("FixedString("):
        size = int(inner(type_name, "FixedString"))
        return b"".join(v.encode().ljust(size, b"\0")[:size] for v in values)
    if type_name == "Date":
        return b"".join(struct.pack("<H", (datetime.date.fromisoformat(v) - EPOCH).days)
                        for v in values)
    if type_name == "DateTime" or type_name.startswith("DateTime('"):
        return b"".join(struct.pack("<I", int(datetime.datetime.fromisoformat(v).replace(
            tzinfo=datetime.timezone.utc).timestamp())) for v in values)
    if type_name == "UUID":
        out = b""
        for v in values:
            raw = bytes.fromhex(v.replace("-", ""))
            out += raw[7::-1] + raw[15:7:-1]
        return out
    raise ProtocolError("this test server cannot send columns of type " + type_name)


def default_value(type_name):
    if type_name.startswith("Array("):
        return []
    if type_name in FIXED:
        return 0
    if type_name == "Date":
        return "1970-01-01"
    if type_name.startswith("DateTime"):
        return "1970-01-01 00:00:00"
    if type_name == "UUID":
        return "00000000-0000-0000-0000-000000000000"
    return ""


def plain_type(type_name, revision):
    # Servers strip LowCardinality for clients that predate it.
    if revision < REV_LOW_CARDINALITY:
        return type_name.replace("LowCardinality(", "").replace(")", "", type_name.count("LowCardinality("))
    return type_name


def encode_block(columns, rows, revision):
    out = b"\x01\x00\x02\xff\xff\xff\xff\x00"  # block info: not overflows, bucket -1
    out += varuint(len(columns)) + varuint(len(rows))
    for index, (name, type_name) in enumerate(columns):
        out += string(name) + string(plain_type(type_name, revision))
        if rows:
            out += encode_column(type_name, [row[index] for row in rows], revision)
    return out


def statement_key(sql):
    """A statement as the fixture finds it: a closing semicolon and blanks
    after the text, which clients add or leave out, do not count."""
    return sql.rstrip().rstrip(";").rstrip()


# --- one connection -----------------------------------------------------------------

class Session:
    def __init__(self, sock, fixture):
        self.sock = sock
        self.fixture = fixture
        self.reader = Reader(sock)
        self.revision = 0
        self.answers = {statement_key(q["sql"]): q for q in fixture.get("queries", [])}

    def send(self, data):
        self.sock.sendall(data)

    def exception(self, code, message):
        self.send(varuint(S_EXCEPTION) + struct.pack("<i", code) + string("DB::Exception")
                  + string("DB::Exception: " + message) + string("") + b"\x00")

    def hello(self):
        if self.reader.varuint() != HELLO:
            raise ProtocolError("the client did not begin with Hello")
        self.reader.text()  # client name
        self.reader.varuint()
        self.reader.varuint()
        client_revision = self.reader.varuint()
        self.reader.text()  # database
        user = self.reader.text()
        password = self.reader.text()
        server = self.fixture.get("server", {})
        self.revision = min(client_revision, server.get("revision", 54465))
        if self.revision > MAX_REVISION:
            self.exception(CODE_NOT_IMPLEMENTED,
                           "this test server speaks protocol revisions up to %d" % MAX_REVISION)
            return False
        users = self.fixture.get("users", {"default": ""})
        if users.get(user) != password:
            self.exception(CODE_AUTH, "%s: Authentication failed: password is incorrect, "
                           "or there is no user with such name." % user)
            return False
        major, minor, patch = server.get("version", [23, 8, 16])
        out = varuint(S_HELLO) + string(server.get("name", "ClickHouse"))
        out += varuint(major) + varuint(minor) + varuint(server.get("revision", 54465))
        if self.revision >= REV_SERVER_TIMEZONE:
            out += string(server.get("timezone", "UTC"))
        if self.revision >= REV_DISPLAY_NAME:
            out += string(server.get("display_name", "cddl-test-server"))
        if self.revision >= REV_VERSION_PATCH:
            out += varuint(patch)
        self.send(out)
        return True

    def read_query(self):
        r = self.reader
        r.text()  # query id
        if self.revision >= REV_CLIENT_INFO:
            kind = r.exact(1)[0]
            if kind != 0:
                r.text()  # initial user
                r.text()  # initial query id
                r.text()  # initial address
                interface = r.exact(1)[0]
                if interface == 1:  # TCP
                    r.text()  # os user
                    r.text()  # client hostname
                    r.text()  # client name
                    r.varuint()
                    r.varuint()
                    r.varuint()
                else:
                    raise ProtocolError("client interface %d is not TCP" % interface)
                if self.revision >= REV_QUOTA_KEY:
                    r.text()
                if self.revision >= REV_VERSION_PATCH:
                    r.varuint()
        # Settings before revision 54429 travel in their own binary types,
        # which only a server that knows each setting can read.
        name = r.text()
        if name:
            raise ProtocolError("this test server takes no settings (got %s)" % name)
        r.varuint()  # stage
        compression = r.varuint()
        sql = r.text()
        return sql, compression == 1

    def read_data(self, compressed):
        if self.reader.varuint() != DATA:
            raise ProtocolError("the client sent no data block after its query")
        self.reader.text()  # table name
        if compressed:
            checksum = self.reader.exact(16)
            header = self.reader.exact(9)
            method, size, raw_size = header[0], *struct.unpack("<II", header[1:])
            body = self.reader.exact(size - 9)
            if city_hash128(header + body) != checksum:
                raise ProtocolError("checksum mismatch in a compressed block")
            if method != LZ4_METHOD:
                raise ProtocolError("compression method 0x%02x" % method)
            block = Reader(data=lz4_decompress(body, raw_size))
        else:
            block = self.reader
        while (field := block.varuint()) != 0:
            block.exact(1 if field == 1 else 4)
        if block.varuint() != 0 or block.varuint() != 0:
            raise ProtocolError("the client sent data with its query")

    def data_packet(self, block, compressed):
        return varuint(S_DATA) + string("") + (compress_frame(block) if compressed else block)

    def answer(self, sql, compressed):
        query = self.answers.get(statement_key(sql))
        if query is None:
            self.exception(CODE_NOT_IMPLEMENTED, "the test server has no answer for: " + sql)
            return
        if "error" in query:
            self.exception(query["error"]["code"], query["error"]["message"])
            return
        columns, rows = query["columns"], query["rows"]
        try:
            header = encode_block(columns, [], self.revision)
            data = encode_block(columns, rows, self.revision) if rows else b""
        except (ProtocolError, ValueError, TypeError, struct.error) as error:
            self.exception(CODE_NOT_IMPLEMENTED, "fixture for %r: %s" % (sql, error))
            return
        out = self.data_packet(header, compressed)
        if rows:
            out += self.data_packet(data, compressed)
        # Profile info: rows, blocks, bytes, applied limit, rows before
        # limit, whether that was calculated; then progress: rows, bytes,
        # total rows to read.
        out += varuint(S_PROFILE) + varuint(len(rows)) + varuint(1 if rows else 0)
        out += varuint(len(data)) + b"\x00" + varuint(0) + b"\x01"
        out += varuint(S_PROGRESS) + varuint(len(rows)) + varuint(len(data)) + varuint(0)
        out += self.data_packet(encode_block([], [], self.revision), compressed)
        out += varuint(S_END)
        self.send(out)

    def serve(self):
        try:
            if not self.hello():
                return
            while True:
                packet = self.reader.varuint()
                if packet == PING:
                    self.send(varuint(S_PONG))
                elif packet == QUERY:
                    sql, compressed = self.read_query()
                    self.read_data(compressed)
                    self.answer(sql, compressed)
                elif packet == CANCEL:
                    continue
                else:
                    self.exception(CODE_UNKNOWN_PACKET, "unknown packet %d from client" % packet)
                    return
        except ProtocolError as error:
            try:
                self.exception(CODE_NOT_IMPLEMENTED, str(error))
            except OSError:
                pass
        except (ClientGone, OSError):
            pass
        finally:
            self.sock.close()


def main():
    port, fixture_path = int(sys.argv[1]), sys.argv[2]
    with open(fixture_path, encoding="utf-8") as f:
        fixture = json.load(f)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    print(f"port {listener.getsockname()[1]}", flush=True)
    print("ready", flush=True)

    def accept():
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=Session(sock, fixture).serve, daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    threading.Event().wait(600)


if __name__ == "__main__":
    main()
