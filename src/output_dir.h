// The output directory: held by one run at a time, and given a run's new
// results all at once or not at all.
//
// A run writes its results into a staging folder of its own inside the
// directory while it holds the directory's lock; at the end they take their
// names there in one commit. The commit keeps each earlier file (a hard link
// in the staging folder) and writes a record of what it is doing before its
// first rename, so that a commit which fails midway is undone at once, and
// one that a killed run left half done is undone, or finished when all its
// files were in, by the next run that holds the lock.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace cddl {

// A result file or folder that could not be written: what failed on which
// path, and why.
Error OutputFailure(std::string_view doing, const std::filesystem::path& path,
                    std::string_view reason);

// The output directory held by this process alone: an exclusive flock on
// the file kFileName inside it, which holds the holder's process id. The
// kernel lets go of the lock when the process ends, however it ends, so a
// killed run never blocks the next.
class OutputLock {
 public:
  static constexpr std::string_view kFileName = ".corvane-ddl.lock";
  // Long enough for a run over a large catalog to write its results and
  // bring them in; short enough that a run behind a stuck one soon ends,
  // naming it.
  static constexpr std::chrono::seconds kWait{30};

  // Creates the directory (and its parents) when missing and takes its
  // lock, waiting up to `wait` while another process holds it. Throws an
  // Output Error naming the directory and the holder's process id when it
  // is held still, or naming what could not be made.
  explicit OutputLock(const std::filesystem::path& dir,
                      std::chrono::milliseconds wait = kWait);
  // Removes the lock file, then lets go of the lock.
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// A run's new results, written aside in a staging folder inside the output
// directory and brought in only when all are written: a run that fails or
// is killed before, or while, they are brought in leaves the earlier
// results as they were. The folder lies inside the directory, not beside
// it, so that a mount point serves and every move is a rename within one
// file system.
class StagedOutput {
 public:
  // Every staging folder's name begins so; the rest is the run's own.
  static constexpr std::string_view kStagingName = ".corvane-ddl-staging";

  // Takes the directory's lock (see OutputLock), finishes or undoes a
  // commit that a killed run left half done, removes what killed runs left
  // aside, and makes this run's empty staging folder.
  explicit StagedOutput(std::filesystem::path dir,
                        std::chrono::milliseconds wait = OutputLock::kWait);
  // Removes the staging folder and its files unless committed, then lets go
  // of the directory.
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::filesystem::path& Staging() const { return staging_; }
  // Gives every staged file its name in the directory, then removes all
  // else an earlier run left there. Throws an Output Error, with the
  // earlier results as they were, when a name is taken by a directory or a
  // file cannot be brought in.
  void Commit();

 private:
  std::filesystem::path dir_;
  OutputLock lock_;
  std::filesystem::path staging_;
  bool done_ = false;  // committed, or left for the next run to undo
};

}  // namespace cddl
