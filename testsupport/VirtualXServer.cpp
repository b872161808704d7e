#include "testsupport/VirtualXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "testsupport/StrictTests.h"

namespace testsupport {

namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child's exit within the time; false when it is still running.
bool reaped(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

VirtualXServer::VirtualXServer(const std::filesystem::path& logFile, const std::string& screen,
                               const std::vector<std::string>& serverArguments) {
    const std::optional<std::filesystem::path> xvfb = findProgram("Xvfb");
    if (!xvfb) {
        error_ = "Xvfb is not installed (tools/setup.sh installs it)";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe for Xvfb's display number";
        return;
    }
    // The writing end goes to the server as a descriptor of the number it names.
    const int numberFd = 3;
    std::vector<std::string> argv = {xvfb->string(), "-displayfd", std::to_string(numberFd), "-screen", "0",
                                     screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), serverArguments.begin(), serverArguments.end());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, fds[1], numberFd);
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        ::close(fds[0]);
        error_ = "Xvfb could not be started";
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    const size_t newline = number.find('\n');
    if (newline == std::string::npos || newline == 0) {
        error_ = "Xvfb gave no display: " + readAll(logFile);
        stop();
        return;
    }
    displayName_ = ":" + number.substr(0, newline);
}

VirtualXServer::~VirtualXServer() { stop(); }

void VirtualXServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!reaped(pid_, 3000ms)) {
        ::kill(pid_, SIGKILL);
        reaped(pid_, 3000ms);
    }
    pid_ = -1;
}

DesktopProgram::DesktopProgram(const std::string& displayName, const std::vector<std::string>& argv,
                               const std::filesystem::path& logFile) {
    if (argv.empty()) {
        error_ = "no desktop program named";
        return;
    }
    const std::optional<std::filesystem::path> program = findProgram(argv.front());
    if (!program) {
        error_ = argv.front() + " is not installed (tools/setup.sh installs it)";
        return;
    }
    std::vector<std::string> args = argv;
    args.front() = program->string();
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::string displayVar = "DISPLAY=" + displayName, path = "PATH=/usr/bin:/bin";
    // A home of nobody's: the desktop's settings are its defaults, never the
    // user's own.
    std::string home = "HOME=" + logFile.parent_path().string();
    char* envp[] = {displayVar.data(), path.data(), home.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        error_ = argv.front() + " could not be started";
    }
}

bool DesktopProgram::running() {
    if (pid_ <= 0) return false;
    if (!reaped(pid_, 0ms)) return true;
    pid_ = -1;
    error_ = "it ended";
    return false;
}

DesktopProgram::~DesktopProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!reaped(pid_, 3000ms)) {
        ::kill(pid_, SIGKILL);
        reaped(pid_, 3000ms);
    }
}

}  // namespace testsupport
