// What an interrupted run leaves behind: its run folder and the partial files of its writes.
// A run registers them while they exist; on SIGINT, SIGTERM, SIGHUP and SIGPIPE the handlers
// remove what is registered and end the process. What a run killed outright left behind is
// removed by a later run, but only when the user owns it and nobody holds its lock.
#pragma once

#include <filesystem>
#include <string_view>

namespace dravik {

// The partial file of a write: ".dravik-XXXXXX.part", of fixed length whatever the target's name.
inline constexpr std::string_view kPartialPrefix = ".dravik-";
inline constexpr std::string_view kPartialSuffix = ".part";
bool IsPartialName(std::string_view name);

// A slot of the fixed registry the signal handlers read; -1 when the registry is full (the path
// is then only removed by a later run).
int RegisterLeftover(const std::filesystem::path& path, bool folder);
void ForgetLeftover(int slot);

// Installs the handlers. The process then exits with 128 + the signal's number once the
// registered paths are removed: 130 (SIGINT), 143 (SIGTERM), 129 (SIGHUP), 141 (SIGPIPE).
void RemoveLeftoversOnSignals();

// Remove run folders in `parent` whose names start with `prefix`, and partial files in `folder`,
// that a dead process left: only the user's own, older than a few seconds, whose lock (flock on
// the folder or the file) can be taken, so that a live run (of another namespace too) is never
// touched. Errors are ignored: this is tidying.
// A live run holds an flock on the file `kRunLock` in its run folder; a folder without that file
// is left alone. A run folder holding the file `kKeptMark` was kept on purpose and is left alone.
inline constexpr const char* kRunLock = ".lock";
inline constexpr const char* kKeptMark = ".kept";
void RemoveDeadRunFolders(const std::filesystem::path& parent, std::string_view prefix);
void RemoveDeadPartialFiles(const std::filesystem::path& folder);

}  // namespace dravik
