// A run of dravik-cli started without waiting for it and held at a known point: stopped once it
// has read its source, before it writes anything, so that a test can act beside a live run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test {

// Starts dravik-cli with `args` and TMPDIR `temp`, its output into "stdout" and "stderr" of
// `streams`, traced (with `traced`) so that StopOnceRead can stop it.
inline pid_t StartCli(const std::vector<std::string>& args, const std::filesystem::path& temp,
                      const std::filesystem::path& streams, bool traced = true) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", temp.c_str(), 1);
        int out = ::open((streams / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open((streams / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(DRAVIK_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(DRAVIK_CLI, argv.data());
        ::_exit(127);
    }
    return pid;
}

// The bytes the process has read so far, of every file.
inline uint64_t BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        uint64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return 0;
}

// The number of the system call a traced process is stopped in, or -1.
inline long SystemCall(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    call >> nr;
    return call ? nr : -1;
}

// Follows a run started by StartCli from system call to system call until it has read its
// source of `size` bytes, and leaves it stopped there (SIGSTOP, untraced). False when it ended
// before.
inline bool StopOnceRead(pid_t pid, size_t size) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;  // the exec
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) return false;
        if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
        const bool call = WSTOPSIG(status) == (SIGTRAP | 0x80);
        signal = call ? 0 : WSTOPSIG(status);
        // The source is read to its end before it is closed: the first close once its bytes
        // are read.
        if (call && BytesRead(pid) >= size && SystemCall(pid) == SYS_close) break;
    }
    ::kill(pid, SIGSTOP);
    if (::ptrace(PTRACE_DETACH, pid, nullptr, 0) != 0) return false;
    for (int i = 0; i < 20000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The exit status, or 128 + the signal that ended it.
inline int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace dravik::test
