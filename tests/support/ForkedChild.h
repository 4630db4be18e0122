#pragma once

// Runs part of a test in a child process made by fork(), for what one process
// cannot show: a second writer with its own memory, a file size limit, a
// kill at a random moment. The child ends with _exit, so nothing of the
// parent's state is torn down twice.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

struct ChildOutcome {
    bool exited = false;  // ended by itself; otherwise killed by `signal`
    int exitCode = -1;
    int signal = 0;
};

// Starts the body in a child and answers its pid (-1 when fork fails).
inline pid_t startChild(const std::function<int()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int code = body();
        ::_exit(code);
    }
    return pid;
}

inline ChildOutcome waitForChild(pid_t pid) {
    ChildOutcome outcome;
    int status = 0;
    if (pid <= 0) {
        return outcome;
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

inline ChildOutcome runInChild(const std::function<int()>& body) {
    return waitForChild(startChild(body));
}

// In a child: no file may grow past the size; a write beyond it fails with
// EFBIG (or stops short) instead of killing the process, as on a full disk.
inline void limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
