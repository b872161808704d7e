#pragma once
// What the window tests share: the program started as a child process, the
// files they read, PNG files of what the screen showed, and the headless
// renders' RGBA dumps. Header only, for the test executables of this folder.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace wintest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process started without a shell, its output into a file.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output) {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }

    // The exit code once the process ends within the time; none otherwise.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        if (pid_ <= 0) return exited_;
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                return exited_;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }
    bool running() { return !wait(0ms).has_value(); }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!wait(3s)) {
            ::kill(pid_, SIGKILL);
            wait(3s);
        }
    }

    // Waits until the process is at rest (settleProcess below); true when it
    // has ended.
    bool settle(std::chrono::milliseconds timeout = 30s);

    // The process's id while it runs; -1 otherwise.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> exited_;
};

namespace detail {

inline std::string readStat(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processor time the process has taken, in clock ticks, when none of its
// threads is running or runnable; none while one is, or when it is gone.
inline std::optional<unsigned long long> restingTicks(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        const std::string stat = readStat(task.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
        if (stat[close + 2] == 'R') return std::nullopt;
    }
    if (ec) return std::nullopt;
    // After the name: the state, then utime and stime as the 12th and 13th fields.
    const std::string stat = readStat(proc / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 13) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return utime + stime;
}

// Whether the process has ended (gone, or a zombie not yet waited for).
inline bool ended(pid_t pid) {
    const std::string stat = readStat("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

}  // namespace detail

// Waits until the process is at rest, at most `timeout`: none of its threads
// runs or waits for a processor, and it took no processor time, in three
// looks 40 ms apart. What it was sent before (keys, clicks, a window to draw)
// it has handled by then, however busy the machine is. Whether it came to
// rest (a process that has ended has).
inline bool settleProcess(pid_t pid, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::optional<unsigned long long> last;
    int quiet = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (pid <= 0 || detail::ended(pid)) return true;
        const std::optional<unsigned long long> ticks = detail::restingTicks(pid);
        quiet = ticks && last && *ticks == *last ? quiet + 1 : 0;
        if (quiet >= 2) return true;
        last = ticks;
        std::this_thread::sleep_for(40ms);
    }
    return false;
}

inline bool Child::settle(std::chrono::milliseconds timeout) { return settleProcess(pid_, timeout); }

// Waits until all the processes are at rest at once, at most `timeout`, as
// settleProcess does for one: for a request one of them makes of another
// (the program asking a clipboard owner for its data), which leaves the
// asker idle while the other works. Processes that have ended are at rest.
inline bool settleProcesses(const std::vector<pid_t>& pids, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::vector<std::optional<unsigned long long>> last(pids.size());
    int quiet = 0;
    while (std::chrono::steady_clock::now() < end) {
        bool still = true;
        for (size_t i = 0; i < pids.size(); ++i) {
            if (pids[i] <= 0 || detail::ended(pids[i])) continue;
            const std::optional<unsigned long long> ticks = detail::restingTicks(pids[i]);
            still = still && ticks && last[i] && *ticks == *last[i];
            last[i] = ticks;
        }
        quiet = still ? quiet + 1 : 0;
        if (quiet >= 2) return true;
        std::this_thread::sleep_for(40ms);
    }
    return false;
}

// The program's home and XDG folders inside a test's scratch folder, the
// runtime folder private as the desktop wants it.
inline void makeUserFolders(const fs::path& scratch) {
    for (const char* d : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(scratch / d);
    fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

// What the program is started with on the display: the folders above, GTK on
// X11 with its own input method (compose sequences and Ctrl+Shift+U).
inline std::vector<std::string> programEnvironment(const std::string& display, const fs::path& scratch) {
    return {
        "DISPLAY=" + display,
        "HOME=" + (scratch / "home").string(),
        "XDG_DATA_HOME=" + (scratch / "data").string(),
        "XDG_CONFIG_HOME=" + (scratch / "config").string(),
        "XDG_CACHE_HOME=" + (scratch / "cache").string(),
        "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
        "PATH=/usr/bin:/bin",
        "GDK_BACKEND=x11",
        "NO_AT_BRIDGE=1",
        "LANG=C.UTF-8",
        // The tests read the program's Japanese texts.
        "LANGUAGE=ja",
        "GTK_IM_MODULE=gtk-im-context-simple",
    };
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A minimal PNG (RGB, 8 bits) for looking at a screen by eye.
inline void writePng(const fs::path& path, int w, int h, const std::vector<uint8_t>& rgb) {
    std::string raw;
    raw.reserve(static_cast<size_t>(h) * (w * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w) * 3);
    }
    uLongf zlen = compressBound(raw.size());
    std::string z(zlen, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    z.resize(zlen);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    const auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto chunk = [&](const char* type, const std::string& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string ihdr;
    be32(ihdr, static_cast<uint32_t>(w));
    be32(ihdr, static_cast<uint32_t>(h));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << png;
}

struct Dump {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline std::optional<Dump> readDump(const fs::path& path) {
    const std::string bytes = readFile(path);
    if (bytes.size() < 8) return std::nullopt;
    const auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return static_cast<int>(v);
    };
    Dump d;
    d.width = le32(0);
    d.height = le32(4);
    if (d.width <= 0 || d.height <= 0 || bytes.size() != 8 + static_cast<size_t>(d.width) * d.height * 4)
        return std::nullopt;
    d.rgba.assign(bytes.begin() + 8, bytes.end());
    return d;
}

}  // namespace wintest
