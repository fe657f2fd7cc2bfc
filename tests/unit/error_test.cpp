// The error type: its kind travels with it through wrapping and recounting.
#include "common/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace cddl {
namespace {

TEST(Error, KindTravelsWithTheFailure) {
  Error plain("no kind given");
  EXPECT_EQ(plain.Kind(), ErrorKind::Unclassified);

  Error cause(ErrorKind::Wire, "read: the server closed the connection");
  Error wrapped = Error::Wrap("Failed to get rows from information_schema.tables.", cause);
  EXPECT_STREQ(wrapped.what(),
               "Failed to get rows from information_schema.tables.: read: the server closed "
               "the connection");
  EXPECT_EQ(wrapped.Kind(), ErrorKind::Wire);
  EXPECT_EQ(wrapped.Trace(), cause.Trace());
  EXPECT_EQ(Error::Wrap("step", std::runtime_error("x")).Kind(), ErrorKind::Unclassified);

  Error recounted = cause.As(ErrorKind::Statement);
  EXPECT_EQ(recounted.Kind(), ErrorKind::Statement);
  EXPECT_STREQ(recounted.what(), cause.what());
  EXPECT_EQ(recounted.Trace(), cause.Trace());
  EXPECT_FALSE(cause.Trace().empty());
}

[[gnu::noinline]] Error RaisedInATestFunction() { return Error(ErrorKind::Connect, "refused"); }

// The failure report's trace names the program's functions and source
// lines, and no frame that names nothing.
TEST(Error, TheTraceNamesFunctionsAndSourceLines) {
  std::string trace = RaisedInATestFunction().Trace();
  EXPECT_THAT(trace, ::testing::StartsWith("#0 0x"));
  EXPECT_THAT(trace, ::testing::ContainsRegex(
                         "#[0-9]+ 0x[0-9a-f]+ [^\n]*RaisedInATestFunction[^\n]*\n\t[^\n]*"
                         "tests/unit/error_test.cpp:[0-9]+\n"));
  EXPECT_THAT(trace, ::testing::Not(::testing::HasSubstr("??"))) << trace;
}

TEST(Error, CountedAsRecountsErrorsOnly) {
  EXPECT_EQ(CountedAs(ErrorKind::Connect, [] { return 7; }), 7);
  try {
    CountedAs(ErrorKind::Connect, [] { throw Error(ErrorKind::Wire, "handshake cut"); });
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Connect);
    EXPECT_STREQ(error.what(), "handshake cut");
  }
  // Anything else is no failure the step can vouch for: it passes as it is.
  EXPECT_THROW(CountedAs(ErrorKind::Connect, [] { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace cddl
