/*
 * Byte-wise text helpers that change or compare ASCII letters only, whatever the locale.
 * ReplaceAll is a thin wrapper around AppendReplaced, and TypeNameOf combines the trimming and
 * lower-casing helpers.
 */
#include "common/text.h"

#include <algorithm>

namespace cddl {

std::string LongestCommonXfix(const std::vector<std::string>& texts, bool prefix) {
  if (texts.empty()) return {};
  // A view into the first text that is only ever narrowed, so no string is copied until the
  // return.
  std::string_view candidate = texts.front();
  for (size_t i = 1; i < texts.size(); ++i) {
    std::string_view text = texts[i];
    if (candidate.empty() || text.empty()) return {};
    size_t n = std::min(candidate.size(), text.size());
    for (size_t k = 0; k < n; ++k) {
      if (prefix) {
        if (candidate[k] != text[k]) {
          candidate = candidate.substr(0, k);
          break;
        }
      } else if (candidate[candidate.size() - 1 - k] != text[text.size() - 1 - k]) {
        // The last k bytes agreed. For "user_log" and "app_log" the bytes differ at k = 4, which
        // leaves "_log".
        candidate = candidate.substr(candidate.size() - k);
        break;
      }
    }
  }
  return std::string(candidate);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  AppendReplaced(out, text, from, to);
  return out;
}

// `text` must not view into `out`, whose buffer may move as it grows.
void AppendReplaced(std::string& out, std::string_view text, std::string_view from,
                    std::string_view to) {
  // An empty `from` would be found at every position without advancing, and the loop would not
  // end.
  if (from.empty()) {
    out += text;
    return;
  }
  size_t start = 0;
  // The search resumes behind each match in the source, so replacements are not searched again and
  // matches do not overlap: "aaa" holds "aa" once.
  for (size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  out.append(text.substr(start));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string TypeNameOf(std::string_view type) {
  // Without a "(" find gives npos, and substr then takes the whole text.
  return ToLowerAscii(TrimBlanks(type.substr(0, type.find('('))));
}

}  // namespace cddl
