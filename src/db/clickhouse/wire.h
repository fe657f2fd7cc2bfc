// The encodings of ClickHouse's native TCP protocol, as this client speaks
// it (revision 54401: plain columns, no per-column serialization byte).
//
// Everything is little-endian. VarUInt is LEB128: seven bits a byte, least
// significant group first, high bit set on every byte but the last, at most
// ten bytes. String is a VarUInt length and the bytes. Fixed-width numbers
// travel raw.
//
// Put... appends an encoding to a growing message. Get... reads one from an
// Input and throws Error when the input ends early or holds something no
// encoder writes (an eleven-byte VarUInt, an absurd length), so a truncated
// or corrupt stream always ends in an error, never in a misread.
//
// ReadColumn turns the data of one column of a block into text values, as
// the access layer hands rows to the sources: numbers in decimal, Date as
// YYYY-MM-DD, DateTime as YYYY-MM-DD hh:mm:ss, UUID in its 8-4-4-4-12 form,
// arrays as [x,'y',NULL]; NULL as nullopt. A type it does not know is an
// Error naming the type.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cddl::db::clickhouse {

static_assert(std::endian::native == std::endian::little,
              "the wire format is little-endian, as is every platform this builds for");

// Where decoding reads from.
class Input {
 public:
  virtual ~Input() = default;
  // Copies exactly `size` bytes into `out`; throws Error when they are not
  // there.
  virtual void Read(char* out, size_t size) = 0;
};

// Decoding from bytes in memory. Running out is an Error saying how many
// bytes were missing.
class BufferInput : public Input {
 public:
  explicit BufferInput(std::string_view data) : data_(data) {}
  void Read(char* out, size_t size) override;
  // Bytes not read yet.
  size_t Remaining() const { return data_.size(); }

 private:
  std::string_view data_;
};

// The longest String this client accepts: more is a corrupt stream, not a
// catalog text.
constexpr uint64_t kMaxStringBytes = uint64_t{1} << 30;

void PutVarUInt(std::string& out, uint64_t value);
void PutString(std::string& out, std::string_view value);
template <class T>
  requires std::is_arithmetic_v<T>
void PutFixed(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

uint64_t GetVarUInt(Input& in);
std::string GetString(Input& in);
template <class T>
  requires std::is_arithmetic_v<T>
T GetFixed(Input& in) {
  char bytes[sizeof(T)];
  in.Read(bytes, sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// One value of a result column: text, or nullopt for NULL.
using Value = std::optional<std::string>;

// Reads the data of `rows` values of a column of type `type` and appends
// them to `out`. `serverZone` is the server's time zone, which a DateTime
// without a zone of its own is in.
void ReadColumn(Input& in, std::string_view type, uint64_t rows,
                std::string_view serverZone, std::vector<Value>& out);

// The outermost type name and its argument text: "Nullable(Int32)" gives
// "Nullable" and "Int32"; "String" gives "String" and nullopt. Throws
// Error for unbalanced parentheses.
struct TypeName {
  std::string_view name;
  std::optional<std::string_view> arguments;
};
TypeName SplitType(std::string_view type);

}  // namespace cddl::db::clickhouse
