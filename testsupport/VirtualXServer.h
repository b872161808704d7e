#pragma once
// A virtual X server of a test's own: Xvfb, which picks a free display number
// itself and tells it through -displayfd, so that tests running at the same
// time never meet on one display. It stops with the object.
//
//   testsupport::VirtualXServer x(scratch / "xvfb.log");
//   ASSERT_TRUE(x.ok()) << x.error();
//   Display* d = XOpenDisplay(x.displayName().c_str());
//
// Without Xvfb the server is not ok and error() says so: tests that need it
// fail rather than skip.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class VirtualXServer {
public:
    // One screen of the geometry ("WIDTHxHEIGHTxDEPTH"), no TCP, not reset
    // when its last client goes; the server's own output into logFile.
    // serverArguments go to the server after those (e.g. "-extension",
    // "MIT-SHM" to start it without shared memory).
    explicit VirtualXServer(const std::filesystem::path& logFile, const std::string& screen = "1600x1200x24",
                            const std::vector<std::string>& serverArguments = {});
    ~VirtualXServer();
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;

    bool ok() const { return !displayName_.empty(); }
    // ":N"; empty when the server did not come up.
    const std::string& displayName() const { return displayName_; }
    // Why it did not come up (with the server's log where there is one).
    const std::string& error() const { return error_; }

private:
    void stop();
    pid_t pid_ = -1;
    std::string displayName_;
    std::string error_;
};

// A program of the desktop (a window manager, a compositing manager) run on
// a display until the object goes, its output into logFile. Not found on
// PATH, it is not ok and error() says so: tests fail rather than skip.
class DesktopProgram {
public:
    DesktopProgram(const std::string& displayName, const std::vector<std::string>& argv,
                   const std::filesystem::path& logFile);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool ok() const { return pid_ > 0; }
    // Whether it is still running (a window manager that found another one
    // already there ends at once).
    bool running();
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace testsupport
