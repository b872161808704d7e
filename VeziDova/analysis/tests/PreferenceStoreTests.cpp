// ctest-labels: analysis
#include "VeziDova/analysis/PreferenceStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileIO.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be read comes back as the text "<missing>", so a comparison fails with a
// readable message instead of dereferencing an empty optional.
std::string readAll(const fs::path& p) { return base::readFile(p).value_or("<missing>"); }

class PreferenceFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel out of each other's folders.
        // Ids get reused, so leftovers under the same name are cleared before the folder is made.
        dir_ = fs::temp_directory_path() / ("orv-prefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "preferences.json";
    }
    void TearDown() override {
        // Deleting entries needs write and search permission on the folder, so the owner's rights
        // are restored before removal.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    fs::path file_;
};

// What every store owes its users, in memory and in a file alike.
void exerciseStore(PreferenceStore& store) {
    // The explicit length is needed because the first byte is NUL, which would otherwise end the
    // string at once. The four bytes are also invalid UTF-8 and include a JSON quote and brace, so
    // they can't be stored as plain JSON text.
    const std::string binary("\x00\xff{\"", 4);
    EXPECT_FALSE(store.contains("k"));
    EXPECT_EQ(store.data("k"), std::nullopt);
    EXPECT_TRUE(store.setData("k", "v1"));
    EXPECT_TRUE(store.setData("k", "v2"));
    EXPECT_TRUE(store.setData("b", binary));
    EXPECT_EQ(store.data("k"), "v2");
    EXPECT_EQ(store.data("b"), binary);
    EXPECT_EQ(store.entries(), (PreferenceStore::Entries{{"b", binary}, {"k", "v2"}}));
    // Only "k" is removed; "b" stays behind, and the reopening test relies on finding it.
    EXPECT_TRUE(store.remove("k"));
    EXPECT_FALSE(store.remove("k"));
    EXPECT_FALSE(store.contains("k"));
}

TEST(MemoryPreferenceStore, KeepsBytesUnderKeys) {
    MemoryPreferenceStore store;
    exerciseStore(store);
    store.setOtherValue("n");
    // A key can be present yet hold no bytes, so an empty result from data() doesn't prove the key
    // is absent.
    EXPECT_TRUE(store.contains("n"));
    EXPECT_EQ(store.data("n"), std::nullopt);
}

TEST_F(PreferenceFile, KeepsBytesUnderKeysAcrossOpenings) {
    {
        JSONFilePreferenceStore store(file_);
        exerciseStore(store);
    }
    JSONFilePreferenceStore reopened(file_);
    EXPECT_EQ(reopened.data("b"), std::string("\x00\xff{\"", 4));
    EXPECT_FALSE(reopened.contains("k"));
}

TEST_F(PreferenceFile, ValuesOfAnotherKindSurviveButHoldNoBytes) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store reads it. "dg==" is base64 for the single byte 0x76, "v".
    std::ofstream(file_) << R"({"n": 5, "t": "not base64!", "s": "dg=="})";
    JSONFilePreferenceStore store(file_);
    EXPECT_TRUE(store.contains("n"));
    EXPECT_EQ(store.data("n"), std::nullopt);
    EXPECT_EQ(store.data("s"), "v");
    EXPECT_EQ(store.entries(),
              (PreferenceStore::Entries{{"n", std::nullopt}, {"s", "v"}, {"t", std::nullopt}}));
    // This write must carry "n" and "t" along, though neither can be read as bytes.
    ASSERT_TRUE(store.setData("new", "x"));
    JSONFilePreferenceStore reopened(file_);
    EXPECT_TRUE(reopened.contains("n"));
    EXPECT_TRUE(reopened.contains("t"));
}

TEST_F(PreferenceFile, AnUnparsableFileIsMovedAsideNeverOverwritten) {
    // The cases are truncated JSON, valid JSON that is an array rather than an object, and bytes
    // that are not UTF-8.
    for (const char* damaged : {"{\"a\": ", "[1, 2]", "\xff\xfe"}) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(file_, std::ios::binary) << damaged;
        JSONFilePreferenceStore store(file_);
        ASSERT_TRUE(store.movedAside()) << damaged;
        EXPECT_EQ(readAll(*store.movedAside()), damaged);
        EXPECT_FALSE(store.contains("a"));
        EXPECT_TRUE(store.setData("a", "1"));
        EXPECT_EQ(readAll(*store.movedAside()), damaged);
        EXPECT_EQ(JSONFilePreferenceStore(file_).data("a"), "1");
    }
    // A second damaged file goes beside the first rather than over it.
    std::ofstream(file_) << "garbage";
    // The last loop round left its moved file in the folder, so the first name is taken and the
    // suffix becomes -2.
    JSONFilePreferenceStore again(file_);
    ASSERT_TRUE(again.movedAside());
    EXPECT_EQ(again.movedAside()->filename(), "preferences.json.unreadable-2");
}

TEST_F(PreferenceFile, SomethingThatIsNotAFileIsLeftAloneAndNeverWritten) {
    // A folder, or a pipe that would hold a read forever, in the file's place.
    fs::create_directory(file_);
    std::ofstream(file_ / "inside") << "kept";
    {
        JSONFilePreferenceStore store(file_);
        EXPECT_FALSE(store.movedAside());
        EXPECT_FALSE(store.writable());
        // False reports that nothing was persisted; the value is still kept in memory.
        EXPECT_FALSE(store.setData("a", "1"));
        EXPECT_EQ(store.data("a"), "1");  // for this run only
    }
    EXPECT_EQ(readAll(file_ / "inside"), "kept");
    fs::remove_all(file_);
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so a constructor that
    // tried it would hang here.
    JSONFilePreferenceStore store(file_);
    EXPECT_FALSE(store.writable());
    EXPECT_TRUE(fs::is_fifo(file_));
}

TEST_F(PreferenceFile, ChangesReplaceTheFileWhole) {
    JSONFilePreferenceStore store(file_);
    ASSERT_TRUE(store.setData("a", std::string(100000, 'x')));
    // Going from 100000 bytes to 5 would expose a stale tail if the file were overwritten in place
    // without truncation.
    ASSERT_TRUE(store.setData("a", "short"));
    // No temporary file stays behind in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(JSONFilePreferenceStore(file_).data("a"), "short");
}

}  // namespace
