/*
 * Moves serialized Thrift calls over a TCP socket, either as they are or in length-prefixed SASL
 * frames, and puts either form under Thrift's transport interface. Writes gather in
 * ThriftTransport until flush hands them to a Wire as one message; reads are served from a buffer
 * that is refilled from the socket only once it is used up. SaslWire negotiates inside its
 * constructor, alternating server frames with mechanism steps, so its Send and Receive can only
 * follow a finished login. Frame lengths read from the peer are checked against kMaxFrame before
 * the payload is read.
 */
#include "db/hive/wire.h"

#include <fmt/format.h>
#include <thrift/protocol/TBinaryProtocol.h>

#include <cstring>

#include "common/error.h"
#include "db/hive/gssapi.h"

namespace cddl::db::hive {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr std::string_view kModeHint =
    "the server's transport mode probably differs from the configured one";

// Big-endian, whatever the host's byte order: 300 goes out as 00 00 01 2c.
void PutLength(std::string& out, uint32_t length) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xff);
}

// Each byte is widened to uint32_t before its shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t GetLength(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

// Reads `length` bytes into `out` in pieces: a length from a corrupt or
// foreign stream fails where the stream ends, not by allocating up to
// kMaxFrame bytes first.
void ReadPayload(TcpSocket& socket, uint32_t length, std::string& out) {
  out.clear();
  // A length of 150000 takes three reads, of 65536, 65536 and 18928 bytes; a length of 0 reads
  // nothing.
  while (out.size() < length) {
    size_t at = out.size();
    out.resize(at + std::min<size_t>(kReadChunk, length - at));
    socket.ReadExact(out.data() + at, out.size() - at);
  }
}

class Plain : public SaslMechanism {
 public:
  Plain(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}
  std::string_view Name() const override { return "PLAIN"; }
  std::string Initial() override {
    std::string out;
    // Appended as a char, since the literal "\0" would append nothing. User "ann" with password
    // "pw" gives 7 bytes: NUL, ann, NUL, pw.
    out += '\0';
    out += user_;
    out += '\0';
    out += password_;
    return out;
  }
  std::string Step(std::string_view) override {
    throw Error("SASL PLAIN: the server sent a challenge; PLAIN has none");
  }
  bool Complete() const override { return true; }

 private:
  std::string user_;
  std::string password_;
};

class Gssapi : public SaslMechanism {
 public:
  explicit Gssapi(const std::string& principal) : context_(principal, true) {}
  std::string_view Name() const override { return "GSSAPI"; }
  std::string Initial() override { return context_.Step(""); }
  // Challenges feed the Kerberos context until it is established; the one after that is the
  // wrapped security-layer offer.
  std::string Step(std::string_view challenge) override {
    if (!context_.Complete()) return context_.Step(challenge);
    // The security-layer offer: a bit mask of layers and the server's
    // largest message. We take no layer, which every server offers to
    // clients of the "auth" protection: messages then travel unwrapped.
    std::string offer = context_.Unwrap(challenge);
    if (offer.size() != 4)
      throw Error(fmt::format("SASL GSSAPI: the security layer offer has {} bytes, not 4",
                              offer.size()));
    // The lowest bit offers "no layer": 0x07 passes, 0x06 is refused.
    if ((static_cast<uint8_t>(offer[0]) & 1) == 0)
      throw Error(fmt::format(
          "SASL GSSAPI: the server requires a security layer (offer 0x{:02x}); set "
          "hive.server2.thrift.sasl.qop to auth",
          static_cast<uint8_t>(offer[0])));
    // Set before returning because negotiate asks Complete() right after Step, and then marks this
    // response as the last.
    complete_ = true;
    // The explicit length keeps the three NUL bytes, at which the literal would otherwise end.
    return context_.Wrap(std::string_view("\x01\x00\x00\x00", 4));
  }
  bool Complete() const override { return complete_; }

 private:
  GssContext context_;
  bool complete_ = false;
};

}  // namespace

void RawWire::Send(std::string_view message) { socket_->WriteAll(message); }

size_t RawWire::Receive(uint8_t* buffer, size_t size) {
  if (at_ == buffer_.size()) {
    buffer_.resize(kReadChunk);
    // Cut to the number of bytes that came, so that buffer_.size() marks the end of the valid
    // data.
    buffer_.resize(socket_->ReadSome(buffer_.data(), buffer_.size()));
    at_ = 0;
  }
  size_t n = std::min(size, buffer_.size() - at_);
  std::memcpy(buffer, buffer_.data() + at_, n);
  at_ += n;
  return n;
}

std::unique_ptr<SaslMechanism> PlainMechanism(std::string user, std::string password) {
  return std::make_unique<Plain>(std::move(user), std::move(password));
}

std::unique_ptr<SaslMechanism> GssapiMechanism(const std::string& servicePrincipal) {
  return std::make_unique<Gssapi>(servicePrincipal);
}

// Start (1) is refused too, as only the client sends it. An HTTP reply begins with "H", 0x48, and
// so fails on the status byte.
SaslHeader ParseSaslHeader(const std::string& peer, const uint8_t (&header)[5]) {
  uint8_t status = header[0];
  uint32_t length = GetLength(header + 1);
  if (status < static_cast<uint8_t>(SaslStatus::Ok) ||
      status > static_cast<uint8_t>(SaslStatus::Complete) || length > kMaxFrame)
    throw Error(fmt::format(
        "{}: the answer to the SASL start is no SASL message (status byte 0x{:02x}, length {}): {}",
        peer, status, length, kModeHint));
  return {static_cast<SaslStatus>(status), length};
}

// The mechanism is used only while the constructor runs; no reference to it is kept.
SaslWire::SaslWire(std::unique_ptr<TcpSocket> socket, SaslMechanism& mechanism)
    : socket_(std::move(socket)) {
  negotiate(mechanism);
}

void SaslWire::sendFrame(SaslStatus status, std::string_view payload) {
  std::string frame;
  frame.reserve(5 + payload.size());
  frame += static_cast<char>(status);
  PutLength(frame, static_cast<uint32_t>(payload.size()));
  frame += payload;
  socket_->WriteAll(frame);
}

void SaslWire::negotiate(SaslMechanism& mechanism) {
  const std::string& peer = socket_->Peer();
  std::string_view name = mechanism.Name();
  sendFrame(SaslStatus::Start, name);
  // Follows the name at once, without waiting for an answer in between.
  sendFrame(SaslStatus::Ok, mechanism.Initial());
  for (;;) {
    uint8_t header[5];
    try {
      socket_->ReadExact(reinterpret_cast<char*>(header), sizeof header);
    } catch (const Error& cause) {
      // A server without SASL waits for more of what it takes for a
      // message, or drops the connection.
      throw Error(fmt::format("{} during SASL {} negotiation; {}", cause.what(), name, kModeHint));
    }
    SaslHeader frame = ParseSaslHeader(peer, header);
    std::string payload;
    ReadPayload(*socket_, frame.length, payload);
    switch (frame.status) {
      case SaslStatus::Complete:
        // With GSSAPI this catches a server that finishes before the security layer was agreed.
        if (!mechanism.Complete())
          throw Error(fmt::format("{}: the server ended the SASL {} negotiation early", peer, name));
        return;
      case SaslStatus::Ok: {
        std::string response = mechanism.Step(payload);
        // Complete() is asked after Step, which may have changed it. Even after our Complete the
        // loop goes on, since only the server's own Complete frame ends the login.
        sendFrame(mechanism.Complete() ? SaslStatus::Complete : SaslStatus::Ok, response);
        break;
      }
      default:
        throw Error(fmt::format("{}: SASL {} authentication failed: {}", peer, name,
                                payload.empty() ? "no reason given" : payload));
    }
  }
}

uint32_t SaslWire::readLength() {
  uint8_t bytes[4];
  socket_->ReadExact(reinterpret_cast<char*>(bytes), sizeof bytes);
  uint32_t length = GetLength(bytes);
  if (length > kMaxFrame)
    throw Error(fmt::format("{}: a message of {} bytes, more than the {} allowed", socket_->Peer(),
                            length, kMaxFrame));
  return length;
}

// Once negotiated, frames carry no status byte: a 300-byte message goes out as 304 bytes.
void SaslWire::Send(std::string_view message) {
  std::string frame;
  frame.reserve(4 + message.size());
  PutLength(frame, static_cast<uint32_t>(message.size()));
  frame += message;
  socket_->WriteAll(frame);
}

size_t SaslWire::Receive(uint8_t* buffer, size_t size) {
  // A loop, so that empty frames are skipped: after one, at_ and frame_.size() are both 0.
  // Returning 0 bytes instead would look like the end of the stream to Thrift.
  while (at_ == frame_.size()) {
    // Into a new frame: one cut short leaves none half read behind.
    std::string frame;
    ReadPayload(*socket_, readLength(), frame);
    frame_.swap(frame);
    at_ = 0;
  }
  size_t n = std::min(size, frame_.size() - at_);
  std::memcpy(buffer, frame_.data() + at_, n);
  at_ += n;
  return n;
}

uint32_t ThriftTransport::read_virt(uint8_t* buffer, uint32_t size) {
  // An empty read must not wait on the socket for data nobody asked for.
  if (size == 0) return 0;
  return static_cast<uint32_t>(wire_.Receive(buffer, size));
}

void ThriftTransport::write_virt(const uint8_t* buffer, uint32_t size) {
  out_.append(reinterpret_cast<const char*>(buffer), size);
}

void ThriftTransport::flush() {
  std::string message;
  // Emptied before sending: if Send throws, the failed call's bytes do not end up in front of the
  // next one.
  message.swap(out_);
  wire_.Send(message);
}

std::shared_ptr<apache::thrift::protocol::TProtocol> BinaryProtocol(
    std::shared_ptr<ThriftTransport> transport) {
  // The two flags are strict read and strict write: replies without a version header are accepted,
  // while our calls carry one.
  return std::make_shared<apache::thrift::protocol::TBinaryProtocol>(
      std::move(transport), static_cast<int32_t>(kMaxFrame), kMaxElements, false, true);
}

}  // namespace cddl::db::hive
