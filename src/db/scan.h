// Reading result rows into catalog records by column name: a result column
// matches a field by its catalog column name or its field name, without
// regard to case. Unknown columns are ignored; fields no column names, and
// NULLs, keep their zero values (COLUMN_DEFAULT stays absent on NULL).
// Numbers and times that do not read keep their zero values too.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "db/connection.h"
#include "model/fields.h"

namespace cddl {

namespace detail {

void SetText(std::string& field, std::string_view value);
void SetUnsigned(uint64_t& field, std::string_view value);
void SetBool(bool& field, std::string_view value);
// DATE and DATETIME texts are points in time in the local zone.
void SetTime(Time& field, std::string_view value);

template <class R>
std::vector<const Field<R>*> MatchColumns(const db::Rows& rows) {
  std::vector<const Field<R>*> fields(rows.Columns().size(), nullptr);
  for (size_t i = 0; i < fields.size(); ++i)
    for (const Field<R>& field : R::Fields())
      if (EqualIgnoringCase(rows.Columns()[i], field.catalogName) ||
          EqualIgnoringCase(rows.Columns()[i], field.fieldName)) {
        fields[i] = &field;
        break;
      }
  return fields;
}

template <class R>
void FillRecord(const db::Rows& rows, std::span<const Field<R>* const> fields,
                R& record) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == nullptr) continue;
    std::optional<std::string_view> value = rows.Get(i);
    if (!value) continue;
    std::visit(
        [&](auto member) {
          auto& field = record.*member;
          using T = std::remove_cvref_t<decltype(field)>;
          if constexpr (std::is_same_v<T, std::string>) SetText(field, *value);
          else if constexpr (std::is_same_v<T, SharedText>) field = *value;
          else if constexpr (std::is_same_v<T, uint64_t>) SetUnsigned(field, *value);
          else if constexpr (std::is_same_v<T, bool>) SetBool(field, *value);
          else if constexpr (std::is_same_v<T, Time>) SetTime(field, *value);
          else field.emplace(*value);
        },
        fields[i]->member);
  }
}

}  // namespace detail

// Appends one record per row of the result to `out`: the callback of a
// query.
template <class R>
class RecordFiller {
 public:
  explicit RecordFiller(std::deque<R>& out) : out_(out) {}
  void operator()(const db::Rows& rows) {
    if (!matched_) {
      fields_ = detail::MatchColumns<R>(rows);
      matched_ = true;
    }
    detail::FillRecord<R>(rows, fields_, out_.emplace_back());
  }

 private:
  std::deque<R>& out_;
  std::vector<const Field<R>*> fields_;
  bool matched_ = false;
};

// Runs the statement and appends one record per row to `out`.
template <class R>
void Scan(db::Connection& connection, const db::Select& select, std::deque<R>& out) {
  connection.Query(select, RecordFiller<R>(out));
}
template <class R>
void Scan(db::Connection& connection, std::string_view sql, std::deque<R>& out) {
  connection.Query(sql, {}, RecordFiller<R>(out));
}

}  // namespace cddl
