/*
 * Runs queued steps on a bounded set of connections, one worker thread per connection, and reports
 * the failure of the lowest-numbered step that failed. Lend and Add come before Run; Keep
 * afterwards takes over a connection that is still usable. Step states, the limit and the slots'
 * progress are shared under `mutex_`, with `changed_` waking the waiters. Opening connections has
 * its own mutex, so a slow connect does not hold up the scheduling.
 */
#include "source/catalog_read.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <thread>

#include "common/status_line.h"

namespace cddl {

// At least one connection, as with none Run would start no worker and return with its steps
// undone.
CatalogRead::CatalogRead(Opener open, size_t maxConnections)
    : open_(std::move(open)), maxConnections_(std::max<size_t>(1, maxConnections)) {}

CatalogRead::~CatalogRead() {
  for (Slot& slot : slots_) reconnect(slot, nullptr);
}

// A connection beyond the maximum is not kept: it closes with the parameter.
void CatalogRead::Lend(std::string database, std::unique_ptr<db::Connection> connection) {
  if (!connection || slots_.size() >= maxConnections_) return;
  Slot& slot = slots_.emplace_back();
  slot.connection = std::move(connection);
  slot.database = std::move(database);
}

// The number returned is what a later step passes as `after`, so a step's predecessor has a lower
// number than its own. Numbers are appended in rising order, which the binary search in pick
// needs.
size_t CatalogRead::Add(std::string database, std::string label, Work work,
                        std::optional<size_t> after) {
  steps_.push_back(Step{.database = std::move(database),
                        .label = std::move(label),
                        .work = std::move(work),
                        .after = after,
                        .state = State::Pending});
  byDatabase_[steps_.back().database].push_back(steps_.size() - 1);
  return steps_.size() - 1;
}

void CatalogRead::Run() {
  if (steps_.empty()) return;
  limit_ = steps_.size();
  firstPending_ = 0;
  const size_t lent = slots_.size();
  // With a maximum of 4, one lent connection and 3 steps, this gives 3 slots. Lent slots are kept
  // even when there are fewer steps. The resize must precede the threads, which hold references to
  // the slots.
  slots_.resize(std::max(slots_.size(), std::min(maxConnections_, steps_.size())));
  workersLeft_ = slots_.size();

  StatusLine line(std::cerr, StatusLine::Wanted());
  auto start = std::chrono::steady_clock::now();
  {
    // Leaving this scope joins the workers, which is why `failure_` can be read below without the
    // lock.
    std::vector<std::jthread> workers;
    workers.reserve(slots_.size());
    for (Slot& slot : slots_) workers.emplace_back([this, &slot] { work(slot); });

    std::unique_lock lock(mutex_);
    while (workersLeft_ > 0) {
      if (!line.Enabled()) {
        changed_.wait(lock);
        continue;
      }
      std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      std::string text = status(elapsed.count());
      // Drawn outside the lock: a slow terminal holds no step back.
      lock.unlock();
      line.Show(text);
      lock.lock();
      changed_.wait_for(lock, std::chrono::milliseconds(250));
    }
  }
  line.Clear();
  {
    std::lock_guard turn(openMutex_);
    VLOG(1) << fmt::format("the catalog read ran {} statements on {} connections ({} opened for it)",
                           steps_.size(), lent + opened_, opened_);
  }
  if (failure_) std::rethrow_exception(failure_);
}

// Falls back to the first live connection to another database, and to null when none is left.
std::unique_ptr<db::Connection> CatalogRead::Keep(const std::string& database) {
  Slot* other = nullptr;
  for (Slot& slot : slots_) {
    if (!slot.connection || slot.connection->Interrupted()) continue;
    if (slot.database == database) return std::move(slot.connection);
    if (other == nullptr) other = &slot;
  }
  return other != nullptr ? std::move(other->connection) : nullptr;
}

void CatalogRead::work(Slot& slot) {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<size_t> next = pick(slot);
    if (!next) {
      // Otherwise the remaining steps wait for one that is running elsewhere, and its finish sends
      // the wake-up.
      if (firstPending_ >= limit_) break;  // nothing left that may run
      changed_.wait(lock);
      continue;
    }
    Step& step = steps_[*next];
    step.state = State::Running;
    slot.step = *next;
    lock.unlock();

    State outcome = State::Done;
    std::exception_ptr failure;
    try {
      if (!slot.connection || slot.connection->Interrupted() || slot.database != step.database)
        reconnect(slot, &step.database);
      // The limit is checked and `busy` set under one lock, so a failing earlier step either finds
      // this connection to interrupt or has already lowered the limit seen here.
      lock.lock();
      // An earlier step may have failed while this one connected.
      bool stopped = *next >= limit_;
      if (!stopped) {
        slot.busy = slot.connection.get();
        slot.rowsBefore = slot.busy->RowsRead();
      }
      lock.unlock();
      if (stopped) outcome = State::Stopped;
      else step.work(*slot.connection);
    } catch (...) {
      outcome = State::Failed;
      failure = std::current_exception();
    }

    lock.lock();
    slot.busy = nullptr;
    slot.step.reset();
    finish(*next, outcome, failure);
  }
  --workersLeft_;
  changed_.notify_all();
}

// A step whose predecessor failed never becomes ready, but it also lies beyond the lowered limit,
// so no worker waits for it.
bool CatalogRead::ready(size_t step) const {
  const Step& s = steps_[step];
  return s.state == State::Pending && (!s.after || steps_[*s.after].state == State::Done);
}

std::optional<size_t> CatalogRead::pick(const Slot& slot) {
  while (firstPending_ < steps_.size() && steps_[firstPending_].state != State::Pending)
    ++firstPending_;
  // A ready step on the slot's own database spares a new connection. The
  // search starts at the first pending step: a source with thousands of
  // steps on one database would otherwise pass over all those done.
  if (slot.connection && !slot.connection->Interrupted()) {
    // If this database has steps 0, 3, 5 and 9 and the first pending step is 4, the search starts
    // at 5.
    auto own = byDatabase_.find(slot.database);
    if (own != byDatabase_.end())
      for (auto i = std::lower_bound(own->second.begin(), own->second.end(), firstPending_);
           i != own->second.end() && *i < limit_; ++i)
        if (ready(*i)) return *i;
  }
  // Pending steps that are not ready wait for a running one, so this scan
  // passes over a few at most.
  for (size_t i = firstPending_; i < limit_; ++i)
    if (ready(i)) return i;
  return std::nullopt;
}

// Lower-numbered steps go on after a failure, since one of them may fail too and take precedence.
// If step 6 fails, the limit becomes 6 and running later steps are interrupted; if step 2 then
// fails, its error replaces that of step 6. The errors of interrupted steps lie beyond the limit
// and are ignored, so the order of failures in time does not decide the report.
void CatalogRead::finish(size_t step, State state, std::exception_ptr failure) {
  steps_[step].state = state;
  ++done_;
  if (state == State::Failed && step < limit_) {
    limit_ = step;
    failure_ = std::move(failure);
    for (Slot& slot : slots_)
      if (slot.step && *slot.step > step && slot.busy != nullptr) slot.busy->Interrupt();
  }
  changed_.notify_all();
}

// Called with `mutex_` held. The count at a step's start is subtracted because a connection serves
// several steps: 1500 rows now and 1200 at the start show as 300.
std::string CatalogRead::status(double seconds) const {
  std::string text = fmt::format("reading the catalog, {:.0f} s: {} of {} statements done",
                                 seconds, std::min(done_, steps_.size()), steps_.size());
  for (const Slot& slot : slots_) {
    if (!slot.step || slot.busy == nullptr) continue;
    fmt::format_to(std::back_inserter(text), "; {} {} rows", steps_[*slot.step].label,
                   slot.busy->RowsRead() - slot.rowsBefore);
  }
  return text;
}

// The old connection closes before the new one opens, so a slot never holds two. If opening
// throws, the slot is left with no connection and no database name, and its next step connects
// afresh.
void CatalogRead::reconnect(Slot& slot, const std::string* database) {
  std::lock_guard turn(openMutex_);
  slot.connection.reset();
  slot.database.clear();
  if (database == nullptr) return;
  slot.connection = open_(*database);
  ++opened_;
  slot.database = *database;
}

}  // namespace cddl
