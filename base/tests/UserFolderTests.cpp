// ctest-labels: analysis
#include "base/UserFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One row of the lookup table: the variables the fake environment holds, the account's home passed
// beside them, and the path and shared flag expected back. A name missing from env reads as unset,
// which is not the same as a name mapped to an empty text.
struct FolderCase {
    std::map<std::string, std::string> env;
    std::string accountHome;
    std::string expected;
    bool inSharedTemp;
};

// The fallbacks are tried in turn: an absolute XDG_DATA_HOME, an absolute HOME, the account's own
// home, then the temporary folder with the number added to the name. Empty and relative values are
// passed over, so the fourth row, with both variables empty, ends at /home/acc. Only the last step
// sets the shared flag.
TEST(UserFolder, FollowsTheDataHomeThenTheHomeFolderThenTheTemporaryFolder) {
    const FolderCase cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/home/acc", "/data/Orvanta", false},
        {{{"HOME", "/home/u"}}, "/home/acc", "/home/u/.local/share/Orvanta", false},
        // A relative data home is ignored, as the base directory rules ask.
        {{{"XDG_DATA_HOME", "rel/data"}, {"HOME", "/home/u"}}, "", "/home/u/.local/share/Orvanta", false},
        {{{"XDG_DATA_HOME", ""}, {"HOME", ""}}, "/home/acc", "/home/acc/.local/share/Orvanta", false},
        {{{"HOME", "relative"}}, "", "/tmp/x/Orvanta-1234", true},
        {{}, "", "/tmp/x/Orvanta-1234", true},
    };
    for (const FolderCase& c : cases) {
        const base::PerUserFolder folder = base::locatePerUserFolder(
            [&](const char* name) -> const char* {
                // The returned pointer points into c.env, which outlives the call, so no copy is
                // needed here.
                auto it = c.env.find(name);
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            c.accountHome, "/tmp/x", 1234);
        EXPECT_EQ(folder.path, fs::path(c.expected)) << testing::PrintToString(c.env);
        EXPECT_EQ(folder.inSharedTemp, c.inSharedTemp) << testing::PrintToString(c.env);
    }
}

class UserFolderOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. The remove_all below clears what an earlier process with the same id may have
        // left behind.
        root_ = fs::temp_directory_path() / ("orv-userfolder-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(UserFolderOnDisk, CreatesTheFolderAndItsParents) {
    const base::PerUserFolder folder{root_ / "a" / "b" / "Orvanta", false};
    EXPECT_EQ(base::ensureFolder(folder), folder.path);
    EXPECT_TRUE(fs::is_directory(folder.path));
    // An existing folder is taken as it is.
    EXPECT_EQ(base::ensureFolder(folder), folder.path);
}

// A plain file already holds the name, so no folder can be made there; the failure must come back
// as nullopt, not as the path.
TEST_F(UserFolderOnDisk, RefusesAFileInItsPlace) {
    const base::PerUserFolder folder{root_ / "Orvanta", false};
    std::ofstream(folder.path) << "x";
    EXPECT_EQ(base::ensureFolder(folder), std::nullopt);
}

TEST_F(UserFolderOnDisk, UnderTheSharedTemporaryFolderTakesOnlyAPrivateFolderOfOurOwn) {
    const base::PerUserFolder made{root_ / "Orvanta-mine", true};
    ASSERT_EQ(base::ensureFolder(made), made.path);
    struct stat st {};
    // lstat reports on the entry itself and not on what a link leads to. The mask keeps the
    // permission bits alone, so 0700 means that only the owner has access.
    ASSERT_EQ(::lstat(made.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's link planted under the expected name is not followed.
    fs::create_directories(root_ / "elsewhere");
    // The target is a real folder made by this same process, so the refusal has to come from the
    // entry being a link.
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "Orvanta-link");
    EXPECT_EQ(base::ensureFolder({root_ / "Orvanta-link", true}), std::nullopt);

    // Nor is a folder that others may write into.
    fs::create_directories(root_ / "Orvanta-open");
    // The mode given at creation is cut down by the umask, so the open permissions are set in a
    // step of their own.
    fs::permissions(root_ / "Orvanta-open", fs::perms::all);
    EXPECT_EQ(base::ensureFolder({root_ / "Orvanta-open", true}), std::nullopt);
}

TEST_F(UserFolderOnDisk, ThisProcessUsesItsDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards old is
    // only tested for null, to tell an unset variable from an empty one when it is put back.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    EXPECT_EQ(base::perUserFolder(), root_ / "Orvanta");
    EXPECT_EQ(base::ensurePerUserFolder(), root_ / "Orvanta");
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(UserFolderOnDisk, AnOverrideStandsInForTheEnvironment) {
    const fs::path stand = root_ / "run" / "user-settings" / "Orvanta";
    // The override belongs to the process and not to the fixture, so each test that sets one ends
    // by passing nullopt; otherwise later tests in the same process would still get this path.
    base::setPerUserFolderOverride(stand);
    EXPECT_EQ(base::perUserFolder(), stand);
    EXPECT_EQ(base::ensurePerUserFolder(), stand);
    EXPECT_TRUE(fs::is_directory(stand));
    base::setPerUserFolderOverride(std::nullopt);
    EXPECT_FALSE(base::perUserFolderOverride());
    EXPECT_NE(base::perUserFolder(), stand);
}

TEST_F(UserFolderOnDisk, AnOverrideInTheSharedTemporaryFolderIsMadeWhenFirstWritten) {
    // Made only when asked for, private, and checked as the shared form is.
    const fs::path stand = root_ / "orv-run-settings";
    base::setPerUserFolderOverrideInSharedTemp(stand);
    EXPECT_EQ(base::perUserFolder(), stand);
    // Neither setting the override nor asking for its path touches the disk; the folder appears
    // only with the ensure call that follows.
    EXPECT_FALSE(fs::exists(stand));
    EXPECT_EQ(base::ensurePerUserFolder(), stand);
    struct stat st {};
    ASSERT_EQ(::lstat(stand.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted under the name before the first write is not followed.
    const fs::path planted = root_ / "orv-run-planted";
    fs::create_directories(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", planted);
    // This replaces the override set above; there is no need to clear that one first.
    base::setPerUserFolderOverrideInSharedTemp(planted);
    EXPECT_EQ(base::ensurePerUserFolder(), std::nullopt);

    // A plain override is made with its parents and taken as it is.
    const fs::path plain = root_ / "run" / "Orvanta";
    base::setPerUserFolderOverride(plain);
    EXPECT_EQ(base::ensurePerUserFolder(), plain);
    base::setPerUserFolderOverride(std::nullopt);
}

}  // namespace
