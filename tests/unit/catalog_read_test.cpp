// CatalogRead: steps on up to three connections at once (or as many as the
// source says), with the records and the failure a sequential read would
// give. In-test connections and steps that wait for each other on a shared
// board make every interleaving here the one the test asks for.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "common/error.h"
#include "scripted_connection.h"
#include "source/catalog_read.h"

namespace cddl {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using testing::Board;

// A connection that runs no statements; steps use it as a token and ask
// it whether they have been interrupted.
class TestConnection : public db::Connection {
 public:
  TestConnection(Board& board, std::string database, int number)
      : board_(board), database_(std::move(database)), number_(number) {}
  ~TestConnection() override { board_.Post("close " + database_); }
  std::string QuoteIdentifier(std::string_view name) const override { return std::string(name); }
  const std::string& database() const { return database_; }
  int number() const { return number_; }

 protected:
  std::unique_ptr<db::Rows> execute(std::string_view, std::span<const db::Param>) override {
    throw Error("no statements here");
  }
  void interruptWire() override { board_.Poke(); }

 private:
  Board& board_;
  std::string database_;
  int number_;
};

// The seam: counts connections open at once and calls that overlap.
struct Server {
  Board board;
  std::set<std::string> refuse;
  std::atomic<int> open{0}, mostOpen{0}, opening{0}, mostOpening{0}, opened{0};

  CatalogRead::Opener Opener() {
    return [this](const std::string& database) -> std::unique_ptr<db::Connection> {
      int now = ++opening;
      mostOpening = std::max(mostOpening.load(), now);
      board.Post("open " + database);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // room for an overlap
      --opening;
      if (refuse.contains(database)) throw Error("cannot connect to " + database);
      int count = ++open;
      mostOpen = std::max(mostOpen.load(), count);
      return std::make_unique<Counted>(*this, database, ++opened);
    };
  }

  class Counted : public TestConnection {
   public:
    Counted(Server& server, std::string database, int number)
        : TestConnection(server.board, std::move(database), number), server_(server) {}
    ~Counted() override { --server_.open; }

   private:
    Server& server_;
  };
};

std::string RunRead(CatalogRead& read) {
  try {
    read.Run();
  } catch (const Error& error) {
    return error.what();
  }
  return "";
}

// Three steps that each wait until all three have started prove that they
// run at once; their records still come out in step order.
TEST(CatalogRead, ThreeStepsRunAtOnceAndKeepTheirOrder) {
  Server server;
  CatalogRead read(server.Opener());
  std::vector<std::deque<int>> records(3);
  for (int step = 0; step < 3; ++step)
    read.Add("", fmt::format("step {}", step), [&, step](db::Connection&) {
      server.board.Post(fmt::format("started {}", step));
      for (int other = 0; other < 3; ++other) server.board.Await(fmt::format("started {}", other));
      for (int i = 0; i < 1000; ++i) records[step].push_back(step * 1000 + i);
    });
  EXPECT_EQ(RunRead(read), "");
  EXPECT_EQ(server.mostOpen, 3);
  EXPECT_EQ(server.mostOpening, 1);  // the seam takes one call at a time
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(records[step].size(), 1000u);
    EXPECT_EQ(records[step].front(), step * 1000);
    EXPECT_EQ(records[step].back(), step * 1000 + 999);
  }
}

// Never more than three connections, however many databases; a database's
// later steps wait for its first and see what it read.
TEST(CatalogRead, AtMostThreeConnectionsAndStepsAfterTheirFirst) {
  Server server;
  CatalogRead read(server.Opener());
  constexpr int kDatabases = 12;
  std::vector<std::vector<std::string>> names(kDatabases);
  std::vector<std::vector<std::string>> seen(kDatabases * 2);
  std::atomic<int> running{0}, mostRunning{0};
  auto busy = [&] {
    int now = ++running;
    mostRunning = std::max(mostRunning.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --running;
  };
  for (int d = 0; d < kDatabases; ++d) {
    std::string database = fmt::format("db{}", d);
    size_t first = read.Add(database, database + " tables", [&, d](db::Connection& connection) {
      EXPECT_EQ(static_cast<TestConnection&>(connection).database(), fmt::format("db{}", d));
      busy();
      names[d] = {"a", "b"};
    });
    for (int k = 0; k < 2; ++k)
      read.Add(database, database + " more", [&, d, k](db::Connection& connection) {
        EXPECT_EQ(static_cast<TestConnection&>(connection).database(), fmt::format("db{}", d));
        busy();
        seen[d * 2 + k] = names[d];
      }, first);
  }
  EXPECT_EQ(RunRead(read), "");
  EXPECT_LE(server.mostOpen, 3);
  EXPECT_LE(mostRunning, 3);
  for (const auto& list : seen) EXPECT_THAT(list, ElementsAre("a", "b"));
  // A connection moves to another database only when its own has nothing
  // ready: each database is opened at most twice (its tables, and a
  // helper for the two statements after them).
  for (int d = 0; d < kDatabases; ++d)
    EXPECT_LE(server.board.Count(fmt::format("open db{}", d)), 2u) << d;
  EXPECT_LE(server.opened, 2 * kDatabases);
}

// A source may set another limit: as many connections at once as it says,
// the lent one among them, and never more.
TEST(CatalogRead, TheLimitTheSourceSets) {
  for (size_t limit : {1u, 5u}) {
    Server server;
    CatalogRead read(server.Opener(), limit);
    read.Lend("", std::make_unique<TestConnection>(server.board, "", 0));
    constexpr int kSteps = 12;
    std::atomic<int> running{0}, mostRunning{0};
    std::vector<int> order;
    std::mutex orderMutex;
    for (int step = 0; step < kSteps; ++step)
      read.Add("", fmt::format("step {}", step), [&, step](db::Connection&) {
        int now = ++running;
        mostRunning = std::max(mostRunning.load(), now);
        server.board.Post(fmt::format("started {}", step));
        // The first `limit` steps wait for each other: they run at once.
        if (step < static_cast<int>(limit))
          for (int other = 0; other < static_cast<int>(limit); ++other)
            server.board.Await(fmt::format("started {}", other));
        {
          std::lock_guard lock(orderMutex);
          order.push_back(step);
        }
        --running;
      });
    EXPECT_EQ(RunRead(read), "") << limit;
    EXPECT_EQ(mostRunning, static_cast<int>(limit)) << limit;
    EXPECT_EQ(server.opened, static_cast<int>(limit) - 1) << limit;
    EXPECT_EQ(order.size(), static_cast<size_t>(kSteps)) << limit;
  }
}

// When steps fail, the earliest failure is the one thrown, whatever the
// order in which they failed; later steps that run are interrupted and
// their failure is dropped; steps after the failure do not start.
TEST(CatalogRead, TheEarliestFailureWins) {
  struct Case {
    const char* name;
    // Per step (in order): what it does.
    std::vector<std::function<void(Board&, db::Connection&)>> steps;
    std::string error;
    std::vector<std::string> mustNotStart;
  };
  auto fail = [](std::string text) {
    return [text](Board& board, db::Connection&) {
      board.Post("started " + text);
      throw Error(text);
    };
  };
  auto succeed = [](std::string text) {
    return [text](Board& board, db::Connection&) { board.Post("started " + text); };
  };
  // Fails only after `event`, so that a later step has failed first.
  auto failAfter = [](std::string text, std::string event) {
    return [text, event](Board& board, db::Connection&) {
      board.Post("started " + text);
      board.Await(event);
      throw Error(text);
    };
  };
  // Runs until interrupted.
  auto hang = [](std::string text) {
    return [text](Board& board, db::Connection& connection) {
      board.Post("started " + text);
      board.Await("never", &connection);
      board.Post("interrupted " + text);
      throw Error(text + " interrupted");
    };
  };
  const std::vector<Case> cases = {
      {"later fails first", {failAfter("first", "started second"), fail("second"), succeed("third")},
       "first", {}},
      {"a failure interrupts a later step",
       {failAfter("first", "started third"), succeed("second"), hang("third")}, "first", {}},
      {"the step before a failure still decides",
       {succeed("first"), failAfter("second", "started third"), fail("third")}, "second", {}},
      {"steps after a failure do not start",
       {fail("first"), hang("second"), hang("third"), succeed("fourth"), succeed("fifth")},
       "first", {"started fourth", "started fifth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server server;
    {
      CatalogRead read(server.Opener());
      for (size_t i = 0; i < c.steps.size(); ++i)
        read.Add("", fmt::format("step {}", i), [&server, &c, i](db::Connection& connection) {
          c.steps[i](server.board, connection);
        });
      EXPECT_EQ(RunRead(read), c.error);
    }
    std::vector<std::string> events = server.board.Events();
    for (const std::string& event : c.mustNotStart)
      EXPECT_THAT(events, Not(Contains(event)));
    EXPECT_EQ(server.open, 0) << "the read closed its connections when it ended";
  }
}

// A step that is under way when the earliest failure comes is stopped
// before it runs: with the second step failing while the third connects,
// the third never runs.
TEST(CatalogRead, ConnectingFailsAsTheStep) {
  Server server;
  server.refuse = {"crm"};
  CatalogRead read(server.Opener());
  std::vector<std::string> ran;
  std::mutex ranMutex;
  for (std::string database : {"shop", "crm", "hr"})
    read.Add(database, database, [&, database](db::Connection&) {
      std::lock_guard lock(ranMutex);
      ran.push_back(database);
    });
  EXPECT_EQ(RunRead(read), "cannot connect to crm");
  EXPECT_THAT(ran, Not(Contains("crm")));
}

// A lent connection serves the first step on its database, and Keep gives
// back a usable connection to the database asked for.
TEST(CatalogRead, LendAndKeep) {
  Server server;
  CatalogRead read(server.Opener());
  read.Lend("", std::make_unique<TestConnection>(server.board, "", 0));
  std::atomic<int> onLent{0};
  read.Add("", "only", [&](db::Connection& connection) {
    if (static_cast<TestConnection&>(connection).number() == 0) ++onLent;
  });
  EXPECT_EQ(RunRead(read), "");
  EXPECT_EQ(onLent, 1);
  EXPECT_EQ(server.opened, 0);
  std::unique_ptr<db::Connection> kept = read.Keep("");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(static_cast<TestConnection&>(*kept).number(), 0);
  EXPECT_EQ(read.Keep(""), nullptr);
  EXPECT_EQ(read.Keep("elsewhere"), nullptr);
}

// Asked for a database no connection is on, Keep gives one on another.
TEST(CatalogRead, KeepFallsBackToAnotherDatabase) {
  Server server;
  CatalogRead read(server.Opener());
  read.Add("a", "a", [](db::Connection&) {});
  read.Add("b", "b", [&](db::Connection&) { server.board.Await("started c"); });
  read.Add("c", "c", [&](db::Connection&) { server.board.Post("started c"); });
  EXPECT_EQ(RunRead(read), "");
  std::unique_ptr<db::Connection> b = read.Keep("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<TestConnection&>(*b).database(), "b");
  std::unique_ptr<db::Connection> other = read.Keep("b");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(static_cast<TestConnection&>(*other).database(), "b");
}

// An interrupted connection is of no further use: Keep passes it over.
TEST(CatalogRead, InterruptedConnectionsAreNotKept) {
  Server server;
  CatalogRead read(server.Opener());
  std::atomic<int> failedOn{-1}, hungOn{-1};
  read.Add("", "fails", [&](db::Connection& connection) {
    failedOn = static_cast<TestConnection&>(connection).number();
    server.board.Await("started hangs");
    throw Error("boom");
  });
  read.Add("", "hangs", [&](db::Connection& connection) {
    hungOn = static_cast<TestConnection&>(connection).number();
    server.board.Post("started hangs");
    server.board.Await("never", &connection);
    throw Error("interrupted");
  });
  EXPECT_EQ(RunRead(read), "boom");
  std::unique_ptr<db::Connection> kept = read.Keep("");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Interrupted() == false);
  EXPECT_EQ(static_cast<TestConnection&>(*kept).number(), failedOn.load());
  EXPECT_EQ(read.Keep(""), nullptr) << "the connection of step " << hungOn.load() << " was interrupted";
}

TEST(CatalogRead, NoStepsIsNothingToDo) {
  Server server;
  CatalogRead read(server.Opener());
  EXPECT_EQ(RunRead(read), "");
  EXPECT_EQ(server.opened, 0);
}

}  // namespace
}  // namespace cddl
