/*
 * Checks that equal texts share one stored copy, seen by comparing data() pointers as well as
 * contents, while a holder can still change without touching another. Column fields serve as
 * holders beside plain SharedText values. The last test fills the same names from several threads
 * and compares pointers only once they are joined.
 */
#include "common/shared_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/column.h"

namespace cddl {
namespace {

TEST(SharedTextTest, HoldersKeepTheirOwnValues) {
  Column a, b;
  a.TABLE_NAME = "orders_1";
  b.TABLE_NAME = std::string("orders_1");
  EXPECT_EQ(a.TABLE_NAME, b.TABLE_NAME);
  EXPECT_EQ(a.TABLE_NAME.data(), b.TABLE_NAME.data());  // one kept copy

  // Renaming one record in place leaves the other as it was.
  a.TABLE_NAME = "orders";
  EXPECT_EQ(a.TABLE_NAME, "orders");
  EXPECT_EQ(b.TABLE_NAME, "orders_1");
  EXPECT_NE(a.TABLE_NAME, b.TABLE_NAME);
}

TEST(SharedTextTest, ComparesAndPrintsAsItsText) {
  SharedText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, SharedText(""));
  EXPECT_EQ(empty, "");

  EXPECT_LT(SharedText("abc"), SharedText("abd"));
  EXPECT_LT(SharedText("ab"), "abc");
  EXPECT_EQ(SharedText("x") + ".y", "x.y");
  EXPECT_EQ(std::string("x.") + SharedText("y"), "x.y");
  EXPECT_EQ(fmt::format("[{:>4}]", SharedText("ab")), "[  ab]");
  // The SharedText is a temporary, gone before the next line, so the reference must not depend on
  // its life.
  const std::string& text = SharedText("kept");
  EXPECT_EQ(text, "kept");
}

TEST(SharedTextTest, ThreadsAssigningAtOnceAgree) {
  constexpr int kThreads = 3, kNames = 2000;
  // Sized before the threads start: each writes its own inner vector, nothing is moved, and no
  // lock is needed.
  std::vector<std::vector<SharedText>> names(kThreads, std::vector<SharedText>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&names, t] {
      for (int i = 0; i < kNames; ++i) names[t][i] = fmt::format("table_{}", i);
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kNames; ++i) {
    EXPECT_EQ(names[0][i], fmt::format("table_{}", i));
    EXPECT_EQ(names[0][i].data(), names[1][i].data());
    EXPECT_EQ(names[0][i].data(), names[2][i].data());
  }
}

}  // namespace
}  // namespace cddl
