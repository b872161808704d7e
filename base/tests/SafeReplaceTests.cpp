// ctest-labels: window-trust
// What replacing a file keeps of the user's file: a symbolic link stays a
// link and its target gets the bytes; a file the user may not write is not
// replaced, for root as for any other user; the mode, owner and group of a
// replaced file stay; temporary files carry the writer's process id, are
// locked while written, and those a dead writer left are cleared by the next
// write of the same file. And the stamp that tells whether a file changed on
// disk since it was read or written.
//
// Cases that depend on who runs them are run as an ordinary user too: when
// the tests run as root, a child process takes the "nobody" account.

#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process as an ordinary user ("nobody" when the tests
// run as root, else the user they run as) and answers its exit status: 0
// when body answered true.
int asOrdinaryUser(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
            if (::geteuid() == 0) ::_exit(91);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SafeReplace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "orv-safereplace-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The ordinary user of asOrdinaryUser must reach and write the folder.
        ::chmod(dir.c_str(), 0777);
    }
    void TearDown() override {
        base::injectFileFault(std::nullopt);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(SafeReplace, AWriteThroughALinkWritesItsTargetAndKeepsTheLink) {
    fs::create_directories(dir / "real" / "deep");
    fs::create_directories(dir / "links");
    const fs::path real = dir / "real" / "deep" / "work.orv";
    put(real, "old");
    struct Case {
        const char* what;
        fs::path link;
        fs::path pointsTo;  // as written in the link
    };
    const Case cases[] = {
        {"absolute link", dir / "links" / "abs.orv", real},
        {"relative link", dir / "links" / "rel.orv", fs::path("..") / "real" / "deep" / "work.orv"},
        {"link to a link", dir / "links" / "chain.orv", "abs.orv"},
    };
    int round = 0;
    for (const Case& c : cases) {
        fs::create_symlink(c.pointsTo, c.link);
        const std::string bytes = "new " + std::to_string(round++);
        std::string error;
        ASSERT_TRUE(base::writeFileAtomically(c.link, bytes, &error)) << c.what << ": " << error;
        EXPECT_EQ(bytesOf(real), bytes) << c.what;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
        EXPECT_EQ(fs::read_symlink(c.link), c.pointsTo) << c.what;
        EXPECT_EQ(fs::weakly_canonical(base::writeTargetOf(c.link)), fs::weakly_canonical(real)) << c.what;
        // Nothing left beside the link or the target.
        EXPECT_EQ(listing(dir / "real" / "deep"), std::vector<std::string>{"work.orv"}) << c.what;
    }
    EXPECT_EQ(listing(dir / "links"), (std::vector<std::string>{"abs.orv", "chain.orv", "rel.orv"}));

    // A dangling link: the file it names is made, the link stays.
    const fs::path dangling = dir / "links" / "new.orv";
    fs::create_symlink(dir / "real" / "made.orv", dangling);
    ASSERT_TRUE(base::writeFileAtomically(dangling, "made"));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(bytesOf(dir / "real" / "made.orv"), "made");

    // A loop of links fails with its reason and writes nothing.
    fs::create_symlink("loop-b", dir / "links" / "loop-a");
    fs::create_symlink("loop-a", dir / "links" / "loop-b");
    std::error_code code;
    EXPECT_FALSE(base::writeFileAtomically(dir / "links" / "loop-a", "x", nullptr, &code));
    EXPECT_EQ(code.value(), ELOOP);
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "loop-a"));
}

TEST_F(SafeReplace, AReplacedFileKeepsItsModeAndANewFileGetsTheUsualOne) {
    for (const mode_t mode : {0600, 0640, 0660, 0664, 0755, 0700, 0200}) {
        const fs::path path = dir / ("m" + std::to_string(mode) + ".orv");
        put(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        std::string error;
        // Whether or not the write waits for the disk.
        const base::Flush flush = mode % 2 ? base::Flush::none : base::Flush::toDisk;
        ASSERT_TRUE(base::writeFileAtomically(path, "new", &error, nullptr, flush)) << std::oct << mode << ": " << error;
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(bytesOf(path), "new");
    }
    ASSERT_TRUE(base::writeFileAtomically(dir / "fresh.orv", "new"));
    EXPECT_EQ(modeOf(dir / "fresh.orv"), 0644u);
    ASSERT_TRUE(base::writeFileAtomically(dir / "fresh.svg", "new", nullptr, nullptr, base::Flush::none));
    EXPECT_EQ(modeOf(dir / "fresh.svg"), 0644u);
    // Through a link, the target's mode is the one kept.
    put(dir / "target.orv", "old");
    ::chmod((dir / "target.orv").c_str(), 0600);
    fs::create_symlink("target.orv", dir / "link.orv");
    ASSERT_TRUE(base::writeFileAtomically(dir / "link.orv", "new"));
    EXPECT_EQ(modeOf(dir / "target.orv"), 0600u);
}

// A replacement that does not wait for the disk swaps the new file in and
// removes the old one; other names of the old file keep its bytes, as after
// a rename, and no temporary file stays behind.
TEST_F(SafeReplace, AReplacedFileLeavesNoTemporaryFileAndItsOtherNamesKeepTheOldBytes) {
    for (const base::Flush flush : {base::Flush::none, base::Flush::toDisk}) {
        const int mode = static_cast<int>(flush);
        const fs::path target = dir / "page.svg";
        const fs::path other = dir / "other-name.svg";
        put(target, "old");
        fs::create_hard_link(target, other);
        for (const std::string& bytes : std::vector<std::string>{"new", "newer", "", std::string(70000, 'n')}) {
            std::string error;
            ASSERT_TRUE(base::writeFileAtomically(target, bytes, &error, nullptr, flush)) << mode << ": " << error;
            EXPECT_EQ(bytesOf(target), bytes) << mode;
            EXPECT_EQ(bytesOf(other), "old") << mode;
            EXPECT_EQ(listing(dir), (std::vector<std::string>{"other-name.svg", "page.svg"})) << mode;
        }
        fs::remove(target);
        fs::remove(other);
    }
    // A folder where the file was is not replaced, and stays where it was.
    const fs::path folder = dir / "folder.svg";
    put(folder, "old");
    fs::remove(folder);
    fs::create_directory(folder);
    put(folder / "inside", "kept");
    EXPECT_FALSE(base::writeFileAtomically(folder, "new", nullptr, nullptr, base::Flush::none));
    EXPECT_EQ(bytesOf(folder / "inside"), "kept");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"folder.svg"});
}

TEST_F(SafeReplace, AFileTheUserMayNotWriteIsNotReplaced) {
    // The current user (root, when the tests run as root): a file without any
    // write bit stays as it is.
    for (const mode_t mode : {0444, 0400, 0555}) {
        const fs::path path = dir / "readonly.orv";
        put(path, "kept");
        ::chmod(path.c_str(), mode);
        EXPECT_TRUE(base::isReadOnlyFile(path)) << std::oct << mode;
        std::string error;
        std::error_code code;
        EXPECT_FALSE(base::writeFileAtomically(path, "lost", &error, &code)) << std::oct << mode;
        EXPECT_EQ(code.value(), EACCES);
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_EQ(bytesOf(path), "kept");
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(listing(dir), std::vector<std::string>{"readonly.orv"});
        ::chmod(path.c_str(), 0644);
        fs::remove(path);
    }
    // Through a link to such a file.
    put(dir / "locked.orv", "kept");
    ::chmod((dir / "locked.orv").c_str(), 0444);
    fs::create_symlink("locked.orv", dir / "via.orv");
    EXPECT_FALSE(base::writeFileAtomically(dir / "via.orv", "lost"));
    EXPECT_EQ(bytesOf(dir / "locked.orv"), "kept");
    EXPECT_TRUE(fs::is_symlink(dir / "via.orv"));

    // An ordinary user: a file of another user that only its owner may write
    // (made by root here, when the tests run as root), and the user's own
    // file at 0444, are both refused; the user's own writable file is written.
    const fs::path others = dir / "others.orv";
    const fs::path ownLocked = dir / "own-locked.orv";
    const fs::path own = dir / "own.orv";
    for (const fs::path& p : {others, ownLocked, own}) put(p, "kept");
    ::chmod(others.c_str(), 0644);
    ::chmod(ownLocked.c_str(), 0444);
    ::chmod(own.c_str(), 0644);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(ownLocked.c_str(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chown(own.c_str(), kNobody, kNogroup), 0);
    }
    const int status = asOrdinaryUser([&] {
        if (root && !base::isReadOnlyFile(others)) return false;
        if (!base::isReadOnlyFile(ownLocked) || base::isReadOnlyFile(own)) return false;
        std::error_code code;
        if (root && (base::writeFileAtomically(others, "lost", nullptr, &code) || code.value() != EACCES))
            return false;
        if (base::writeFileAtomically(ownLocked, "lost", nullptr, &code) || code.value() != EACCES) return false;
        return base::writeFileAtomically(own, "written");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bytesOf(others), "kept");
    EXPECT_EQ(bytesOf(ownLocked), "kept");
    EXPECT_EQ(bytesOf(own), "written");
    EXPECT_EQ(modeOf(ownLocked), 0444u);
}

TEST_F(SafeReplace, AReplacedFileKeepsItsOwnerAndGroup) {
    const fs::path path = dir / "shared.orv";
    put(path, "old");
    ::chmod(path.c_str(), 0666);
    const bool root = ::geteuid() == 0;
    // Root gives the file to another user first and writes it; otherwise the
    // file is the user's own and keeps its group.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(base::writeFileAtomically(path, "new"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    // An ordinary user writing a file of another that all may write: the
    // file becomes the writer's (the system allows no other), its mode stays.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
        EXPECT_EQ(asOrdinaryUser([&] { return base::writeFileAtomically(path, "by nobody"); }), 0);
        EXPECT_EQ(bytesOf(path), "by nobody");
        EXPECT_EQ(modeOf(path), 0666u);
    }
}

// The temporary files a write leaves when killed: named with the writer's
// pid, removed by the next write of the same file, while another target's,
// one a live writer holds, and files of the user that only look alike stay.
TEST_F(SafeReplace, TemporaryFilesCarryThePidAndStaleOnesAreRemoved) {
    const fs::path target = dir / "work.orv";
    put(target, "old");
    const std::string big(300000, 'b');
    const pid_t killed = ::fork();
    if (killed == 0) {
        base::injectFileFault(base::FileFault{base::FileFault::Kind::kill, target, 100000, 0});
        base::writeFileAtomically(target, big);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = listing(dir);
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    const std::string stale = left[0] == "work.orv" ? left[1] : left[0];
    const std::string prefix = ".work.orv." + std::to_string(killed) + ".";
    EXPECT_EQ(stale.rfind(prefix, 0), 0u) << stale;
    EXPECT_EQ(stale.size(), prefix.size() + 6 + 4) << stale;
    EXPECT_EQ(stale.substr(stale.size() - 4), ".tmp") << stale;
    EXPECT_EQ(fs::file_size(dir / stale), 100000u);

    // A writer still at work: a process holding its temporary file locked.
    const std::string held = ".work.orv." + std::to_string(::getpid()) + ".Held01.tmp";
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open((dir / held).c_str(), O_CREAT | O_RDWR, 0600);
        ::flock(fd, LOCK_EX);
        char c = 'r';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::vector<std::string> unrelated = {".work.orv.backup", ".work.orv.12.abcdef.tmp.keep",
                                                ".other.orv.12.abcdef.tmp", "work.orv.12.abcdef.tmp",
                                                ".work.orv.x12.abcdef.tmp"};
    for (const std::string& name : unrelated) put(dir / name, "user's");

    std::string error;
    ASSERT_TRUE(base::writeFileAtomically(target, "new", &error)) << error;
    EXPECT_EQ(bytesOf(target), "new");
    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_TRUE(fs::exists(dir / held)) << "a live writer's file was removed";
    for (const std::string& name : unrelated) EXPECT_EQ(bytesOf(dir / name), "user's") << name;

    (void)!::write(release[1], &c, 1);
    ::waitpid(holder, &status, 0);
    // Its writer gone, the next write clears it.
    ASSERT_TRUE(base::writeFileAtomically(target, "newer"));
    EXPECT_FALSE(fs::exists(dir / held));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// Two processes saving the same file at once: each one's cleaning of stale
// temporaries never takes away the other's file in the middle of its write.
TEST_F(SafeReplace, WritersOfOneFileAtOnceNeverLoseTheirTemporaryFile) {
    const fs::path target = dir / "work.orv";
    put(target, "old");
    std::vector<pid_t> children;
    for (int w = 0; w < 3; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string bytes(20000 + w, static_cast<char>('a' + w));
            for (int i = 0; i < 150; ++i)
                if (!base::writeFileAtomically(target, bytes)) ::_exit(1);
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed: " << status;
    }
    EXPECT_EQ(listing(dir), std::vector<std::string>{"work.orv"});
    const std::string now = bytesOf(target);
    EXPECT_TRUE(now.size() >= 20000 && now.size() <= 20002 && now.find_first_not_of(now[0]) == std::string::npos);
}

TEST_F(SafeReplace, AStampTellsWhetherTheFileChangedOnDisk) {
    const fs::path path = dir / "w.orv";
    const std::string bytes = "{\"layouts\": []}";
    ASSERT_TRUE(base::writeFileAtomically(path, bytes));
    const std::optional<base::FileStamp> stamp = base::stampFile(path, bytes);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->size, bytes.size());
    EXPECT_FALSE(base::changedSince(path, *stamp));

    struct Case {
        const char* what;
        std::function<void()> change;
        bool changed;
    };
    const auto setTime = [&](int64_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    const Case cases[] = {
        {"touched only", [&] { setTime(1000000); }, false},
        {"same bytes written again", [&] { put(path, bytes); setTime(2000000); }, false},
        {"other bytes of the same size", [&] { put(path, "{\"layouts\": [1]"); setTime(3000000); }, true},
        {"other bytes, same size and time", [&] {
             put(path, "{\"layouts\": [2]");
             const struct timespec times[2] = {{0, 0}, {stamp->modifiedNs / 1000000000, stamp->modifiedNs % 1000000000}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }, false},  // what size and time cannot tell is not looked for
        {"longer", [&] { put(path, bytes + " "); }, true},
        {"gone", [&] { fs::remove(path); }, false},
    };
    for (const Case& c : cases) {
        put(path, bytes);
        const struct timespec times[2] = {{0, 0}, {stamp->modifiedNs / 1000000000, stamp->modifiedNs % 1000000000}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        ASSERT_FALSE(base::changedSince(path, *stamp)) << c.what;
        c.change();
        EXPECT_EQ(base::changedSince(path, *stamp), c.changed) << c.what;
    }
}

}  // namespace
