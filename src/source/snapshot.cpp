#include "source/snapshot.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "common/error.h"

namespace cddl {
namespace {

using json = nlohmann::json;

constexpr std::string_view kFormat = "corvane-ddl catalog snapshot";
constexpr int kVersion = 1;
// The writer hands the file this much at a time.
constexpr size_t kWriteChunk = 1 << 20;
constexpr std::string_view kLists[] = {"tables", "columns", "key_columns"};

// --- Writing ---------------------------------------------------------------
// The layout is that of nlohmann's dump(1): one blank of indent per level.

// Whether `text` is well-formed UTF-8, as JSON text must be: no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    unsigned char second = byte(i + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
      return false;
    i += length;
  }
  return true;
}

// Appends `text` as a JSON string, escaped as nlohmann escapes it; false,
// with nothing appended, when it is not UTF-8.
bool AppendText(std::string& out, std::string_view text) {
  if (!IsUtf8(text)) return false;
  out += '"';
  size_t plain = 0;  // the start of the run of bytes taken as they are
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
    }
  }
  out.append(text.substr(plain));
  out += '"';
  return true;
}

// A name this program gives, which needs no escaping.
void AppendName(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += '"';
}

template <class R>
void AppendRecord(std::string& out, const R& record, std::string_view list, size_t index) {
  out += "  {\n";
  bool first = true;
  for (const Field<R>& field : R::Fields()) {
    out += first ? "   " : ",\n   ";
    first = false;
    AppendName(out, field.fieldName);
    out += ": ";
    auto text = [&](std::string_view value) {
      if (!AppendText(out, value))
        throw Error(fmt::format("{}[{}].{} of table {}.{}.{} is not UTF-8 text", list, index,
                                field.fieldName, record.TABLE_CATALOG, record.TABLE_SCHEMA,
                                record.TABLE_NAME));
    };
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          using T = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Time>)
            fmt::format_to(std::back_inserter(out), "{{\n    \"unix\": {},\n    \"offset\": {}\n   }}",
                           value.unix, value.offset);
          else if constexpr (std::is_same_v<T, std::optional<std::string>>)
            value ? text(*value) : void(out += "null");
          else if constexpr (std::is_same_v<T, bool>)
            out += value ? "true" : "false";
          else if constexpr (std::is_same_v<T, uint64_t>)
            fmt::format_to(std::back_inserter(out), "{}", value);
          else
            text(value);
        },
        field.member);
  }
  out += "\n  }";
}

// A member holding a list, at `indent`; `element(i)` appends each element,
// indented one blank more.
template <class F>
void AppendList(std::string& out, std::string_view indent, std::string_view key, size_t count,
                F element) {
  out += indent;
  AppendName(out, key);
  if (count == 0) {
    out += ": []";
    return;
  }
  out += ": [\n";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ",\n";
    element(i);
  }
  out += "\n";
  out += indent;
  out += "]";
}

// A member of the databases' listing: a list of names.
void AppendNames(std::string& out, std::string_view key, const std::vector<std::string>& names) {
  AppendList(out, "  ", key, names.size(), [&](size_t i) {
    out += "   ";
    if (!AppendText(out, names[i]))
      throw Error(fmt::format("databases.{}[{}] is not UTF-8 text", key, i));
  });
}

// --- Reading ---------------------------------------------------------------

enum class Type { Null, Boolean, Integer, Unsigned, Float, String, Object, Array };

std::string_view TypeName(Type type) {
  switch (type) {
    case Type::Null: return "null";
    case Type::Boolean: return "boolean";
    case Type::String: return "string";
    case Type::Object: return "object";
    case Type::Array: return "array";
    default: return "number";
  }
}

// One value as the parser hands it over; a container is only announced.
struct Value {
  Type type = Type::Null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsignedNumber = 0;
  double real = 0;
  std::string* text = nullptr;  // a string's text, or a float's as written

  bool IsContainer() const { return type == Type::Object || type == Type::Array; }
  // As JSON text, for a message.
  std::string Dump() const {
    switch (type) {
      case Type::Null: return "null";
      case Type::Boolean: return boolean ? "true" : "false";
      case Type::Integer: return std::to_string(integer);
      case Type::Unsigned: return std::to_string(unsignedNumber);
      case Type::Float: return *text;
      case Type::String: return json(*text).dump(-1, ' ', false, json::error_handler_t::replace);
      case Type::Object: return "{...}";
      case Type::Array: return "[...]";
    }
    return {};
  }
};

// Calls `f` with the list of `snapshot` that kLists[list] names.
template <class F>
decltype(auto) WithList(CatalogSnapshot& snapshot, int list, F f) {
  switch (list) {
    case 0: return f(snapshot.tables);
    case 1: return f(snapshot.columns);
    default: return f(snapshot.keyColumns);
  }
}

template <class Records>
using RecordOf = typename std::remove_cvref_t<Records>::value_type;

// The field of kLists[list]'s records named `name`, or -1.
int FieldIndex(int list, std::string_view name) {
  static const auto byName = [] {
    std::array<std::unordered_map<std::string_view, int>, std::size(kLists)> maps;
    CatalogSnapshot none;
    for (int list = 0; list < static_cast<int>(maps.size()); ++list)
      WithList(none, list, [&](auto& records) {
        for (const auto& field : RecordOf<decltype(records)>::Fields())
          maps[list].emplace(field.fieldName, static_cast<int>(maps[list].size()));
      });
    return maps;
  }();
  auto found = byName[list].find(name);
  return found == byName[list].end() ? -1 : found->second;
}

std::string_view FieldName(int list, int field) {
  CatalogSnapshot none;
  return WithList(none, list, [&](auto& records) {
    return RecordOf<decltype(records)>::Fields()[field].fieldName;
  });
}

// The members of the document this reader knows. Those before kHead may
// come once; their bits in SnapshotReader::membersSeen_ are their indexes.
constexpr std::string_view kMembers[] = {"tables", "columns", "key_columns", "facts",
                                         "databases", "format", "version", "source"};
constexpr int kFacts = 3, kDatabases = 4, kHead = 5;

int MemberIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kMembers); ++i)
    if (kMembers[i] == name) return static_cast<int>(i);
  return -1;
}

// Fills a CatalogSnapshot from the parser's events (nlohmann's SAX
// interface), checking every value as it comes. The members may come in
// any order, and a snapshot written by the earlier whole-document writer
// has its records before its version: a fault in a record is then held
// until the format, the version and the kind are known, as a snapshot of
// another version or kind is refused for that whatever its records hold.
class SnapshotReader {
 public:
  SnapshotReader(DBSourceType expected, const std::istream& in, CatalogSnapshot& out)
      : expected_(expected), in_(in), out_(out) {}

  bool null() { return value(Value{.type = Type::Null}); }
  bool boolean(bool b) { return value(Value{.type = Type::Boolean, .boolean = b}); }
  bool number_integer(json::number_integer_t n) {
    return value(Value{.type = Type::Integer, .integer = n});
  }
  bool number_unsigned(json::number_unsigned_t n) {
    return value(Value{.type = Type::Unsigned, .unsignedNumber = n});
  }
  bool number_float(json::number_float_t n, const std::string& written) {
    std::string text = written;
    return value(Value{.type = Type::Float, .real = n, .text = &text});
  }
  bool string(std::string& text) { return value(Value{.type = Type::String, .text = &text}); }
  bool binary(json::binary_t&) { return true; }  // JSON text has none
  bool start_object(size_t) { return value(Value{.type = Type::Object}); }
  bool start_array(size_t) { return value(Value{.type = Type::Array}); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name);
  bool parse_error(size_t position, const std::string& token, const nlohmann::detail::exception&);

  // Once the document has ended: what only the whole can tell.
  void Finish();

 private:
  enum class Kind : uint8_t { Document, List, Record, Time, Facts, Databases, Names, Skip };
  // One open container. `key` is the object member being read; in a
  // record `field` is its index, -1 for one records do not have. `index`
  // is a list's next element, or the record's place in its list.
  struct Frame {
    Kind kind;
    int list = 0;  // of a List, a Record or a Time: which of kLists
    size_t index = 0;
    int field = -1;
    std::string key = {};
    uint64_t seen = 0;  // a Record's fields, a Time's or a listing's members
    ::cddl::Time* time = nullptr;
    std::vector<std::string>* names = nullptr;
    size_t depth = 0;  // a Skip's containers still open
  };

  // Every value and every container's start.
  bool value(const Value& value);
  void documentValue(Frame& frame, const Value& value);
  template <class R>
  void recordValue(Frame& frame, R& record, const Value& value);
  void timeValue(Frame& frame, const Value& value);
  bool close();
  // After an object's member: the place names the object alone.
  void memberDone(Frame& frame);
  // Passes over the container just started, if `value` is one.
  void skip(const Value& value);
  // Refuses the snapshot now, or once its head is known (see the class).
  void fail(std::string message);
  void checkHead();
  // Where the reading is, such as "columns[3].COLUMN_NAME".
  std::string place() const;

  DBSourceType expected_;
  const std::istream& in_;
  CatalogSnapshot& out_;
  std::vector<Frame> stack_;
  // The head as read; its checks wait until all of it is in.
  std::optional<bool> formatIs_;
  std::optional<Value> version_;
  std::string versionText_;
  std::optional<std::string> kind_;
  bool headChecked_ = false;
  std::optional<std::string> held_;  // the first fault seen before the head
  uint32_t membersSeen_ = 0;
};

bool SnapshotReader::key(std::string& name) {
  Frame& frame = stack_.back();
  if (frame.kind == Kind::Record) {
    frame.field = FieldIndex(frame.list, name);
    if (frame.field >= 0) return true;
  }
  if (frame.kind != Kind::Skip) frame.key = name;
  return true;
}

bool SnapshotReader::value(const Value& value) {
  if (stack_.empty()) {
    if (value.type != Type::Object) throw Error("not a catalog snapshot");
    stack_.push_back(Frame{.kind = Kind::Document});
    return true;
  }
  size_t at = stack_.size() - 1;
  Frame& frame = stack_.back();
  switch (frame.kind) {
    case Kind::Document: documentValue(frame, value); break;
    case Kind::List:
      if (value.type != Type::Object) {
        fail(fmt::format("{}[{}]: not an object", kLists[frame.list], frame.index++));
        skip(value);
        break;
      }
      WithList(out_, frame.list, [](auto& records) { records.emplace_back(); });
      // Pushing may move `frame`.
      stack_.push_back(Frame{.kind = Kind::Record, .list = frame.list, .index = frame.index++});
      break;
    case Kind::Record:
      WithList(out_, frame.list,
               [&](auto& records) { recordValue(frame, records.back(), value); });
      break;
    case Kind::Time: timeValue(frame, value); break;
    case Kind::Facts:
      if (value.type == Type::String) out_.facts[frame.key] = std::move(*value.text);
      else fail(fmt::format("facts.{}: expected a text", frame.key));
      skip(value);
      break;
    case Kind::Databases: {
      bool listed = frame.key == "listed";
      if (!listed && frame.key != "read") {
        skip(value);  // not a member this program reads
        break;
      }
      if (value.type != Type::Array) {
        fail(fmt::format("databases.{} is missing or not a list", frame.key));
        skip(value);
        break;
      }
      frame.seen |= listed ? 1 : 2;
      std::vector<std::string>& names = listed ? out_.databases->listed : out_.databases->read;
      names.clear();
      stack_.push_back(Frame{.kind = Kind::Names, .key = frame.key, .names = &names});
      break;
    }
    case Kind::Names:
      if (value.type == Type::String) frame.names->push_back(std::move(*value.text));
      else fail(fmt::format("databases.{}[{}]: expected a text", frame.key, frame.index));
      ++frame.index;
      skip(value);
      break;
    case Kind::Skip:
      if (value.IsContainer()) ++frame.depth;
      break;
  }
  // A container's member is done when it closes.
  if (!value.IsContainer()) memberDone(stack_[at]);
  return true;
}

void SnapshotReader::memberDone(Frame& frame) {
  if (frame.kind == Kind::Names || frame.kind == Kind::List || frame.kind == Kind::Skip) return;
  frame.key.clear();
  if (frame.kind == Kind::Record) frame.field = -1;  // a Time's names its record's field
}

void SnapshotReader::skip(const Value& value) {
  if (value.IsContainer()) stack_.push_back(Frame{.kind = Kind::Skip, .depth = 1});
}

void SnapshotReader::documentValue(Frame& frame, const Value& value) {
  int member = MemberIndex(frame.key);
  if (member < 0) {
    skip(value);  // not a member this program reads
    return;
  }
  if (member < kHead) {
    if (membersSeen_ & (1u << member)) {
      fail(fmt::format("\"{}\" is there twice", frame.key));
      skip(value);
      return;
    }
    membersSeen_ |= 1u << member;
    // Once a fault is held, the records are of no further use.
    if (held_) {
      skip(value);
      return;
    }
  }
  switch (member) {
    case kFacts:
      if (value.type != Type::Object) {
        fail("\"facts\" is missing or not an object");
        break;
      }
      stack_.push_back(Frame{.kind = Kind::Facts});
      return;
    case kDatabases:
      if (value.type != Type::Object) {
        fail("\"databases\" is not an object");
        break;
      }
      out_.databases.emplace();
      stack_.push_back(Frame{.kind = Kind::Databases});
      return;
    case kHead: formatIs_ = value.type == Type::String && *value.text == kFormat; break;
    case kHead + 1:
      version_ = value;
      version_->text = nullptr;
      versionText_ = value.Dump();
      break;
    case kHead + 2: kind_ = value.type == Type::String ? *value.text : value.Dump(); break;
    default:
      if (value.type != Type::Array) {
        fail(fmt::format("\"{}\" is missing or not a list", frame.key));
        break;
      }
      stack_.push_back(Frame{.kind = Kind::List, .list = member});
      return;
  }
  skip(value);
  if (member >= kHead && formatIs_ && version_ && kind_) checkHead();
}

template <class R>
void SnapshotReader::recordValue(Frame& frame, R& record, const Value& value) {
  if (frame.field < 0) {
    skip(value);  // not a field this program reads
    return;
  }
  const Field<R>& field = R::Fields()[frame.field];
  frame.seen |= uint64_t{1} << frame.field;
  auto wrong = [&](std::string_view want) {
    fail(fmt::format("{}[{}].{}: expected {}, found {}", kLists[frame.list], frame.index,
                     field.fieldName, want, TypeName(value.type)));
    skip(value);
  };
  std::visit(
      [&](auto member) {
        auto& target = record.*member;
        using T = std::remove_cvref_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (value.type != Type::String) return wrong("a text");
          target = std::move(*value.text);
        } else if constexpr (std::is_same_v<T, SharedText>) {
          if (value.type != Type::String) return wrong("a text");
          target = *value.text;
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          if (value.type != Type::Unsigned) return wrong("an unsigned number");
          target = value.unsignedNumber;
        } else if constexpr (std::is_same_v<T, bool>) {
          if (value.type != Type::Boolean) return wrong("true or false");
          target = value.boolean;
        } else if constexpr (std::is_same_v<T, ::cddl::Time>) {
          if (value.type != Type::Object) return wrong("a time {\"unix\", \"offset\"}");
          int list = frame.list, at = frame.field;
          size_t index = frame.index;
          // Pushing may move `frame`.
          stack_.push_back(Frame{
              .kind = Kind::Time, .list = list, .index = index, .field = at, .time = &target});
        } else {
          if (value.type == Type::Null) target.reset();
          else if (value.type == Type::String) target = std::move(*value.text);
          else return wrong("a text or null");
        }
      },
      field.member);
}

void SnapshotReader::timeValue(Frame& frame, const Value& value) {
  bool unix = frame.key == "unix";
  if (!unix && frame.key != "offset") {
    skip(value);  // not a member of a time
    return;
  }
  if (value.type != Type::Integer && value.type != Type::Unsigned) {
    fail(fmt::format("{}[{}].{}: expected a time {{\"unix\", \"offset\"}}, found object",
                     kLists[frame.list], frame.index, FieldName(frame.list, frame.field)));
    skip(value);
    return;
  }
  int64_t number = value.type == Type::Integer ? value.integer
                                               : static_cast<int64_t>(value.unsignedNumber);
  if (unix) frame.time->unix = number;
  else frame.time->offset = static_cast<int32_t>(number);
  frame.seen |= unix ? 1 : 2;
}

bool SnapshotReader::close() {
  Frame& frame = stack_.back();
  switch (frame.kind) {
    case Kind::Skip:
      if (--frame.depth > 0) return true;
      break;
    case Kind::Record:
      WithList(out_, frame.list, [&](auto& records) {
        auto fields = RecordOf<decltype(records)>::Fields();
        for (size_t i = 0; i < fields.size(); ++i)
          if (!(frame.seen >> i & 1) && !fields[i].addedLater)
            return fail(fmt::format("{}[{}].{}: missing", kLists[frame.list], frame.index,
                                    fields[i].fieldName));
      });
      break;
    case Kind::Time:
      if (frame.seen != 3)
        fail(fmt::format("{}[{}].{}: expected a time {{\"unix\", \"offset\"}}, found object",
                         kLists[frame.list], frame.index, FieldName(frame.list, frame.field)));
      break;
    case Kind::Databases:
      if (frame.seen != 3)
        fail(fmt::format("databases.{} is missing or not a list",
                         (frame.seen & 1) ? "read" : "listed"));
      break;
    default: break;
  }
  stack_.pop_back();
  if (!stack_.empty()) memberDone(stack_.back());
  return true;
}

void SnapshotReader::fail(std::string message) {
  if (headChecked_) throw Error(message);
  if (!held_) held_ = std::move(message);
}

void SnapshotReader::checkHead() {
  if (!formatIs_.value_or(false)) throw Error("not a catalog snapshot");
  const Value& version = version_.value_or(Value{});
  bool known = (version.type == Type::Integer && version.integer == kVersion) ||
               (version.type == Type::Unsigned && version.unsignedNumber == kVersion) ||
               (version.type == Type::Float && version.real == kVersion);
  if (!known)
    throw Error(fmt::format("format version {} is not {}, the one this program reads",
                            version_ ? versionText_ : "null", kVersion));
  std::string kind = kind_.value_or("");
  out_.kind = ParseDBSourceType(kind);
  if (out_.kind != expected_)
    throw Error(fmt::format("it holds a {} catalog, the configuration names a {} source", kind,
                            ToString(expected_)));
  headChecked_ = true;
  if (held_) throw Error(*held_);
}

void SnapshotReader::Finish() {
  if (!headChecked_) checkHead();
  for (size_t i = 0; i < std::size(kLists); ++i)
    if (!(membersSeen_ & (1u << i)))
      throw Error(fmt::format("\"{}\" is missing or not a list", kLists[i]));
  if (!(membersSeen_ & (1u << kFacts))) throw Error("\"facts\" is missing or not an object");
}

bool SnapshotReader::parse_error(size_t position, const std::string& token,
                                 const nlohmann::detail::exception&) {
  std::string where = place();
  std::string at = where.empty() ? fmt::format("at byte {}", position)
                                 : fmt::format("at byte {}, in {}", position, where);
  // The end of the input counts as a byte read.
  if (in_.eof())
    throw Error(fmt::format("not a whole JSON document (cut short or damaged): it ends after {} "
                            "bytes{}",
                            position - 1, where.empty() ? "" : ", in " + where));
  throw Error(fmt::format("not a whole JSON document (cut short or damaged): unexpected {} {}",
                          json(token).dump(-1, ' ', false, json::error_handler_t::replace), at));
}

std::string SnapshotReader::place() const {
  std::string out;
  for (const Frame& frame : stack_) {
    switch (frame.kind) {
      case Kind::Document: out = frame.key; break;
      case Kind::List:
        // Between records: the one that would come next.
        if (&frame == &stack_.back()) fmt::format_to(std::back_inserter(out), "[{}]", frame.index);
        break;
      case Kind::Record:
        fmt::format_to(std::back_inserter(out), "[{}]", frame.index);
        if (frame.field >= 0) fmt::format_to(std::back_inserter(out), ".{}", FieldName(frame.list, frame.field));
        else if (!frame.key.empty()) fmt::format_to(std::back_inserter(out), ".{}", frame.key);
        break;
      case Kind::Names: fmt::format_to(std::back_inserter(out), "[{}]", frame.index); break;
      case Kind::Skip: return out;
      default:
        if (!frame.key.empty()) fmt::format_to(std::back_inserter(out), ".{}", frame.key);
    }
  }
  return out;
}

// --- Records twice -----------------------------------------------------------

// The names a record is known by: a table's triple, and what tells one of
// its columns or key columns from another. Texts kept once compare by
// address.
using RecordKey = std::tuple<uintptr_t, uintptr_t, uintptr_t, std::string_view, std::string_view>;

uintptr_t Address(const SharedText& text) { return reinterpret_cast<uintptr_t>(&text.str()); }

RecordKey KeyOf(const Table& t) {
  return {Address(t.TABLE_CATALOG), Address(t.TABLE_SCHEMA), Address(t.TABLE_NAME), {}, {}};
}
RecordKey KeyOf(const Column& c) {
  return {Address(c.TABLE_CATALOG), Address(c.TABLE_SCHEMA), Address(c.TABLE_NAME),
          c.COLUMN_NAME.str(), {}};
}
RecordKey KeyOf(const KeyColumnUsage& k) {
  return {Address(k.TABLE_CATALOG), Address(k.TABLE_SCHEMA), Address(k.TABLE_NAME),
          k.CONSTRAINT_NAME, k.COLUMN_NAME};
}

std::string Describe(const Table& t) {
  return fmt::format("table {}.{}.{}", t.TABLE_CATALOG, t.TABLE_SCHEMA, t.TABLE_NAME);
}
std::string Describe(const Column& c) {
  return fmt::format("column \"{}\" of table {}.{}.{}", c.COLUMN_NAME, c.TABLE_CATALOG,
                     c.TABLE_SCHEMA, c.TABLE_NAME);
}
std::string Describe(const KeyColumnUsage& k) {
  return fmt::format("column \"{}\" of key \"{}\" of table {}.{}.{}", k.COLUMN_NAME,
                     k.CONSTRAINT_NAME, k.TABLE_CATALOG, k.TABLE_SCHEMA, k.TABLE_NAME);
}

// Refuses the first record of `records` that repeats an earlier one: the
// generators would write it twice, in a statement no server takes.
template <class R>
void RefuseRepeats(const std::deque<R>& records, std::string_view list) {
  std::vector<uint32_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::forward_as_tuple(KeyOf(records[a]), a) < std::forward_as_tuple(KeyOf(records[b]), b);
  });
  // Within a run of equal keys the first is in its place and the second
  // repeats it; the earliest such second is the one to name.
  std::optional<std::pair<uint32_t, uint32_t>> first;
  for (size_t i = 1; i < order.size(); ++i) {
    if (KeyOf(records[order[i - 1]]) != KeyOf(records[order[i]])) continue;
    if (!first || order[i] < first->second) first = {order[i - 1], order[i]};
    while (i + 1 < order.size() && KeyOf(records[order[i]]) == KeyOf(records[order[i + 1]])) ++i;
  }
  if (first)
    throw Error(fmt::format("{}[{}] repeats {}[{}]: {} is there twice", list, first->second, list,
                            first->first, Describe(records[first->second])));
}

}  // namespace

SnapshotWriter::SnapshotWriter(std::string path)
    : path_(std::move(path)), temporary_(fmt::format("{}.{}.tmp", path_, getpid())) {
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw Error(fmt::format("catalog snapshot {}: {}", temporary_, std::strerror(errno)));
  buffer_.reserve(kWriteChunk + kWriteChunk / 4);
}

SnapshotWriter::~SnapshotWriter() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
}

void SnapshotWriter::flush() {
  size_t written = 0;
  while (written < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw Error(fmt::format("catalog snapshot {}: {}", temporary_, std::strerror(errno)));
    written += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void SnapshotWriter::Records(DBSourceType kind, std::span<const Table* const> tables,
                             std::span<const Column* const> columns,
                             std::span<const KeyColumnUsage* const> keyColumns) {
  try {
    fmt::format_to(std::back_inserter(buffer_), "{{\n \"format\": \"{}\",\n \"version\": {},\n",
                   kFormat, kVersion);
    buffer_ += " \"source\": ";
    AppendName(buffer_, ToString(kind));
    auto list = [&](std::string_view key, auto records) {
      buffer_ += ",\n";
      AppendList(buffer_, " ", key, records.size(), [&](size_t i) {
        AppendRecord(buffer_, *records[i], key, i);
        if (buffer_.size() >= kWriteChunk) flush();
      });
    };
    list(kLists[0], tables);
    list(kLists[1], columns);
    list(kLists[2], keyColumns);
  } catch (const Error& error) {
    throw Error::Wrap(fmt::format("catalog snapshot {}", path_), error);
  }
}

void SnapshotWriter::Finish(const std::optional<DatabaseListing>& databases,
                            const std::map<std::string, std::string>& facts) {
  try {
    if (databases) {
      buffer_ += ",\n \"databases\": {\n";
      AppendNames(buffer_, "listed", databases->listed);
      buffer_ += ",\n";
      AppendNames(buffer_, "read", databases->read);
      buffer_ += "\n }";
    }
    buffer_ += ",\n \"facts\": ";
    if (facts.empty()) buffer_ += "{}";
    bool first = true;
    for (const auto& [key, value] : facts) {
      buffer_ += first ? "{\n  " : ",\n  ";
      first = false;
      if (!AppendText(buffer_, key)) throw Error("a fact's name is not UTF-8 text");
      buffer_ += ": ";
      if (!AppendText(buffer_, value))
        throw Error(fmt::format("facts.{} is not UTF-8 text", key));
    }
    if (!facts.empty()) buffer_ += "\n }";
    buffer_ += "\n}\n";
  } catch (const Error& error) {
    throw Error::Wrap(fmt::format("catalog snapshot {}", path_), error);
  }
  flush();
  // Whole on disk before it replaces an earlier snapshot.
  int fd = std::exchange(fd_, -1);
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary_.c_str());
    throw Error(fmt::format("catalog snapshot {}: {}", path_, std::strerror(error)));
  }
}

CatalogSnapshot ReadCatalogSnapshot(const std::string& path, DBSourceType expected) {
  try {
    std::ifstream in;
    // The parser takes a byte at a time from the stream's buffer.
    std::vector<char> buffer(1 << 16);
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in) throw Error(std::strerror(errno));
    CatalogSnapshot snapshot;
    SnapshotReader reader(expected, in, snapshot);
    json::sax_parse(in, &reader);
    reader.Finish();
    RefuseRepeats(snapshot.tables, kLists[0]);
    RefuseRepeats(snapshot.columns, kLists[1]);
    RefuseRepeats(snapshot.keyColumns, kLists[2]);
    return snapshot;
  } catch (const std::exception& cause) {
    throw Error(fmt::format("catalog snapshot {}: {}", path, cause.what()));
  }
}

}  // namespace cddl
