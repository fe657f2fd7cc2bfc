// Reading a catalog over several connections at once, with the outcome of
// reading it statement after statement over one.
//
// A read is a list of steps, numbered in the order a sequential read takes
// them. A step runs its statements on a connection to its database and
// appends to records of its own; the caller joins them in step order
// afterwards, so that the records come out as a sequential read gives
// them. At most the read's limit of connections (kMaxConnections unless
// the source sets another) are open at once, each running one step at a
// time; a step may wait for an earlier one whose rows it needs. A
// connection stays with its database while that has steps ready, and is
// replaced only to move to another.
//
// Failures come out as a sequential read meets them: Run throws the failure
// of the earliest failed step. A failure stops every later step (one that
// runs is interrupted, and what it throws then is dropped, unreported) and
// lets the earlier ones finish, since one of them may fail too.
//
// Connections come from the source's seam (openConnection) and are closed
// by the read; it calls the seam, and closes connections, one at a time,
// so in-test connections need no locks of their own for that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

namespace cddl {

class CatalogRead {
 public:
  // The pool limit of the kinds that read a few large statements.
  static constexpr size_t kMaxConnections = 3;

  // Opens a connection to a database (empty: the server's default);
  // throws Error when it cannot.
  using Opener = std::function<std::unique_ptr<db::Connection>(const std::string& database)>;
  // A step's statements; throws Error to fail the step.
  using Work = std::function<void(db::Connection& connection)>;

  // At most `maxConnections` connections (at least one) at once.
  explicit CatalogRead(Opener open, size_t maxConnections = kMaxConnections);
  // Closes the connections still open.
  ~CatalogRead();
  CatalogRead(const CatalogRead&) = delete;
  CatalogRead& operator=(const CatalogRead&) = delete;

  // An open connection to `database` for the read to use first, counted
  // among the limit.
  void Lend(std::string database, std::unique_ptr<db::Connection> connection);

  // Adds a step on `database`, named `label` on the status line, to run
  // once step `after` has succeeded. Gives the step's number.
  size_t Add(std::string database, std::string label, Work work,
             std::optional<size_t> after = std::nullopt);

  // Runs the steps; throws the failure of the earliest failed step. When
  // standard error is a terminal, a status line there shows the steps
  // done of all, the running ones with their rows so far, and the seconds
  // since the start. Logs at -v 1 how many connections the read used.
  void Run();

  // After Run: a connection still open and usable, to `database` when
  // there is one (a connection leaves its database when an earlier one
  // still has steps), else to another database; null when none is left.
  // The read keeps the others and closes them when it ends.
  std::unique_ptr<db::Connection> Keep(const std::string& database);

 private:
  enum class State { Pending, Running, Done, Failed, Stopped };

  struct Step {
    std::string database;
    std::string label;
    Work work;
    std::optional<size_t> after;
    State state = State::Pending;
  };

  // One connection and the thread that runs steps on it.
  struct Slot {
    std::unique_ptr<db::Connection> connection;
    std::string database;
    // While a step runs: the step and its connection, for the status line
    // and for interrupting it. Guarded by mutex_.
    std::optional<size_t> step;
    db::Connection* busy = nullptr;
    uint64_t rowsBefore = 0;
  };

  void work(Slot& slot);
  // The step `slot` should run next: a ready step on its own database
  // first, else the first ready step. Called with mutex_ held.
  std::optional<size_t> pick(const Slot& slot);
  bool ready(size_t step) const;
  // Records the end of a step; on a failure that counts, interrupts the
  // later steps that run. Called with mutex_ held.
  void finish(size_t step, State state, std::exception_ptr failure);
  std::string status(double seconds) const;
  // Replaces the connection of `slot` (nullptr: closes it), one call of
  // the seam at a time.
  void reconnect(Slot& slot, const std::string* database);

  Opener open_;
  size_t maxConnections_;
  std::vector<Step> steps_;
  // The steps of each database, in order.
  std::unordered_map<std::string, std::vector<size_t>> byDatabase_;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Steps from here on do not run: the number of the earliest failed step.
  size_t limit_ = 0;
  std::exception_ptr failure_;
  // Every step before this one has left Pending.
  size_t firstPending_ = 0;
  size_t workersLeft_ = 0;
  size_t done_ = 0;

  // The seam and closing take turns.
  std::mutex openMutex_;
  // Connections the read opened; guarded by openMutex_.
  size_t opened_ = 0;
};

}  // namespace cddl
