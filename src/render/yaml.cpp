#include "render/yaml.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "common/error.h"
#include "common/text.h"

namespace cddl {
namespace {

// Words that YAML 1.1 readers (still common) take as booleans or null.
constexpr std::array<std::string_view, 12> kReadAsValue{
    "true", "false", "yes", "no", "on", "off", "y", "n", "null", "~", "<<", "="};

bool PlainIsSafe(std::string_view text) {
  if (text.empty()) return false;
  char first = text.front();
  bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
  if (!letter) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == '/';
    if (!ok) return false;
  }
  std::string lower = ToLowerAscii(text);
  for (std::string_view word : kReadAsValue)
    if (lower == word) return false;
  return true;
}

// The code point of the UTF-8 sequence at `text[*at]`, advancing *at past
// it; -1 for a byte that starts no valid sequence.
int32_t NextCodePoint(std::string_view text, size_t* at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(*at);
  if (lead < 0x80) return text[(*at)++];
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || *at + length > text.size()) return -1;
  int32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = byte(*at + i);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and what lies beyond Unicode are no text.
  static constexpr int32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return -1;
  *at += length;
  return code;
}

// Whether YAML 1.2 lets the code point stand as it is in a double-quoted
// scalar; the C1 controls (U+0085 among them, a line break to YAML 1.1),
// the byte order mark and the Unicode line separators are escaped too.
bool Printable(int32_t code) {
  if (code == '"' || code == '\\') return false;
  if (code < 0x80) return code >= 0x20 && code != 0x7F;
  if (code < 0xA0 || code == 0xFEFF || code == 0x2028 || code == 0x2029) return false;
  return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

void AppendYamlString(std::string& out, std::string_view text, std::string_view what) {
  if (PlainIsSafe(text)) {
    out += text;
    return;
  }
  out += '"';
  for (size_t at = 0; at < text.size();) {
    size_t start = at;
    int32_t code = NextCodePoint(text, &at);
    if (code < 0)
      throw Error(ErrorKind::Output,
                  fmt::format("cannot write {} into a pipeline definition: byte {:#04x} at {} of "
                              "it is not UTF-8 text",
                              what, static_cast<uint8_t>(text[start]), start));
    if (Printable(code)) {
      out.append(text.substr(start, at - start));
      continue;
    }
    switch (code) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        out += code < 0x100 ? fmt::format("\\x{:02X}", code) : fmt::format("\\u{:04X}", code);
    }
  }
  out += '"';
}

}  // namespace cddl
