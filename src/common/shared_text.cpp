#include "common/shared_text.h"

#include <mutex>
#include <unordered_set>

namespace cddl {
namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Nodes of an unordered set never move, so the addresses handed out stay
// valid as the set grows.
class Pool {
 public:
  const std::string* Keep(std::string_view value) {
    std::lock_guard lock(mutex_);
    auto found = texts_.find(value);
    if (found == texts_.end()) found = texts_.emplace(value).first;
    return &*found;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: records may outlive static destructors
  return *pool;
}

}  // namespace

SharedText::SharedText() {
  static const std::string* const empty = ThePool().Keep({});
  text_ = empty;
}

SharedText::SharedText(std::string_view value) : text_(ThePool().Keep(value)) {}

SharedText& SharedText::operator=(std::string_view value) {
  text_ = ThePool().Keep(value);
  return *this;
}

}  // namespace cddl
