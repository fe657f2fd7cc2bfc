#include "common/quote.h"

namespace cddl {
namespace {

// The bytes one form escapes, as a table: looking each byte up beats a
// search for any of several bytes.
struct Special {
  bool bytes[256] = {};
  constexpr explicit Special(std::string_view set) {
    for (char c : set) bytes[static_cast<unsigned char>(c)] = true;
  }
};

// Copies `text`, calling `escape` only for the special bytes; runs of plain
// bytes go out in one piece.
template <class Escape>
void AppendEscaped(std::string& out, std::string_view text, const Special& special,
                   Escape escape) {
  auto isSpecial = [&](size_t i) {
    return special.bytes[static_cast<unsigned char>(text[i])];
  };
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    // Eight bytes a step while none is special: one branch for the lot.
    if (i + 8 <= text.size() &&
        !(isSpecial(i) | isSpecial(i + 1) | isSpecial(i + 2) | isSpecial(i + 3) |
          isSpecial(i + 4) | isSpecial(i + 5) | isSpecial(i + 6) | isSpecial(i + 7))) {
      i += 8;
      continue;
    }
    if (isSpecial(i)) {
      out.append(text, start, i - start);
      escape(out, text[i]);
      start = i + 1;
    }
    ++i;
  }
  out.append(text, start);
}

constexpr Special kBackquote("`");
constexpr Special kDoubleQuoted("\\\"");
constexpr Special kSingleQuoted("'");
constexpr Special kComment("\\\"\n\r");

}  // namespace

void AppendQuotedName(std::string& out, std::string_view name) {
  out += '`';
  AppendEscaped(out, name, kBackquote, [](std::string& o, char) { o += "``"; });
  out += '`';
}

void AppendDoubleQuotedEscaped(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kDoubleQuoted, [](std::string& o, char c) {
    o += '\\';
    o += c;
  });
}

void AppendSingleQuotedEscaped(std::string& out, std::string_view text) {
  AppendEscaped(out, text, kSingleQuoted, [](std::string& o, char) { o += "''"; });
}

void AppendEncodedComment(std::string& out, std::string_view comment) {
  AppendEscaped(out, comment, kComment, [](std::string& o, char c) {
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

bool IsPlainName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace cddl
