// The HiveServer2 client's pieces: SASL framing against an in-test peer on
// loopback, the binary protocol's limits, HTTP headers and cookies,
// ZooKeeper node names, the default user name, status lines and the GSSAPI
// library names.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thrift/protocol/TProtocol.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "common/error.h"
#include "db/hive/connection.h"
#include "db/hive/gssapi.h"
#include "db/hive/http.h"
#include "db/hive/wire.h"
#include "db/hive/zookeeper.h"
#include "db/socket.h"
#include "loopback_peer.h"

namespace cddl::db::hive {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using cddl::testing::Peer;
using cddl::testing::ReadN;

// The inputs leave one, two or no bytes over after the last group of three, which gives two, one
// or no '=' at the end. The last has bytes above 0x7f and a NUL: ff fe 00 splits into 63, 63, 56,
// 0, hence "//4A". It needs its explicit length, as a bare literal would stop at the NUL.
TEST(HiveHttp, Base64) {
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
           {std::string("\xff\xfe\x00", 3), "//4A"}}) {
    EXPECT_EQ(Base64(in), out) << in;
  }
}

TEST(HiveHttp, BasicHeaderFromTheRawValues) {
  // user:p@ss:w/rd%20 with nothing escaped.
  EXPECT_EQ(HttpWire::BasicHeader("alice", "p@ss:w/rd%20"), "Basic " + Base64("alice:p@ss:w/rd%20"));
  // The colon stays even when both values are empty: "Og==" is Base64 of ":" alone.
  EXPECT_EQ(HttpWire::BasicHeader("", ""), "Basic Og==");
}

TEST(HiveHttp, NegotiateHeader) {
  // 60 82 02 splits into the six-bit values 24, 8, 8, 2, that is "YIIC". The token is raw bytes,
  // so it takes the same encoding as any binary value.
  EXPECT_EQ(HttpWire::NegotiateHeader(std::string("\x60\x82\x02", 3)), "Negotiate YIIC");
  try {
    HttpWire::NegotiateHeader("");
    ADD_FAILURE() << "no error for an empty token";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "Gssapi init context returned an empty token. Probably the service is empty "
                 "in the configuration");
  }
}

TEST(HiveHttp, Cookies) {
  std::map<std::string, std::string> jar;
  // The value itself holds '=' and '&', so name and value part at the first '=', and the value
  // ends at the first ';'. The leading space, the attributes and the line end must not reach the
  // jar.
  EXPECT_TRUE(HttpWire::TakeSetCookie(" hive.server2.auth=cu=alice&rn=1&s=a+b/c==; Path=/; HttpOnly\r\n", jar));
  EXPECT_TRUE(HttpWire::TakeSetCookie("b=2", jar));
  // A pair without '=' and a pair without a name are both turned down by the return value. The
  // header checked below holds two cookies, which shows that neither left an entry behind.
  EXPECT_FALSE(HttpWire::TakeSetCookie("novalue; Path=/", jar));
  EXPECT_FALSE(HttpWire::TakeSetCookie("=x", jar));
  EXPECT_EQ(jar.at("hive.server2.auth"), "cu=alice&rn=1&s=a+b/c==");
  // The map sorts by name, so "b" comes first although it was set second.
  EXPECT_EQ(HttpWire::CookieHeader(jar), "b=2; hive.server2.auth=cu=alice&rn=1&s=a+b/c==");
  // A later cookie of the same name replaces the earlier.
  EXPECT_TRUE(HttpWire::TakeSetCookie("b=3", jar));
  EXPECT_EQ(jar.at("b"), "3");
}

TEST(HiveSasl, FrameHeaders) {
  struct Case {
    // One status byte, then the payload length as four bytes, high byte first: 06 40 00 00 is
    // 104857600, or 100 * 1024 * 1024.
    uint8_t bytes[5];
    bool valid;
  };
  for (const Case& c : std::vector<Case>{
           {{2, 0, 0, 0, 0}, true},
           {{3, 0, 0, 0, 5}, true},
           {{5, 0, 0, 0, 0}, true},
           {{4, 0x06, 0x40, 0x00, 0x00}, true},   // 100 MB exactly
           {{2, 0x06, 0x40, 0x00, 0x01}, false},  // one byte more
           {{1, 0, 0, 0, 0}, false},              // START never comes from a server
           {{0, 0, 0, 0, 0}, false},
           {{6, 0, 0, 0, 0}, false},
           {{'H', 'T', 'T', 'P', '/'}, false},     // an HTTP port
           {{0x80, 0x01, 0x00, 0x02, 0x00}, false},  // a Thrift message: no SASL
       }) {
    if (c.valid) {
      // The cast makes a failure print the status as a number; a uint8_t would be streamed as a
      // character.
      EXPECT_NO_THROW(ParseSaslHeader("h:1", c.bytes)) << int(c.bytes[0]);
    } else {
      try {
        ParseSaslHeader("h:1", c.bytes);
        ADD_FAILURE() << "accepted status " << int(c.bytes[0]);
      } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr("h:1: the answer to the SASL start is no SASL message"));
        EXPECT_THAT(error.what(),
                    HasSubstr("the server's transport mode probably differs from the configured one"));
      }
    }
  }
}

// Builds a negotiation message: status byte, big-endian length, payload. Frame(5, "") is the five
// bytes 05 00 00 00 00. Messages after the negotiation carry no status byte, so the tests spell
// those out by hand.
std::string Frame(uint8_t status, std::string_view payload) {
  std::string out(1, static_cast<char>(status));
  uint32_t n = htonl(static_cast<uint32_t>(payload.size()));
  out.append(reinterpret_cast<const char*>(&n), 4);
  out += payload;
  return out;
}

// START "PLAIN" and OK "\0alice\0pw": 5 + 5 and 5 + 9 bytes.
constexpr size_t kPlainOpening = 24;

TEST(HiveSasl, PlainThenFramedMessages) {
  Peer peer([](int fd) {
    // The peer answers after it has both START and OK, so the client must send the two without
    // waiting for a reply in between; otherwise both sides would wait.
    std::string got = ReadN(fd, kPlainOpening);
    std::string complete = Frame(5, "");
    write(fd, complete.data(), complete.size());
    // Once the negotiation is complete a message is a four-byte length and its payload, here
    // "hello", with no status byte in front.
    got += ReadN(fd, 4 + 5);
    std::string reply = std::string("\0\0\0\3abc", 7);
    write(fd, reply.data(), reply.size());
    return got;
  });
  auto mechanism = PlainMechanism("alice", "pw");
  SaslWire wire(TcpSocket::Connect("127.0.0.1", peer.Port(), 10), *mechanism);
  wire.Send("hello");
  uint8_t buffer[8];
  // The buffer has room for eight bytes, but Receive returns the three of the payload, with the
  // length prefix taken off.
  size_t n = wire.Receive(buffer, sizeof buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "abc");
  EXPECT_EQ(peer.Received(),
            Frame(1, "PLAIN") + Frame(2, std::string("\0alice\0pw", 9)) + std::string("\0\0\0\5hello", 9));
}

TEST(HiveSasl, RefusedAndForeignAnswers) {
  struct Case {
    const char* name;
    std::string answer;
    std::string message;
  };
  // The first five bytes are always read as a header, so "HTTP/" becomes status 0x48 with "TTP/"
  // as its length. 03 06 40 00 00 passes the length check and fails later, when five of the
  // promised bytes have come and the connection ends.
  for (const Case& c : std::vector<Case>{
           {"BAD", Frame(3, "Error validating the login"),
            "SASL PLAIN authentication failed: Error validating the login"},
           {"ERROR without a reason", Frame(4, ""), "SASL PLAIN authentication failed: no reason given"},
           {"an HTTP server", "HTTP/1.1 400 Illegal character\r\n\r\n",
            "the answer to the SASL start is no SASL message (status byte 0x48, length"},
           {"too long a frame", std::string("\x02\x7f\xff\xff\xff", 5), "length 2147483647"},
           // A length up to the limit is taken at its word only as the bytes
           // come.
           {"a frame cut short", std::string("\x03\x06\x40\x00\x00", 5) + "Error",
            "read: the server closed the connection"},
           {"the connection closed", "",
            "read: the server closed the connection during SASL PLAIN negotiation; the server's "
            "transport mode probably differs from the configured one"},
       }) {
    Peer peer([&](int fd) {
      // The opening is read in full before the answer goes out. Closing a socket with unread input
      // can reset the connection, and the client might then see the reset instead of the answer.
      std::string got = ReadN(fd, kPlainOpening);
      write(fd, c.answer.data(), c.answer.size());
      return got;
    });
    auto mechanism = PlainMechanism("alice", "pw");
    try {
      // The constructor runs the whole negotiation, so a refusal shows here, before any Send or
      // Receive.
      SaslWire wire(TcpSocket::Connect("127.0.0.1", peer.Port(), 10), *mechanism);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
      // The password is "pw", and no error text may carry it.
      EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("pw"))) << c.name;
    }
  }
}

TEST(HiveSasl, AMessageCutShortFails) {
  Peer peer([](int fd) {
    std::string got = ReadN(fd, kPlainOpening);
    // 100 MiB announced, three bytes sent.
    std::string answer = Frame(5, "") + std::string("\x06\x40\x00\x00", 4) + "abc";
    write(fd, answer.data(), answer.size());
    return got;
  });
  auto mechanism = PlainMechanism("alice", "pw");
  // The negotiation itself succeeds, so this stands outside the try block: the error has to come
  // from Receive.
  SaslWire wire(TcpSocket::Connect("127.0.0.1", peer.Port(), 10), *mechanism);
  uint8_t buffer[8];
  try {
    // The three bytes that did arrive would fit the buffer, yet they must not be handed out as a
    // short read; an incomplete message is an error.
    wire.Receive(buffer, sizeof buffer);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("read: the server closed the connection"));
  }
}

// A reply from memory, for what the binary protocol takes from a wire.
class BytesWire : public Wire {
 public:
  explicit BytesWire(std::string bytes) : bytes_(std::move(bytes)) {}
  void Send(std::string_view) override {}
  // Hands out at most size bytes from at_ onwards, which never passes the end. A read at the end
  // throws Error instead of returning 0, so a length that slipped past the protocol's check would
  // end in Error, not in the TProtocolException the test below expects.
  size_t Receive(uint8_t* buffer, size_t size) override {
    if (at_ == bytes_.size()) throw Error("the reply ended");
    size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  const std::string& Peer() const override { return peer_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
  std::string peer_ = "h:1";
};

std::string BigEndian(uint32_t n) {
  n = htonl(n);
  return std::string(reinterpret_cast<const char*>(&n), 4);
}

// Each list reply is an element type, 0x0c for a struct, and a four-byte count; the string reply
// is just a four-byte length. No elements or text follow, so a refusal has to rest on the claimed
// size alone.
TEST(HiveThrift, ClaimsBeyondTheLimitsAreRefusedBeforeAnyAllocation) {
  using apache::thrift::protocol::TProtocolException;
  struct Case {
    const char* name;
    std::string bytes;
    bool list;  // else a string
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           // A result schema whose type list claimed this many entries made
           // the client ask for 44 GB.
           {"a list of 2^31 - 1 structs", std::string("\x0c\x7f\xff\xff\xff", 5), true, true},
           {"a list one beyond the limit", "\x0c" + BigEndian(kMaxElements + 1), true, true},
           {"a list at the limit", "\x0c" + BigEndian(kMaxElements), true, false},
           {"a string longer than a frame", BigEndian(kMaxFrame + 1), false, true},
       }) {
    BytesWire wire(c.bytes);
    auto protocol = BinaryProtocol(std::make_shared<ThriftTransport>(wire));
    auto read = [&] {
      if (c.list) {
        apache::thrift::protocol::TType type;
        uint32_t size = 0;
        // Reads the list header and no elements, which is why a count exactly at the limit passes
        // although the reply ends there.
        protocol->readListBegin(type, size);
      } else {
        std::string text;
        protocol->readString(text);
      }
    };
    // The exception type matters: an Error from BytesWire running dry would fail the refused
    // cases.
    if (c.refused)
      EXPECT_THROW(read(), TProtocolException) << c.name;
    else
      EXPECT_NO_THROW(read()) << c.name;
  }
}

TEST(HiveZooKeeper, ServerNodeNames) {
  struct Case {
    std::string name;
    std::optional<std::pair<std::string, int64_t>> server;
  };
  // Pieces are split at ';' and may come in any order. Reading stops at the first piece without
  // '=', so garbage after serverUri does no harm while garbage before it hides the address. The
  // address needs a host, exactly one colon and a port that is a non-negative number.
  for (const Case& c : std::vector<Case>{
           {"serverUri=db1:10000;version=3.1.3;sequence=0000000001", {{"db1", 10000}}},
           {"version=3.1.3;serverUri=db2:10001;sequence=1", {{"db2", 10001}}},
           {"serverUri=db1:10000;garbage", {{"db1", 10000}}},  // read up to the bad piece
           {"garbage;serverUri=db1:10000", std::nullopt},
           {"serverUri=db1:10000:1;version=3", std::nullopt},
           {"serverUri=db1", std::nullopt},
           {"serverUri=:10000", std::nullopt},
           {"serverUri=db1:port", std::nullopt},
           {"serverUri=db1:-1", std::nullopt},
           {"serverUri=db1:", std::nullopt},
           {"version=3.1.3;sequence=1", std::nullopt},
           {"", std::nullopt},
       }) {
    std::optional<ServerAddress> got = ParseServerNode(c.name);
    // ASSERT ends the test on a mismatch, so below, c.server holds a value whenever got does.
    ASSERT_EQ(got.has_value(), c.server.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->host, c.server->first) << c.name;
      EXPECT_EQ(got->port, c.server->second) << c.name;
    }
  }
}

TEST(HiveClient, DefaultUserName) {
  struct Case {
    std::string fullName, login, user;
  };
  // The name is what stands before the first comma, with its spaces removed. If nothing is left,
  // as with ",,," or two spaces, the login name is used.
  for (const Case& c : std::vector<Case>{
           {"Alice Smith,,,", "alice", "AliceSmith"},
           {"Alice Smith,Room 1,555-1234,", "alice", "AliceSmith"},
           {",,,", "bob", "bob"},
           {"", "carol", "carol"},
           {"  ", "dave", "dave"},
           {"root", "root", "root"},
       })
    EXPECT_EQ(UserNameFromAccount(c.fullName, c.login), c.user) << c.fullName;
}

TEST(HiveClient, StatusLines) {
  // The inner newline becomes a space, the tab stays and the line end at the close is dropped, so
  // the status fits on one line.
  EXPECT_EQ(StatusLine("Error while compiling statement: FAILED: x\n\tat a.b(C.java:1)\r\n", "42000",
                       40000),
            "Error while compiling statement: FAILED: x \tat a.b(C.java:1) (SQLState 42000, errorCode "
            "40000)");
  // An empty SQLState is left out of the parentheses, while the error code is shown even when it
  // is 0.
  EXPECT_EQ(StatusLine("", "", 0), "no message (errorCode 0)");
}

TEST(HiveClient, Dialect) {
  // No server-side binding: values are written in, backslash-escaped.
  std::string out;
  // The value ends in a backslash. Unless that is doubled, it would escape the closing quote and
  // the literal would run on into the rest of the statement.
  db::AppendLiteral(std::string("it's a \\"), HiveDialect(), out);
  EXPECT_EQ(out, "'it\\'s a \\\\'");
}

TEST(HiveGssapi, LibraryNamesVersionedFirst) {
  // Debian installs only the versioned name unless the development package
  // is there.
  EXPECT_THAT(kGssapiLibraries, ElementsAre("libgssapi_krb5.so.2", "libgssapi_krb5.so"));
}

}  // namespace
}  // namespace cddl::db::hive
