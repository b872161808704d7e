// fontconfig's answers kept between runs: a later store answers from the
// record without reading fontconfig, and gives exactly what fontconfig gives;
// any change of what the answers depend on (a rule file, a font folder, the
// environment) or a damaged record sends it back to fontconfig.
// ctest-labels: text

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "native/FontFaces.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
    std::optional<ResolvedFontFile> regular, bold, italic, supplement;
    std::string serving, servingMissing;
    bool operator==(const Answer&) const = default;
};

std::shared_ptr<FontFaceStore> storeWith(std::optional<fs::path> record) {
    FontFaceStore::Limits limits;
    limits.answersRecord = std::move(record);
    return std::make_shared<FontFaceStore>(limits);
}

// What the store answers to the requests of a run, for the family `family`.
Answer askAll(FontFaceStore& store, const std::u16string& family) {
    Answer a;
    a.regular = store.resolveSlot(0, false, false);
    a.bold = store.resolveSlot(2, true, false);
    a.italic = store.resolveSlot(1, false, true);
    a.supplement = store.resolveSupplement(false, false);
    a.serving = store.servingFamily(family, false);
    a.servingMissing = store.servingFamily(u"Nothing Like It Installed", true);
    return a;
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<std::string>& v) {
        if (v) ::setenv(name_, v->c_str(), 1);
        else ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FontMatchCache, ALaterStoreAnswersFromTheRecordAsFontconfigDoes) {
    testsupport::ScratchDir tmp{"fontmatch"};
    ASSERT_TRUE(tmp.ok());
    const fs::path record = tmp / "font-matches";
    for (const std::u16string family : {u"DejaVu Serif", u"Liberation Sans", u"MingMedium", u"IPAPGothic"}) {
        SCOPED_TRACE(std::string(family.begin(), family.end()));
        auto reference = storeWith(std::nullopt);
        const Answer expected = askAll(*reference, family);
        ASSERT_TRUE(expected.regular && expected.supplement);

        auto first = storeWith(record);
        first->prepareFontconfig();
        EXPECT_EQ(askAll(*first, family), expected);
        ASSERT_TRUE(fs::exists(record));

        auto later = storeWith(record);
        later->prepareFontconfig();
        EXPECT_EQ(askAll(*later, family), expected);
        EXPECT_FALSE(later->fontconfigRead()) << bytesOf(record);
        // The faces it opens are the files fontconfig named.
        EXPECT_NE(later->slotFace(0, false, false), nullptr);
    }
}

// The record's name: the program's, then the environment's, in hexadecimal.
bool namedForThisProgram(const std::optional<fs::path>& p, const fs::path& folder) {
    if (!p || p->parent_path() != folder) return false;
    const std::string own = std::string("font-matches.") + program_invocation_short_name + ".";
    const std::string name = p->filename().string();
    return name.size() == own.size() + 16 && name.compare(0, own.size(), own) == 0 &&
           name.find_first_not_of("0123456789abcdef", own.size()) == std::string::npos;
}

TEST(FontMatchCache, EachProgramKeepsItsRecordInTheUsersCacheFolder) {
    {
        ScopedEnv cache("XDG_CACHE_HOME", "/somewhere/cache");
        EXPECT_TRUE(namedForThisProgram(FontSlots::MatchCache::defaultPath(), "/somewhere/cache/orvanta"))
            << FontSlots::MatchCache::defaultPath().value_or("none");
    }
    // A relative cache folder is not one: the default under the home folder.
    ScopedEnv cache("XDG_CACHE_HOME", "relative");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_TRUE(namedForThisProgram(FontSlots::MatchCache::defaultPath(), "/home/someone/.cache/orvanta"))
        << FontSlots::MatchCache::defaultPath().value_or("none");
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(FontSlots::MatchCache::defaultPath(), std::nullopt);
}

// Runs of one program in turn in two environments (a test suite in another
// language beside the usual runs) each keep their record: neither replaces
// the other's and sends it back to fontconfig.
TEST(FontMatchCache, RunsInAnotherEnvironmentLeaveTheUsualRecordBelieved) {
    testsupport::ScratchDir tmp{"fontmatch-env"};
    ASSERT_TRUE(tmp.ok());
    ScopedEnv cache("XDG_CACHE_HOME", (tmp / "cache").string());
    ScopedEnv language("LANGUAGE", std::nullopt);
    const std::optional<fs::path> usual = FontSlots::MatchCache::defaultPath();
    ASSERT_TRUE(usual);
    EXPECT_EQ(FontSlots::MatchCache::defaultPath(), usual) << "the same environment, the same record";
    const Answer expected = askAll(*storeWith(std::nullopt), u"Liberation Sans");

    auto first = storeWith(usual);
    first->prepareFontconfig();
    EXPECT_EQ(askAll(*first, u"Liberation Sans"), expected);
    ASSERT_TRUE(fs::exists(*usual));
    const std::string usualRecord = bytesOf(*usual);
    for (const char* other : {"ja_JP", "en_US"}) {
        SCOPED_TRACE(other);
        ScopedEnv otherLanguage("LANGUAGE", other);
        const std::optional<fs::path> own = FontSlots::MatchCache::defaultPath();
        ASSERT_TRUE(own);
        EXPECT_NE(own, usual);
        EXPECT_EQ(own->parent_path(), usual->parent_path());
        const Answer expectedThere = askAll(*storeWith(std::nullopt), u"Liberation Sans");
        auto there = storeWith(own);
        there->prepareFontconfig();
        EXPECT_EQ(askAll(*there, u"Liberation Sans"), expectedThere);
        EXPECT_TRUE(fs::exists(*own));
    }
    EXPECT_EQ(bytesOf(*usual), usualRecord);
    auto later = storeWith(FontSlots::MatchCache::defaultPath());
    later->prepareFontconfig();
    EXPECT_EQ(askAll(*later, u"Liberation Sans"), expected);
    EXPECT_FALSE(later->fontconfigRead()) << bytesOf(*usual);
}

// Runs in ever new environments (a suite whose every run has scratch folders
// of its own) leave at most a bounded number of one program's records: the
// oldest written go; another program's records and files of other names stay.
TEST(FontMatchCache, RecordsOfFormerEnvironmentsDoNotPileUp) {
    testsupport::ScratchDir tmp{"fontmatch-prune"};
    ASSERT_TRUE(tmp.ok());
    ScopedEnv cache("XDG_CACHE_HOME", (tmp / "cache").string());
    const std::optional<fs::path> own = FontSlots::MatchCache::defaultPath();
    ASSERT_TRUE(own);
    const fs::path folder = own->parent_path();
    fs::create_directories(folder);
    const std::string program = std::string("font-matches.") + program_invocation_short_name + ".";
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> former;
    for (int i = 0; i < 30; ++i) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016x", 0x1000 + i);
        former.push_back(folder / (program + hash));
        tmp.write(fs::relative(former.back(), tmp.path()).string(), "orvanta font matches 2\n");
        // The higher the number, the later written.
        fs::last_write_time(former.back(), now - std::chrono::hours(24 * (40 - i)));
    }
    const std::vector<fs::path> others = {folder / "font-matches.another-program.0000000000000001",
                                          folder / (program + "not-a-hash"), folder / "font-matches"};
    for (const fs::path& p : others) tmp.write(fs::relative(p, tmp.path()).string(), "x\n");

    auto store = storeWith(own);
    store->prepareFontconfig();
    askAll(*store, u"Liberation Sans");
    ASSERT_TRUE(fs::exists(*own));

    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() == own->filename().string().size() && name.compare(0, program.size(), program) == 0) ++kept;
    }
    EXPECT_EQ(kept, 16u) << "this run's record and the 15 written last";
    for (size_t i = 0; i < former.size(); ++i) EXPECT_EQ(fs::exists(former[i]), i >= former.size() - 15) << former[i];
    for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;

    // A later run in the same environment takes its record and removes nothing.
    auto later = storeWith(own);
    later->prepareFontconfig();
    askAll(*later, u"Liberation Sans");
    for (size_t i = former.size() - 15; i < former.size(); ++i) EXPECT_TRUE(fs::exists(former[i])) << former[i];
}

// A fontconfig of the test's own: one rule file, a folder of rule files and
// a folder of fonts, copied from the system's.
struct PrivateFontconfig {
    PrivateFontconfig() {
        fs::create_directories(fonts());
        fs::create_directories(tmp / "conf.d");
        fs::create_directories(tmp / "cache");
        fs::copy_file(kDejaVu, fonts() / "DejaVuSans.ttf");
        writeConfig(fonts());
        config.emplace("FONTCONFIG_FILE", (tmp / "fonts.conf").string());
    }
    fs::path fonts() const { return tmp / "fonts"; }
    // Apart from the rule file: writing the record changes its folder.
    fs::path record() const { return tmp / "record" / "font-matches"; }
    void writeConfig(const fs::path& fontFolder) const {
        tmp.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + fontFolder.string() +
                                         "</dir>\n<cachedir>" + (tmp / "cache").string() +
                                         "</cachedir>\n<include ignore_missing=\"yes\">" +
                                         (tmp / "conf.d").string() + "</include>\n</fontconfig>\n");
    }
    // fontconfig trusts a folder's cache while the folder's time is what the
    // cache says; a change in the same instant as the cache was made would
    // go unseen by fontconfig itself, so the folder is moved on in time.
    static void moveOn(const fs::path& folder) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        const struct timespec times[2] = {{st.st_mtim.tv_sec + 7, 0}, {st.st_mtim.tv_sec + 7, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
    static constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

    testsupport::ScratchDir tmp{"fontmatch"};
    std::optional<ScopedEnv> config;
};

TEST(FontMatchCache, AnyChangeOfWhatTheAnswersDependOnSendsTheStoreBackToFontconfig) {
    struct Case {
        const char* what;
        std::function<void(PrivateFontconfig&)> change;
        bool answerChanges;
    };
    const Case cases[] = {
        {"nothing changed", [](PrivateFontconfig&) {}, false},
        {"a font replaced in the font folder",
         [](PrivateFontconfig& t) {
             fs::remove(t.fonts() / "DejaVuSans.ttf");
             fs::copy_file(PrivateFontconfig::kLiberation, t.fonts() / "Other.ttf");
             PrivateFontconfig::moveOn(t.fonts());
         },
         true},
        {"a rule file added to the folder of rule files",
         [](PrivateFontconfig& t) {
             fs::copy_file(PrivateFontconfig::kLiberation, t.fonts() / "Other.ttf");
             PrivateFontconfig::moveOn(t.fonts());
             t.tmp.write("conf.d/50-test.conf",
                 "<?xml version=\"1.0\"?>\n<fontconfig><match><test name=\"family\"><string>DejaVu Sans</string>"
                 "</test><edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>Liberation Sans</string>"
                 "</edit></match></fontconfig>\n");
         },
         true},
        {"the rule file edited to name another font folder",
         [](PrivateFontconfig& t) {
             fs::create_directories(t.tmp / "fonts2");
             fs::copy_file(PrivateFontconfig::kLiberation, t.tmp / "fonts2" / "Other.ttf");
             t.writeConfig(t.tmp / "fonts2");
         },
         true},
        {"another language", [](PrivateFontconfig&) { ::setenv("FC_LANG", "ja", 1); }, false},
        {"the record cut short", [](PrivateFontconfig& t) { fs::resize_file(t.record(), fs::file_size(t.record()) / 2); },
         false},
        {"the record overwritten with other bytes",
         [](PrivateFontconfig& t) {
             std::string bytes = bytesOf(t.record());
             for (size_t i = 30; i < bytes.size(); i += 37) bytes[i] = static_cast<char>(i * 7);
             t.tmp.write("record/font-matches", bytes);
         },
         false},
        {"a recorded state altered",
         [](PrivateFontconfig& t) {
             std::string bytes = bytesOf(t.record());
             const size_t at = bytes.find("path ");
             ASSERT_NE(at, std::string::npos);
             bytes.insert(bytes.find('\n', at), "9");
             t.tmp.write("record/font-matches", bytes);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh folder and a record made for it.
        ::unsetenv("FC_LANG");
        PrivateFontconfig t;
        ASSERT_TRUE(t.tmp.ok());
        {
            auto maker = storeWith(t.record());
            maker->resolveSlot(0, false, false);
            maker->resolveSupplement(false, false);
            maker->servingFamily(u"DejaVu Sans", false);
        }
        const std::string before = storeWith(std::nullopt)->servingFamily(u"DejaVu Sans", false);
        const auto beforeFile = storeWith(std::nullopt)->resolveSupplement(false, false);
        ASSERT_TRUE(beforeFile);
        ASSERT_EQ(beforeFile->file, (t.fonts() / "DejaVuSans.ttf").string());
        ASSERT_TRUE(fs::exists(t.record()));

        c.change(t);

        auto reference = storeWith(std::nullopt);
        auto recorded = storeWith(t.record());
        recorded->prepareFontconfig();
        EXPECT_EQ(recorded->servingFamily(u"DejaVu Sans", false), reference->servingFamily(u"DejaVu Sans", false));
        EXPECT_EQ(recorded->resolveSupplement(false, false), reference->resolveSupplement(false, false));
        EXPECT_EQ(recorded->resolveSlot(0, false, false), reference->resolveSlot(0, false, false));
        EXPECT_EQ(recorded->fontconfigRead(), std::string(c.what) != "nothing changed");
        if (c.answerChanges) EXPECT_NE(reference->resolveSupplement(false, false), beforeFile);
        else EXPECT_EQ(reference->servingFamily(u"DejaVu Sans", false), before);

        // The record is made again for the inputs as they are now.
        auto again = storeWith(t.record());
        again->prepareFontconfig();
        EXPECT_EQ(again->resolveSupplement(false, false), reference->resolveSupplement(false, false));
        EXPECT_FALSE(again->fontconfigRead());
    }
    ::unsetenv("FC_LANG");
}

}  // namespace
