// Text that a great many records hold alike, such as the names of the table
// a column belongs to: each distinct value is kept once for the whole
// process and every holder points at it. A catalog of millions of columns
// then carries its table names once per table, not once per column.
// Values are never freed, as the catalog records that hold them live until
// the process ends. Safe to assign from several threads at once.
#pragma once

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace cddl {

class SharedText {
 public:
  SharedText();
  explicit SharedText(std::string_view value);

  SharedText& operator=(std::string_view value);
  SharedText& operator=(const std::string& value) { return *this = std::string_view(value); }
  SharedText& operator=(const char* value) { return *this = std::string_view(value); }

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }

  bool empty() const { return text_->empty(); }
  size_t size() const { return text_->size(); }
  const char* data() const { return text_->data(); }
  const char* c_str() const { return text_->c_str(); }

  // Equal values are the same kept copy, so comparing or hashing them
  // never reads the text.
  size_t Hash() const { return std::hash<const std::string*>{}(text_); }
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_; }
  friend bool operator==(const SharedText& a, std::string_view b) { return *a.text_ == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return *a.text_ <=> *b.text_;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
    return std::string_view(*a.text_) <=> b;
  }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    return std::string(*a.text_).append(b);
  }
  friend std::string operator+(std::string a, const SharedText& b) {
    return std::move(a.append(*b.text_));
  }

 private:
  const std::string* text_;
};

}  // namespace cddl

template <>
struct fmt::formatter<cddl::SharedText> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const cddl::SharedText& text, Context& context) const {
    return fmt::formatter<std::string_view>::format(std::string_view(text), context);
  }
};
