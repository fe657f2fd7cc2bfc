#include "source/snapshot.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/error.h"

namespace cddl {
namespace {

using json = nlohmann::json;

constexpr std::string_view kFormat = "corvane-ddl catalog snapshot";
constexpr int kVersion = 1;

template <class R>
json RecordJson(const R& record) {
  json out = json::object();
  for (const Field<R>& field : R::Fields()) {
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          using T = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Time>)
            out[std::string(field.fieldName)] = {{"unix", value.unix}, {"offset", value.offset}};
          else if constexpr (std::is_same_v<T, std::optional<std::string>>)
            out[std::string(field.fieldName)] = value ? json(*value) : json(nullptr);
          else if constexpr (std::is_same_v<T, SharedText>)
            out[std::string(field.fieldName)] = value.str();
          else
            out[std::string(field.fieldName)] = value;
        },
        field.member);
  }
  return out;
}

// Reads one record; `where` names it in errors ("columns[3]").
template <class R>
R RecordFrom(const json& in, const std::string& where) {
  if (!in.is_object()) throw Error(fmt::format("{}: not an object", where));
  R record;
  for (const Field<R>& field : R::Fields()) {
    std::string name(field.fieldName);
    auto found = in.find(name);
    if (found == in.end()) {
      if (field.addedLater) continue;
      throw Error(fmt::format("{}.{}: missing", where, name));
    }
    const json& value = *found;
    auto wrong = [&](std::string_view want) {
      return Error(fmt::format("{}.{}: expected {}, found {}", where, name, want, value.type_name()));
    };
    std::visit(
        [&](auto member) {
          auto& target = record.*member;
          using T = std::remove_cvref_t<decltype(target)>;
          if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedText>) {
            if (!value.is_string()) throw wrong("a text");
            target = value.get<std::string>();
          } else if constexpr (std::is_same_v<T, uint64_t>) {
            if (!value.is_number_unsigned()) throw wrong("an unsigned number");
            target = value.get<uint64_t>();
          } else if constexpr (std::is_same_v<T, bool>) {
            if (!value.is_boolean()) throw wrong("true or false");
            target = value.get<bool>();
          } else if constexpr (std::is_same_v<T, Time>) {
            if (!value.is_object() || !value.contains("unix") || !value.contains("offset") ||
                !value["unix"].is_number_integer() || !value["offset"].is_number_integer())
              throw wrong("a time {\"unix\", \"offset\"}");
            target = Time{value["unix"].get<int64_t>(), value["offset"].get<int32_t>()};
          } else {
            if (value.is_null()) target.reset();
            else if (value.is_string()) target = value.get<std::string>();
            else throw wrong("a text or null");
          }
        },
        field.member);
  }
  return record;
}

template <class R>
void ReadList(const json& document, const char* key, std::deque<R>& out) {
  auto list = document.find(key);
  if (list == document.end() || !list->is_array())
    throw Error(fmt::format("\"{}\" is missing or not a list", key));
  for (size_t i = 0; i < list->size(); ++i)
    out.push_back(RecordFrom<R>((*list)[i], fmt::format("{}[{}]", key, i)));
}

std::vector<std::string> ReadNames(const json& listing, const char* key) {
  auto list = listing.find(key);
  if (list == listing.end() || !list->is_array())
    throw Error(fmt::format("databases.{} is missing or not a list", key));
  std::vector<std::string> names;
  for (size_t i = 0; i < list->size(); ++i) {
    if (!(*list)[i].is_string())
      throw Error(fmt::format("databases.{}[{}]: expected a text", key, i));
    names.push_back((*list)[i].get<std::string>());
  }
  return names;
}

template <class R>
json ListJson(const std::deque<R>& records) {
  json out = json::array();
  for (const R& record : records) out.push_back(RecordJson(record));
  return out;
}

}  // namespace

void WriteCatalogSnapshot(const std::string& path, const CatalogSnapshot& snapshot) {
  json document = {{"format", kFormat},
                   {"version", kVersion},
                   {"source", ToString(snapshot.kind)},
                   {"tables", ListJson(snapshot.tables)},
                   {"columns", ListJson(snapshot.columns)},
                   {"key_columns", ListJson(snapshot.keyColumns)},
                   {"facts", snapshot.facts}};
  if (snapshot.databases)
    document["databases"] = {{"listed", snapshot.databases->listed},
                             {"read", snapshot.databases->read}};
  std::string text = document.dump(1) + "\n";
  std::string temporary = fmt::format("{}.{}.tmp", path, getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw Error(fmt::format("catalog snapshot {}: {}", temporary, std::strerror(errno)));
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      throw Error(fmt::format("catalog snapshot {}: {}", temporary, std::strerror(error)));
    }
    written += static_cast<size_t>(n);
  }
  // Whole on disk before it replaces an earlier snapshot.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw Error(fmt::format("catalog snapshot {}: {}", path, std::strerror(error)));
  }
}

CatalogSnapshot ReadCatalogSnapshot(const std::string& path, DBSourceType expected) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    json document = json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
      throw Error("not a whole JSON document (cut short or damaged)");
    if (document.value("format", "") != kFormat) throw Error("not a catalog snapshot");
    if (!document.contains("version") || document["version"] != kVersion)
      throw Error(fmt::format("format version {} is not {}, the one this program reads",
                              document.value("version", json()).dump(), kVersion));
    CatalogSnapshot snapshot;
    std::string kind = document.value("source", "");
    snapshot.kind = ParseDBSourceType(kind);
    if (snapshot.kind != expected)
      throw Error(fmt::format("it holds a {} catalog, the configuration names a {} source", kind,
                              ToString(expected)));
    ReadList(document, "tables", snapshot.tables);
    ReadList(document, "columns", snapshot.columns);
    ReadList(document, "key_columns", snapshot.keyColumns);
    auto facts = document.find("facts");
    if (facts == document.end() || !facts->is_object())
      throw Error("\"facts\" is missing or not an object");
    for (const auto& [key, value] : facts->items()) {
      if (!value.is_string()) throw Error(fmt::format("facts.{}: expected a text", key));
      snapshot.facts[key] = value.get<std::string>();
    }
    // Snapshots of sources that read every database they list have none.
    if (auto listing = document.find("databases"); listing != document.end()) {
      if (!listing->is_object()) throw Error("\"databases\" is not an object");
      snapshot.databases = DatabaseListing{.listed = ReadNames(*listing, "listed"),
                                           .read = ReadNames(*listing, "read")};
    }
    return snapshot;
  } catch (const std::exception& cause) {
    throw Error(fmt::format("catalog snapshot {}: {}", path, cause.what()));
  }
}

}  // namespace cddl
