// What a person at a terminal sees while a long step runs: one status line
// on standard error that rewrites itself in place and is erased when the
// step ends, and whole lines written beside it (statement reports) that
// never land inside the status line or inside each other.
//
// The status line is for terminals only. Where standard error is a file or
// a pipe, or the logger writes there itself, nothing is shown, so logs and
// pipes never see a control character.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace cddl {

class StatusLine {
 public:
  // Whether this process's standard error takes a status line: it is a
  // terminal, and the logger does not write its lines there too.
  static bool Wanted();

  // A status line on `out`, `width` columns wide (0: as wide as the
  // terminal on standard error); with `enabled` false, Show and Clear do
  // nothing. One status line is shown at a time in a process.
  StatusLine(std::ostream& out, bool enabled, size_t width = 0);
  // Erases the line.
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool Enabled() const { return enabled_; }
  // Replaces the line's text, cut to `width` bytes (at a whole UTF-8
  // character) so that it never wraps: a wrapped line cannot be erased.
  void Show(std::string_view text);
  // Erases the line, leaving the cursor at the start of the empty line.
  void Clear();

  // The terminal's width in columns behind file descriptor `fd`, or 80.
  static size_t TerminalWidth(int fd);

 private:
  friend void WriteLines(std::ostream& out, std::string_view text);
  void eraseLocked();

  std::ostream& out_;
  bool enabled_;
  bool shown_ = false;
  std::string last_;  // the text shown
  size_t width_ = 80;
};

// Writes `text`, whole lines, to `out` in one piece and flushes it. A
// status line that is showing is erased first and comes back with its next
// Show; writers on several threads never interleave.
void WriteLines(std::ostream& out, std::string_view text);

}  // namespace cddl
