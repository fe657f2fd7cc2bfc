// A board the threads of a test post events on and wait for events on, so
// that a test of work on several connections picks the interleaving it
// checks. A wait that would last for good fails the test instead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace cddl::support {

// What the threads of a test tell each other, in the order it happened.
class Board {
 public:
  void Post(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  // Wakes the waiters, so that they look at their connection again.
  void Poke() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  // Waits until `event` has been posted (true), or until `connection` is
  // interrupted (false). A wait that would last for good fails the test.
  bool Await(const std::string& event, const db::Connection* connection = nullptr) {
    std::unique_lock lock(mutex_);
    bool settled = changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return Posted(event) || (connection != nullptr && connection->Interrupted());
    });
    if (!settled) ADD_FAILURE() << "waited in vain for " << event;
    return Posted(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t Count(std::string_view event) {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
  }

 private:
  bool Posted(const std::string& event) const {
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

}  // namespace cddl::support
