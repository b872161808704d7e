// Replacing a file's bytes in one step: a write that fails (full disk, a
// folder that cannot be written, a path that vanished, a rename refused)
// leaves the old file as it was and nothing beside it, and a process killed
// at any moment of a write leaves the old file or the new one, never a mix.

#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "orv-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        target = dir / "work.orv";
        std::ofstream(target, std::ios::binary) << oldBytes;
    }
    void TearDown() override {
        base::injectFileFault(std::nullopt);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Everything in the folder other than the target: left-over temporary files.
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path() != target) out.push_back(entry.path().filename().string());
        return out;
    }

    fs::path dir, target;
    const std::string oldBytes = std::string(3000, 'o') + "old end";
    // Larger than one write of the system's, so kills fall between pieces too.
    const std::string newBytes = [] {
        std::string s;
        for (int i = 0; s.size() < 200000; ++i) s += "new line " + std::to_string(i) + '\n';
        return s;
    }();
};

TEST_F(AtomicWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    using Kind = base::FileFault::Kind;
    struct Case {
        const char* what;
        Kind kind;
        uint64_t atByte;
        int error;
    };
    const Case cases[] = {
        {"disk full at the first byte", Kind::write, 0, ENOSPC},
        {"disk full half-way", Kind::write, 70000, ENOSPC},
        {"disk full after the last byte", Kind::write, 199999, ENOSPC},
        {"read-only folder", Kind::create, 0, EACCES},
        {"read-only file system", Kind::create, 0, EROFS},
        {"rename refused", Kind::rename, 0, EPERM},
    };
    for (const Case& c : cases) {
        base::injectFileFault(base::FileFault{c.kind, target, c.atByte, c.error});
        std::string error;
        std::error_code code;
        EXPECT_FALSE(base::writeFileAtomically(target, newBytes, &error, &code)) << c.what;
        EXPECT_EQ(code.value(), c.error) << c.what << ": " << error;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(bytesOf(target), oldBytes) << c.what;
        EXPECT_TRUE(strays().empty()) << c.what << ": " << ::testing::PrintToString(strays());
    }
    // The fault belongs to its path: another file is written as usual.
    base::injectFileFault(base::FileFault{Kind::write, dir / "other.orv", 0, ENOSPC});
    EXPECT_TRUE(base::writeFileAtomically(target, newBytes));
    EXPECT_EQ(bytesOf(target), newBytes);
}

// Bytes given in pieces as they are made: the file holds them all in
// order; a write that fails part-way stops the producer there; a producer
// that gives up by throwing leaves the old file, nothing beside it, and its
// exception to the caller.
TEST_F(AtomicWrite, BytesMadeInPiecesAreWrittenOrLeaveTheOldFile) {
    const auto inPieces = [&](size_t& made) {
        return [&](const std::function<void(std::string_view)>& write) {
            for (size_t at = 0; at < newBytes.size(); at += 4096) {
                write(std::string_view(newBytes).substr(at, 4096));
                made = at + 4096;
            }
        };
    };
    size_t made = 0;
    uint64_t written = 0;
    EXPECT_TRUE(base::writeFileAtomically(target, inPieces(made), nullptr, nullptr, base::Flush::toDisk, &written));
    EXPECT_EQ(bytesOf(target), newBytes);
    EXPECT_EQ(written, newBytes.size());
    EXPECT_TRUE(strays().empty());

    std::ofstream(target, std::ios::binary | std::ios::trunc) << oldBytes;
    base::injectFileFault(base::FileFault{base::FileFault::Kind::write, target, 70000, ENOSPC});
    std::error_code code;
    made = 0;
    EXPECT_FALSE(base::writeFileAtomically(target, inPieces(made), nullptr, &code));
    EXPECT_EQ(code.value(), ENOSPC);
    EXPECT_LT(made, size_t{80000}) << "the producer went on after the failed piece";
    EXPECT_EQ(bytesOf(target), oldBytes);
    EXPECT_TRUE(strays().empty()) << ::testing::PrintToString(strays());
    base::injectFileFault(std::nullopt);

    struct GaveUp {};
    EXPECT_THROW(base::writeFileAtomically(
                     target,
                     [&](const std::function<void(std::string_view)>& write) {
                         write(newBytes);
                         throw GaveUp{};
                     },
                     nullptr),
                 GaveUp);
    EXPECT_EQ(bytesOf(target), oldBytes);
    EXPECT_TRUE(strays().empty()) << ::testing::PrintToString(strays());
}

TEST_F(AtomicWrite, APathWhoseFolderVanishedFailsWithItsReason) {
    const fs::path gone = dir / "gone";
    fs::create_directories(gone);
    fs::remove(gone);
    std::error_code code;
    EXPECT_FALSE(base::writeFileAtomically(gone / "work.orv", newBytes, nullptr, &code));
    EXPECT_EQ(code.value(), ENOENT);
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(AtomicWrite, AFileOpenedForReadingCanBeMadeToFail) {
    base::injectFileFault(base::FileFault{base::FileFault::Kind::openForReading, target, 0, EACCES});
    std::string error;
    EXPECT_FALSE(base::readFile(target, UINT64_MAX, &error));
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    base::injectFileFault(std::nullopt);
    EXPECT_EQ(base::readFile(target).value_or(""), oldBytes);
}

// Runs one write in a child process that the fault kills; the target then
// holds what a crash at that moment leaves.
std::string contentAfterKilledWrite(const fs::path& target, const std::string& bytes, uint64_t atByte,
                                    base::Flush flush = base::Flush::toDisk) {
    const pid_t child = ::fork();
    if (child == 0) {
        base::injectFileFault(base::FileFault{base::FileFault::Kind::kill, target, atByte, 0});
        base::writeFileAtomically(target, bytes, nullptr, nullptr, flush);
        ::_exit(3);  // not reached: the fault kills the write first
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "at byte " << atByte << ": " << status;
    return bytesOf(target);
}

TEST_F(AtomicWrite, AProcessKilledAtAnyByteOfAWriteLeavesTheOldFile) {
    // With or without waiting for the disk: a process that dies never leaves a torn file.
    for (const base::Flush flush : {base::Flush::toDisk, base::Flush::none}) {
        const int mode = static_cast<int>(flush);
        for (uint64_t at = 0; at <= newBytes.size(); at += at < 64 ? 1 : 4093) {
            ASSERT_EQ(contentAfterKilledWrite(target, newBytes, at, flush), oldBytes)
                << "killed at byte " << at << ", flush " << mode;
        }
        // Killed after the last byte is written, before the rename.
        EXPECT_EQ(contentAfterKilledWrite(target, newBytes, newBytes.size(), flush), oldBytes) << "flush " << mode;
    }
}

TEST_F(AtomicWrite, AProcessKilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
    // A child that writes the two contents in turn, over and over, killed
    // from outside after a different wait each time: whatever it was doing,
    // the file is one of the two whole contents.
    int oldSeen = 0, newSeen = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Half of the writes do not wait for the disk.
            for (int i = 0;; ++i)
                base::writeFileAtomically(target, i % 2 ? oldBytes : newBytes, nullptr, nullptr,
                                          i % 4 < 2 ? base::Flush::toDisk : base::Flush::none);
        }
        ::usleep(static_cast<useconds_t>(300 + round * 137 % 2500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = bytesOf(target);
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.size() << " bytes";
        (now == oldBytes ? oldSeen : newSeen)++;
    }
    EXPECT_GT(oldSeen + newSeen, 0);
}

}  // namespace
