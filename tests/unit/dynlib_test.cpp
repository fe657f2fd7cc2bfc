/*
 * Checks how SharedLibrary opens the first loadable name from a list, finds symbols in it and
 * words its failures. The tests load real system libraries, so they depend on libm.so.6 and
 * libc.so.6 being installed. Failures are compared as texts: ErrorOf runs a call and returns the
 * message of the Error it throws, or "(no error)", so an unexpected success shows up as a
 * mismatch. The fixture adds a file that exists but cannot be loaded, which takes a different path
 * from a missing name.
 */
#include "db/dynlib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "error_of.h"

namespace cddl::db {
namespace {

namespace fs = std::filesystem;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using Cosine = double (*)(double);

// A file that is there but is no library: the loader refuses it.
class NotALibrary : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/cddl-dynlib.XXXXXX";
    // A fatal failure here leaves SetUp early, and gtest then skips the test body.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "libfake.so").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // test tries to load the file.
    std::ofstream(path_) << "not an ELF file, only text\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  // Kept as a member because the tests' name lists hold string_views into it.
  std::string path_;
};

TEST(SharedLibrary, OpensTheFirstNameTheLoaderFinds) {
  struct Case {
    std::vector<std::string_view> names;
    std::string opened;
  };
  for (const Case& c : std::vector<Case>{
           {{"libm.so.6"}, "libm.so.6"},
           {{"libnot-there.so", "libm.so.6"}, "libm.so.6"},
           {{"/nonexistent/dir/libm.so.6", "libnot-there.so.2", "libm.so.6"}, "libm.so.6"},
           // Both exist: the earlier name wins.
           {{"libm.so.6", "libc.so.6"}, "libm.so.6"},
           {{"libc.so.6", "libm.so.6"}, "libc.so.6"},
       }) {
    SCOPED_TRACE(c.opened);
    SharedLibrary library = SharedLibrary::OpenFirst("the maths library", c.names);
    EXPECT_EQ(library.Name(), c.opened);
  }
}

TEST(SharedLibrary, NoneFoundNamesWhatAndEveryNameTried) {
  const std::vector<std::string_view> names{"libnot-there.so", "libalso-missing.so.1"};
  std::string message =
      ErrorOf([&] { SharedLibrary::OpenFirst("the frobnicator client", names); });
  // The loader's message is the one for the last name tried.
  EXPECT_EQ(message,
            "the frobnicator client not found (tried libnot-there.so, libalso-missing.so.1: "
            "libalso-missing.so.1: cannot open shared object file: No such file or directory)");

  // Only the start and end are compared, which leaves the loader's own wording open.
  std::string one = ErrorOf([] {
    const std::vector<std::string_view> single{"libnot-there.so"};
    SharedLibrary::OpenFirst("GSSAPI", single);
  });
  EXPECT_THAT(one, StartsWith("GSSAPI not found (tried libnot-there.so: libnot-there.so: "));
  EXPECT_THAT(one, EndsWith(")"));

  std::string none = ErrorOf([] { SharedLibrary::OpenFirst("GSSAPI", {}); });
  EXPECT_THAT(none, StartsWith("GSSAPI not found (tried "));
  EXPECT_THAT(none, HasSubstr("no library name given"));
}

TEST_F(NotALibrary, IsPassedOverAndItsRefusalReported) {
  const std::vector<std::string_view> thenMaths{path_, "libm.so.6"};
  EXPECT_EQ(SharedLibrary::OpenFirst("the maths library", thenMaths).Name(), "libm.so.6");

  // The fake file comes last because the message quotes the loader on the last name only.
  const std::vector<std::string_view> alone{"libnot-there.so", path_};
  std::string message = ErrorOf([&] { SharedLibrary::OpenFirst("the fake client", alone); });
  // The path appears twice: it ends the list of names tried, then opens the loader's message.
  EXPECT_THAT(message, StartsWith("the fake client not found (tried libnot-there.so, " + path_ +
                                  ": " + path_ + ": "));
  // That wording belongs to a missing file, as with libnot-there.so; its absence shows the refusal
  // was for the content.
  EXPECT_THAT(message, Not(HasSubstr("cannot open shared object file")));
}

TEST(SharedLibrary, SymbolsAreCallable) {
  const std::vector<std::string_view> names{"libnot-there.so", "libm.so.6"};
  SharedLibrary library = SharedLibrary::OpenFirst("the maths library", names);
  Cosine cosine = library.Symbol<Cosine>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  // The double nearest pi is off by about 1e-16, which moves the cosine by only about 1e-32, so
  // the result rounds to exactly -1.0.
  EXPECT_EQ(cosine(3.141592653589793), -1.0);
  // Looking a symbol up again gives the same address.
  EXPECT_EQ(library.Symbol<Cosine>("cos"), cosine);

  // A moved library keeps its handle open.
  SharedLibrary moved = std::move(library);
  EXPECT_EQ(moved.Name(), "libm.so.6");
  EXPECT_EQ(moved.Symbol<Cosine>("cos")(0.0), 1.0);
}

TEST(SharedLibrary, AMissingSymbolNamesTheLibraryAndTheSymbol) {
  const std::vector<std::string_view> names{"libm.so.6"};
  SharedLibrary library = SharedLibrary::OpenFirst("the maths library", names);
  for (const char* symbol : {"cddl_no_such_symbol", "OCIEnvCreate", ""}) {
    SCOPED_TRACE(symbol);
    // The function type is arbitrary here, since the lookup throws before there is anything to
    // call.
    EXPECT_EQ(ErrorOf([&] { library.Symbol<void (*)()>(symbol); }),
              std::string("libm.so.6 has no symbol ") + symbol);
  }
  // A failed lookup leaves the library usable.
  EXPECT_EQ(library.Symbol<Cosine>("cos")(0.0), 1.0);
}

}  // namespace
}  // namespace cddl::db
