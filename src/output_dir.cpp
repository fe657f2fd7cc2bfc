#include "output_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glog/logging.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cddl {
namespace fs = std::filesystem;
namespace {

// Inside a staging folder, beside the staged files, whose names never begin
// with a dot: the commit's record while its files move in, the same record
// once every file is in, and the earlier files it replaces.
constexpr std::string_view kBegun = ".commit-begun";
constexpr std::string_view kDone = ".commit-done";
constexpr std::string_view kEarlier = ".earlier";

// How often a run waiting for the directory looks again.
constexpr std::chrono::milliseconds kPoll{100};

bool Exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// One staged file of a commit and whether an earlier file of its name was
// kept.
struct Entry {
  std::string name;
  bool kept = false;
};

// The record, one line a file: "k NAME" when an earlier file of the name is
// kept, "n NAME" when there was none. It appears whole, by rename, and is
// synced: a commit's recovery reads it, never guesses.
void WriteRecord(const std::vector<Entry>& entries, const fs::path& path) {
  std::string text;
  for (const Entry& entry : entries)
    fmt::format_to(std::back_inserter(text), "{} {}\n", entry.kept ? 'k' : 'n', entry.name);
  fs::path temp = path.string() + ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw OutputFailure("open", temp, std::strerror(errno));
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  if (!written) throw OutputFailure("write", temp, std::strerror(error));
  if (::rename(temp.c_str(), path.c_str()) != 0)
    throw OutputFailure("rename", path, std::strerror(errno));
}

std::vector<Entry> ReadRecord(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw OutputFailure("read", path, std::strerror(errno));
  std::vector<Entry> entries;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 3 || (line[0] != 'k' && line[0] != 'n') || line[1] != ' ')
      throw OutputFailure("read", path, fmt::format("damaged line \"{}\"", line));
    entries.push_back({line.substr(2), line[0] == 'k'});
  }
  return entries;
}

// Puts back what a commit recorded in `staging` had moved into `dir`: each
// kept earlier file under its name again, each new file without one
// removed. A file still staged never moved. Done again after it was
// interrupted, it changes nothing more.
void Undo(const fs::path& dir, const fs::path& staging, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (Exists(staging / entry.name)) continue;
    fs::path target = dir / entry.name;
    if (entry.kept) {
      fs::path kept = staging / kEarlier / entry.name;
      if (Exists(kept) && ::rename(kept.c_str(), target.c_str()) != 0)
        throw OutputFailure("put back", target, std::strerror(errno));
    } else if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
      throw OutputFailure("remove", target, std::strerror(errno));
    }
  }
}

// Removes from `dir` whatever is no new result, no staging folder and not
// the lock. Failures are deliberately not reported: the new results are
// whole under their names, and an earlier file that cannot go is no part
// of them.
void RemoveTheRest(const fs::path& dir, const std::vector<Entry>& entries) {
  std::set<std::string> names;
  for (const Entry& entry : entries) names.insert(entry.name);
  std::error_code ignored;
  for (const auto& file : fs::directory_iterator(dir, ignored)) {
    std::string name = file.path().filename();
    if (!names.contains(name) && name != OutputLock::kFileName &&
        !name.starts_with(StagedOutput::kStagingName))
      fs::remove_all(file.path(), ignored);
  }
}

// What a killed run left in `staging`: a commit that had every file in is
// finished, one that had not is undone; then the folder goes.
void ClearLeftover(const fs::path& dir, const fs::path& staging) {
  if (Exists(staging / kDone)) {
    LOG(WARNING) << "finishing the commit a killed run left in " << staging.string();
    RemoveTheRest(dir, ReadRecord(staging / kDone));
  } else if (Exists(staging / kBegun)) {
    LOG(WARNING) << "undoing the commit a killed run left half done in " << staging.string();
    Undo(dir, staging, ReadRecord(staging / kBegun));
  }
  // Failures are deliberately not reported: the results are whole, and
  // what stays behind is tried again by the next run.
  std::error_code ignored;
  fs::remove_all(staging, ignored);
}

// For tests alone: CDDL_TEST_PAUSE_COMMIT=N stops the process (SIGSTOP)
// after the commit's Nth step, each file brought in being one step and
// marking the commit done the last, so that a test can kill it there.
void TestPause(size_t step) {
  const char* pauseAfter = std::getenv("CDDL_TEST_PAUSE_COMMIT");
  if (pauseAfter && std::to_string(step) == pauseAfter) ::raise(SIGSTOP);
}

}  // namespace

Error OutputFailure(std::string_view doing, const fs::path& path, std::string_view reason) {
  return Error(ErrorKind::Output, fmt::format("{} {}: {}", doing, path.string(), reason));
}

OutputLock::OutputLock(const fs::path& dir, std::chrono::milliseconds wait)
    : path_(dir / kFileName) {
  std::error_code ignored;
  fs::create_directories(dir.parent_path(), ignored);
  if (::mkdir(dir.c_str(), 0766) != 0 && errno != EEXIST)
    throw OutputFailure("create", dir, std::strerror(errno));
  auto deadline = std::chrono::steady_clock::now() + wait;
  bool waiting = false;
  for (;;) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw OutputFailure("open", path_, std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // The holder before removes the file as it lets go: a lock on a file
      // no longer under the name holds nothing.
      struct stat held {}, named {};
      if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        break;
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      int error = errno;
      ::close(std::exchange(fd_, -1));
      throw OutputFailure("lock", path_, std::strerror(error));
    }
    char text[32] = {};
    ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    std::string holder(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!holder.empty() && holder.back() == '\n') holder.pop_back();
    ::close(std::exchange(fd_, -1));
    std::string who = holder.empty() ? "another run" : "the run with process id " + holder;
    if (std::chrono::steady_clock::now() >= deadline)
      throw Error(ErrorKind::Output,
                  fmt::format("output directory {} is in use by {}: gave up after waiting {:g} "
                              "seconds",
                              dir.string(), who,
                              std::chrono::duration<double>(wait).count()));
    if (!std::exchange(waiting, true))
      LOG(WARNING) << "output directory " << dir.string() << " is in use by " << who
                   << ": waiting for it";
    std::this_thread::sleep_for(kPoll);
  }
  // A run that finds the directory held names this one.
  std::string pid = fmt::format("{}\n", ::getpid());
  if (::ftruncate(fd_, 0) != 0 ||
      ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    int error = errno;
    ::close(std::exchange(fd_, -1));
    throw OutputFailure("write", path_, std::strerror(error));
  }
}

OutputLock::~OutputLock() {
  // Removed while still held, so that no run takes a lock on it after.
  ::unlink(path_.c_str());
  ::close(fd_);
}

StagedOutput::StagedOutput(fs::path dir, std::chrono::milliseconds wait)
    : dir_(std::move(dir)), lock_(dir_, wait) {
  std::vector<fs::path> leftovers;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir_, error))
    if (entry.path().filename().string().starts_with(kStagingName))
      leftovers.push_back(entry.path());
  if (error) throw OutputFailure("read", dir_, error.message());
  for (const fs::path& leftover : leftovers) ClearLeftover(dir_, leftover);
  std::string pattern = (dir_ / kStagingName).string() + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw OutputFailure("create", pattern, std::strerror(errno));
  staging_ = pattern;
}

StagedOutput::~StagedOutput() {
  std::error_code ignored;
  if (!done_) fs::remove_all(staging_, ignored);
}

void StagedOutput::Commit() {
  std::vector<Entry> entries;
  std::error_code error;
  for (const auto& file : fs::directory_iterator(staging_, error))
    entries.push_back({file.path().filename().string()});
  if (error) throw OutputFailure("read", staging_, error.message());
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });

  // Every name is checked and every earlier file kept before the first
  // moves: nothing can stop the commit halfway that could be seen before.
  fs::path earlier = staging_ / kEarlier;
  if (::mkdir(earlier.c_str(), 0700) != 0)
    throw OutputFailure("create", earlier, std::strerror(errno));
  for (Entry& entry : entries) {
    fs::path target = dir_ / entry.name;
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      throw OutputFailure("replace", target, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw OutputFailure("replace", target, std::strerror(EISDIR));
    if (::link(target.c_str(), (earlier / entry.name).c_str()) != 0)
      throw OutputFailure("keep", target, std::strerror(errno));
    entry.kept = true;
  }
  WriteRecord(entries, staging_ / kBegun);

  // The new files take their names, each replacing its earlier namesake at
  // once; a step refused puts back what moved before it.
  auto undoAndThrow = [&](const Error& failure) {
    try {
      Undo(dir_, staging_, entries);
    } catch (const Error& undo) {
      // The record stays: the next run puts back what this one could not.
      done_ = true;
      throw Error::Wrap(failure.what(), undo);
    }
    throw failure;
  };
  size_t step = 0;
  for (const Entry& entry : entries) {
    fs::path target = dir_ / entry.name;
    if (::rename((staging_ / entry.name).c_str(), target.c_str()) != 0)
      undoAndThrow(OutputFailure("rename", target, std::strerror(errno)));
    TestPause(++step);
  }
  if (::rename((staging_ / kBegun).c_str(), (staging_ / kDone).c_str()) != 0)
    undoAndThrow(OutputFailure("rename", staging_ / kDone, std::strerror(errno)));
  done_ = true;
  TestPause(++step);
  // What the earlier run left besides goes after.
  RemoveTheRest(dir_, entries);
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

}  // namespace cddl
