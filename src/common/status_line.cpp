#include "common/status_line.h"

#include <glog/logging.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>
#include <ostream>

namespace cddl {
namespace {

// One lock for everything written beside a status line, and the line
// showing now (if any).
std::mutex& ConsoleMutex() {
  static std::mutex mutex;
  return mutex;
}
StatusLine* active = nullptr;

// Back to the start of the line, and everything to its right erased.
constexpr std::string_view kErase = "\r\x1b[K";

}  // namespace

bool StatusLine::Wanted() {
  return ::isatty(STDERR_FILENO) == 1 && !FLAGS_logtostderr && !FLAGS_alsologtostderr;
}

size_t StatusLine::TerminalWidth(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

StatusLine::StatusLine(std::ostream& out, bool enabled, size_t width)
    : out_(out), enabled_(enabled), width_(width) {
  if (!enabled_) return;
  if (width_ == 0) width_ = TerminalWidth(STDERR_FILENO);
  std::lock_guard lock(ConsoleMutex());
  active = this;
}

StatusLine::~StatusLine() {
  if (!enabled_) return;
  std::lock_guard lock(ConsoleMutex());
  eraseLocked();
  if (active == this) active = nullptr;
}

void StatusLine::Show(std::string_view text) {
  if (!enabled_) return;
  // The last column stays free: some terminals wrap on writing into it.
  size_t room = width_ > 1 ? width_ - 1 : 1;
  if (text.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  std::lock_guard lock(ConsoleMutex());
  // The same text again would only flicker.
  if (shown_ && text == last_) return;
  last_.assign(text);
  std::string line;
  line.reserve(text.size() + 8);
  line += '\r';
  line += text;
  line += "\x1b[K";
  out_ << line << std::flush;
  shown_ = true;
}

void StatusLine::Clear() {
  if (!enabled_) return;
  std::lock_guard lock(ConsoleMutex());
  eraseLocked();
}

void StatusLine::eraseLocked() {
  if (!shown_) return;
  out_ << kErase << std::flush;
  shown_ = false;
}

void WriteLines(std::ostream& out, std::string_view text) {
  std::lock_guard lock(ConsoleMutex());
  if (active != nullptr) active->eraseLocked();
  out << text << std::flush;
}

}  // namespace cddl
