// Small helpers shared by the tests.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builder/build_types.h"
#include "text/codepage.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace dravik::test {

// Windows-1251 bytes of a UTF-8 literal, so tests can be written in readable Russian.
inline std::string W(const std::string& utf8) {
    return Utf8ToCp1251(utf8);
}
inline std::string U(const std::string& cp1251) {
    return Cp1251ToUtf8(cp1251);
}

class TempDir {
  public:
    TempDir() : path_(MakePrivateFolder("dravik-test-")) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void Spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Byte equality of large texts, reporting only where they first differ.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& want) {
    if (actual == want) return ::testing::AssertionSuccess();
    size_t at = std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), want.size()),
                              want.begin())
                    .first -
                actual.begin();
    size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << want.size() << ", first difference at " << at
           << "\n  actual: " << ::testing::PrintToString(actual.substr(from, 80))
           << "\n  wanted: " << ::testing::PrintToString(want.substr(from, 80));
}

#ifdef DRAVIK_CLI
// What a run of the command-line tool gave.
struct CliRun {
    int rc;
    std::string out, err;
};

// Runs dravik-cli with `args`; its standard output and error go through the files "stdout"
// and "stderr" in `folder`. `prefix` is a command that runs it (as another user, ...).
inline CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& folder,
                     const std::vector<std::string>& prefix = {}) {
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string cmd;
    for (const auto& p : prefix) cmd += quote(p) + " ";
    cmd += quote(DRAVIK_CLI);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + quote((folder / "stdout").string()) + " 2>" + quote((folder / "stderr").string());
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(folder / "stdout"),
            Slurp(folder / "stderr")};
}
#endif

// While it lives, the file store fails `step` with `err` on every file in `folder` (and on the
// folder's own check for a writable folder).
class FailIn {
  public:
    FailIn(const std::filesystem::path& folder, FileStep step, int err) {
        const std::filesystem::path f = folder.lexically_normal();
        SetFileFaultHook([f, step, err](const std::filesystem::path& p, FileStep s) {
            return s == step && p.lexically_normal().parent_path() == f ? err : 0;
        });
    }
    // The same for the one file `file`.
    static FailIn File(const std::filesystem::path& file, FileStep step, int err) {
        return FailIn(file.lexically_normal(), step, err, 0);
    }
    FailIn(const FailIn&) = delete;
    FailIn& operator=(const FailIn&) = delete;
    ~FailIn() { SetFileFaultHook({}); }

  private:
    FailIn(const std::filesystem::path& file, FileStep step, int err, int) {
        SetFileFaultHook([file, step, err](const std::filesystem::path& p, FileStep s) {
            return s == step && p.lexically_normal() == file ? err : 0;
        });
    }
};

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The inode a path names (0 when it names nothing): whether a file was written in place or
// replaced by a new one.
inline ino_t InodeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A build's report without its two clock lines.
inline std::string ReportWithoutTimes(const std::string& out) {
    std::string kept;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = out.substr(at, nl - at + 1);
        if (!line.starts_with("Обработка начата в ") && !line.starts_with("Окончена в "))
            kept += line;
    }
    return kept;
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : Names(folder)) files[name] = Slurp(folder / name);
    return files;
}

// The arguments of a dravik-cli build of `source` with the fixtures' name and markers.
inline std::vector<std::string> BuildArgs(const std::filesystem::path& source,
                                          const std::string& type,
                                          std::vector<std::string> more = {}) {
    std::vector<std::string> a{"build",  source.string(), "--name", "Словарь", "--start",
                               "<p><b>", "--end",         "</b>",   "--type",  type};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Records what a build shows, with a fixed clock.
class RecordingProgress : public BuildProgress {
  public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowProgress(double f) override { fractions.push_back(f); }
    std::string TimeOfDay() override { return "12:34:56"; }
    std::vector<std::string> statuses;
    std::vector<double> fractions;
};

}  // namespace dravik::test
