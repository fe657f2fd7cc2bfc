#include "common/quote.h"

namespace cddl {
namespace {

// Copies `text`, calling `escape` only for the bytes in `special`; most
// texts hold none and go out in one piece.
template <class Escape>
void AppendEscaped(std::string& out, std::string_view text, std::string_view special,
                   Escape escape) {
  size_t start = 0;
  for (size_t i = text.find_first_of(special); i != std::string_view::npos;
       i = text.find_first_of(special, i + 1)) {
    out.append(text, start, i - start);
    escape(out, text[i]);
    start = i + 1;
  }
  out.append(text, start);
}

}  // namespace

void AppendQuotedName(std::string& out, std::string_view name) {
  out += '`';
  AppendEscaped(out, name, "`", [](std::string& o, char) { o += "``"; });
  out += '`';
}

void AppendDoubleQuotedEscaped(std::string& out, std::string_view text) {
  AppendEscaped(out, text, "\\\"", [](std::string& o, char c) {
    o += '\\';
    o += c;
  });
}

void AppendSingleQuotedEscaped(std::string& out, std::string_view text) {
  AppendEscaped(out, text, "'", [](std::string& o, char) { o += "''"; });
}

void AppendEncodedComment(std::string& out, std::string_view comment) {
  AppendEscaped(out, comment, "\\\"\n\r", [](std::string& o, char c) {
    if (c == '\n' || c == '\r') {
      o += ' ';
    } else {
      o += '\\';
      o += c;
    }
  });
}

std::string QuoteName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  AppendQuotedName(out, name);
  return out;
}

std::string EscapeDoubleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendDoubleQuotedEscaped(out, text);
  return out;
}

std::string EscapeSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendSingleQuotedEscaped(out, text);
  return out;
}

}  // namespace cddl
