// Inputs made of several texts: the texts are separated by NUL bytes, so
// that every other byte (line feeds, quotes) stays part of a text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace cddl::fuzz {

inline std::vector<std::string_view> SplitAtNul(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> texts;
  while (!input.empty()) {
    size_t end = input.find('\0');
    texts.push_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return texts;
}

}  // namespace cddl::fuzz
