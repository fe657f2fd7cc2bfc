// How Thrift calls reach HiveServer2: a Wire carries one whole call to the
// server and streams its reply back. Three kinds: the plain socket (NOSASL),
// SASL-framed (PLAIN or GSSAPI, then each message with a 4-byte length) and
// HTTP (http.h). ThriftTransport puts a Wire under Thrift's binary protocol.
//
// Every failure throws Error naming the peer ("host:port" or
// "host:port/cliservice"); nothing here ever writes a password into a
// message.
#pragma once

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/socket.h"

namespace cddl::db::hive {

class Wire {
 public:
  virtual ~Wire() = default;
  // Sends one whole call.
  virtual void Send(std::string_view message) = 0;
  // Reads at least one and at most `size` bytes of the reply.
  virtual size_t Receive(uint8_t* buffer, size_t size) = 0;
  // How messages name the server.
  virtual const std::string& Peer() const = 0;
};

// The binary transport without SASL: messages go out as they are.
class RawWire : public Wire {
 public:
  explicit RawWire(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}
  void Send(std::string_view message) override;
  size_t Receive(uint8_t* buffer, size_t size) override;
  const std::string& Peer() const override { return socket_->Peer(); }

 private:
  std::unique_ptr<TcpSocket> socket_;
  std::string buffer_;
  size_t at_ = 0;
};

// One SASL mechanism on the client side.
class SaslMechanism {
 public:
  virtual ~SaslMechanism() = default;
  virtual std::string_view Name() const = 0;
  // The response sent with the first message.
  virtual std::string Initial() = 0;
  // The response to the server's challenge.
  virtual std::string Step(std::string_view challenge) = 0;
  // Whether our side has nothing more to say.
  virtual bool Complete() const = 0;
};

// PLAIN: no authorization identity, the user name and the password.
std::unique_ptr<SaslMechanism> PlainMechanism(std::string user, std::string password);
// GSSAPI (RFC 4752) with Kerberos 5, towards `servicePrincipal`
// ("service/host"); chooses no security layer.
std::unique_ptr<SaslMechanism> GssapiMechanism(const std::string& servicePrincipal);

// The SASL status bytes of the framing.
enum class SaslStatus : uint8_t { Start = 1, Ok = 2, Bad = 3, Error = 4, Complete = 5 };

// Frames larger than this are refused: a length beyond it means the peer
// speaks another protocol.
inline constexpr uint32_t kMaxFrame = 100u * 1024 * 1024;

// Thrift over SASL: the negotiation runs in the constructor; then each
// message travels with a 4-byte big-endian length.
class SaslWire : public Wire {
 public:
  // Throws Error on a refused login ("... authentication failed: <the
  // server's message>") and on an answer that is no SASL frame.
  SaslWire(std::unique_ptr<TcpSocket> socket, SaslMechanism& mechanism);
  void Send(std::string_view message) override;
  size_t Receive(uint8_t* buffer, size_t size) override;
  const std::string& Peer() const override { return socket_->Peer(); }

 private:
  void negotiate(SaslMechanism& mechanism);
  void sendFrame(SaslStatus status, std::string_view payload);
  uint32_t readLength();

  std::unique_ptr<TcpSocket> socket_;
  std::string frame_;
  size_t at_ = 0;
};

// Status and payload of one negotiation frame from `header` (the status
// byte and the length) as read from the wire; throws Error naming `peer`
// when they cannot be a SASL frame.
struct SaslHeader {
  SaslStatus status;
  uint32_t length;
};
SaslHeader ParseSaslHeader(const std::string& peer, const uint8_t (&header)[5]);

// Thrift's view of a Wire: writes collect until flush, which sends them
// as one call.
class ThriftTransport : public apache::thrift::transport::TTransport {
 public:
  explicit ThriftTransport(Wire& wire) : wire_(wire) {}
  bool isOpen() const override { return true; }
  void open() override {}
  void close() override {}
  uint32_t read_virt(uint8_t* buffer, uint32_t size) override;
  void write_virt(const uint8_t* buffer, uint32_t size) override;
  void flush() override;

 private:
  Wire& wire_;
  std::string out_;
};

// The most elements a list, set or map of a reply may claim: results come
// in batches of at most a thousand rows, and no table has this many
// columns.
inline constexpr int32_t kMaxElements = 1 << 16;

// Thrift's binary protocol over `transport` as the client reads replies: a
// string longer than kMaxFrame or a container of more than kMaxElements is
// refused (TProtocolException) before anything is allocated for it, so
// that a corrupt reply fails instead of exhausting memory.
std::shared_ptr<apache::thrift::protocol::TProtocol> BinaryProtocol(
    std::shared_ptr<ThriftTransport> transport);

}  // namespace cddl::db::hive
