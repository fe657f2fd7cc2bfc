// An in-test database connection that answers statements from a script:
// each statement text (as the layer hands it to the client, "?" marks
// included) maps to a result or a failure. It records every statement with
// its bound values, so tests can check what a source sends. A Board lets
// statements on several connections wait for each other, so that a test
// of a parallel read picks the interleaving it checks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board.h"
#include "common/error.h"
#include "db/connection.h"

namespace cddl::testing {

using Cell = std::optional<std::string>;

using support::Board;

struct ScriptedResult {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  // A failure of the statement itself, before any row (kind Statement).
  std::optional<std::string> error;
  // A failure after this many rows, as when the connection breaks (kind
  // Wire).
  std::optional<size_t> failAfter;
};

class ScriptedConnection : public db::Connection {
 public:
  struct Call {
    std::string sql;
    std::vector<db::Param> args;
  };

  std::map<std::string, ScriptedResult, std::less<>> answers;
  std::vector<Call> calls;
  // Called on the statement's thread before it is answered: a test holds
  // a statement back here, or lets it hang until it is interrupted.
  std::function<void(ScriptedConnection& self, std::string_view sql)> beforeAnswer;
  // Called by Interrupt, from the interrupting thread.
  std::function<void()> onInterrupt;

  std::string QuoteIdentifier(std::string_view name) const override {
    std::string out = "`";
    for (char c : name) {
      if (c == '`') out += '`';
      out += c;
    }
    return out + "`";
  }

 protected:
  std::unique_ptr<db::Rows> execute(std::string_view sql,
                                    std::span<const db::Param> args) override {
    calls.push_back(Call{std::string(sql), {args.begin(), args.end()}});
    if (beforeAnswer) beforeAnswer(*this, sql);
    if (Interrupted()) throw Error(ErrorKind::Wire, "Lost connection to server during query");
    auto it = answers.find(sql);
    if (it == answers.end()) throw Error("unexpected statement: " + std::string(sql));
    if (it->second.error) throw Error(ErrorKind::Statement, *it->second.error);
    return std::make_unique<ScriptedRows>(it->second);
  }

  void interruptWire() override {
    if (onInterrupt) onInterrupt();
  }

 private:
  class ScriptedRows : public db::Rows {
   public:
    explicit ScriptedRows(const ScriptedResult& result) : result_(result) {
      columns_ = result.columns;
    }
    bool Next() override {
      size_t next = started_ ? at_ + 1 : 0;
      if (result_.failAfter && next >= *result_.failAfter)
        throw Error(ErrorKind::Wire, "Lost connection to server during query");
      if (next >= result_.rows.size()) return false;
      at_ = next;
      started_ = true;
      return true;
    }
    std::optional<std::string_view> value(size_t i) const override {
      const Cell& cell = result_.rows[at_].at(i);
      if (!cell) return std::nullopt;
      return std::string_view(*cell);
    }

   private:
    const ScriptedResult& result_;
    size_t at_ = 0;
    bool started_ = false;
  };
};

}  // namespace cddl::testing
