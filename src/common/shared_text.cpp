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
// valid as the set grows. The texts are spread over shards by their hash,
// each with its own lock, so that the catalog read's threads filling
// records rarely wait for each other.
class Pool {
 public:
  const std::string* Keep(std::string_view value) {
    Shard& shard = shards_[TextHash{}(value) % kShards];
    std::lock_guard lock(shard.mutex);
    auto found = shard.texts.find(value);
    if (found == shard.texts.end()) found = shard.texts.emplace(value).first;
    return &*found;
  }

 private:
  static constexpr size_t kShards = 16;
  struct Shard {
    std::mutex mutex;
    std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
  };
  Shard shards_[kShards];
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
