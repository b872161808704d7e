#include "testsupport/ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "testsupport/StrictTests.h"

extern char** environ;

namespace testsupport {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void closeEnd(int k) {
        if (fd[k] >= 0) ::close(fd[k]);
        fd[k] = -1;
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
};

// Starts argv[0] with its standard output into `out` and its standard error
// into `err` (into `out` too when mergeErr), and waits for it.
int spawnAndCollect(const std::vector<std::string>& argv, const std::filesystem::path& cwd, bool mergeErr,
                    std::string& out, std::string& err) {
    Pipe outPipe, errPipe;
    if (!outPipe.open() || (!mergeErr && !errPipe.open())) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, mergeErr ? outPipe.fd[1] : errPipe.fd[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    outPipe.closeEnd(1);
    errPipe.closeEnd(1);
    if (started != 0) return -1;

    // Both pipes at once: a program that fills one while we wait on the other
    // would otherwise never finish.
    pollfd fds[2] = {{outPipe.fd[0], POLLIN, 0}, {errPipe.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = mergeErr ? 1 : 2;
    char buf[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult runOnPath(std::string_view program, const std::vector<std::string>& args) {
    const std::optional<std::filesystem::path> found = findProgram(program);
    if (!found) return RunResult{};
    return run(*found, args);
}

RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r;
    r.exitCode = spawnAndCollect(argv, options.workingDirectory, false, r.out, r.err);
    return r;
}

std::filesystem::path toolPath(std::string_view name) { return std::filesystem::path(ORV_BIN_DIR) / name; }

ShellRun runShell(const std::string& command) {
    ShellRun r;
    std::string unused;
    r.exitCode = spawnAndCollect({"/bin/sh", "-c", command}, {}, true, r.output, unused);
    return r;
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace testsupport
