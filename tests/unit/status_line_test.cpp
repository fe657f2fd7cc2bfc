// The status line: what it writes on a terminal, that it writes nothing
// elsewhere, and that lines written beside it erase it first.
#include <gtest/gtest.h>

#include <sstream>

#include "common/status_line.h"

namespace cddl {
namespace {

TEST(StatusLine, RewritesItselfInPlaceAndErasesAtTheEnd) {
  std::ostringstream terminal;
  {
    StatusLine line(terminal, true);
    line.Show("reading the catalog: 1 s");
    line.Show("reading the catalog: 2 s");
  }
  EXPECT_EQ(terminal.str(),
            "\rreading the catalog: 1 s\x1b[K"
            "\rreading the catalog: 2 s\x1b[K"
            "\r\x1b[K");
}

TEST(StatusLine, TheSameTextIsNotDrawnAgain) {
  std::ostringstream terminal;
  StatusLine line(terminal, true);
  line.Show("a");
  line.Show("a");
  WriteLines(terminal, "report\n");
  line.Show("a");
  line.Clear();
  EXPECT_EQ(terminal.str(), "\ra\x1b[K\r\x1b[Kreport\n\ra\x1b[K\r\x1b[K");
}

TEST(StatusLine, WritesNothingWhenNotWanted) {
  std::ostringstream pipe, out;
  {
    StatusLine line(pipe, false);
    line.Show("reading the catalog: 1 s");
    WriteLines(out, "a report\n");
    line.Clear();
  }
  EXPECT_EQ(pipe.str(), "");
  EXPECT_EQ(out.str(), "a report\n");
}

// A report goes onto a clean line; the status comes back with its next
// Show. Nothing is erased when no status shows.
TEST(StatusLine, LinesBesideItEraseItFirst) {
  std::ostringstream terminal;
  StatusLine line(terminal, true);
  WriteLines(terminal, "before\n");
  line.Show("status");
  WriteLines(terminal, "[SLOW SQL >= 200ms]\n[250.000ms] [rows:1] SELECT 1\n");
  WriteLines(terminal, "again\n");
  line.Show("status");
  line.Clear();
  line.Clear();
  EXPECT_EQ(terminal.str(),
            "before\n"
            "\rstatus\x1b[K"
            "\r\x1b[K[SLOW SQL >= 200ms]\n[250.000ms] [rows:1] SELECT 1\n"
            "again\n"
            "\rstatus\x1b[K"
            "\r\x1b[K");
}

// Cut to the width less one column, never inside a UTF-8 character: a
// line that wraps could not be erased.
TEST(StatusLine, NeverWraps) {
  std::ostringstream terminal;
  StatusLine line(terminal, true, 80);
  EXPECT_EQ(StatusLine::TerminalWidth(-1), 80u);  // no terminal there
  line.Show(std::string(100, 'x'));
  EXPECT_EQ(terminal.str(), "\r" + std::string(79, 'x') + "\x1b[K");
  terminal.str("");
  // "é" is two bytes; one would fall on the cut.
  line.Show(std::string(78, 'x') + "\xc3\xa9" + "tail");
  EXPECT_EQ(terminal.str(), "\r" + std::string(78, 'x') + "\x1b[K");
}

}  // namespace
}  // namespace cddl
