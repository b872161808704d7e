// The association of workspace files in a scratch data folder: written once,
// left alone when equal (also when only the normalisation differs), one value
// rewritten when another program changed it; and the two readers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "OrvantaWinApp/startup/FileAssociation.h"
#include "base/FileIO.h"
#include "base/UserFolder.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

AssociationValues sampleValues() {
    AssociationValues v;
    v.description = "Orvanta ワークスペース";
    v.icon = "/opt/Orvanta Test/AppIcon.png";
    v.command = desktopExecValue("/opt/Orvanta Test/bin/orvanta");
    v.orvPattern = v.riduPattern = true;
    return v;
}

class FileAssociationTest : public ::testing::Test {
protected:
    int run(const AssociationValues& v) {
        return registerFileAssociationAt(scratch.path(), v, [&](const fs::path&) { ++notified; });
    }
    fs::path desktop() const { return scratch.path() / "applications" / "orvanta-workspace.desktop"; }
    fs::path mime() const { return scratch.path() / "mime" / "packages" / "orvanta-workspace.xml"; }
    testsupport::ScratchDir scratch{"assoc"};
    int notified = 0;
};

TEST_F(FileAssociationTest, FiveThenNoneThenOneForAChangedRidu) {
    ASSERT_TRUE(scratch.ok());
    const AssociationValues v = sampleValues();
    EXPECT_EQ(run(v), 5);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(run(v), 0);
    EXPECT_EQ(notified, 1);

    // Another program claims .ridu.
    std::string xml = *base::readFile(mime());
    const size_t at = xml.find("    <glob pattern=\"*.ridu\"/>\n");
    ASSERT_NE(at, std::string::npos);
    xml.erase(at, std::string("    <glob pattern=\"*.ridu\"/>\n").size());
    ASSERT_TRUE(base::writeFileAtomically(mime(), xml));
    const auto desktopBefore = base::readFile(desktop());
    EXPECT_EQ(run(v), 1);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(base::readFile(desktop()), desktopBefore);  // the other file is not touched
    EXPECT_EQ(run(v), 0);
}

TEST_F(FileAssociationTest, ValuesCompareAfterNormalisation) {
    AssociationValues v = sampleValues();
    v.description = "Caf\xC3\xA9";  // é precomposed
    EXPECT_EQ(run(v), 5);
    v.description = "Cafe\xCC\x81";  // e + combining acute
    EXPECT_EQ(run(v), 0);
    v.icon = "/elsewhere/AppIcon.png";
    v.command = desktopExecValue("/elsewhere/orvanta");
    EXPECT_EQ(run(v), 2);
}

TEST_F(FileAssociationTest, UnreadableFilesAreReplaced) {
    fs::create_directories(mime().parent_path());
    ASSERT_TRUE(base::writeFileAtomically(mime(), "<!DOCTYPE x [<!ENTITY a \"b\">]><mime-info/>"));
    EXPECT_EQ(run(sampleValues()), 5);
    EXPECT_TRUE(readMimePackage(*base::readFile(mime())));
}

TEST(DesktopEntry, ExecQuotingAndStringEscapes) {
    EXPECT_EQ(desktopExecValue("/opt/a b/orvanta"), "\"/opt/a b/orvanta\" %f");
    EXPECT_EQ(desktopExecValue("/x/$y`z\"\\100%"), "\"/x/\\$y\\`z\\\"\\\\100%%\" %f");
    const auto values = readDesktopEntryValues(
        "# c\n[Other]\nName=no\n[Desktop Entry]\nName = A\\sB\\\\C\r\nExec=\\s x\nbroken line\n=v\n");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Name", "A B\\C"}));
    EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"Exec", "  x"}));
}

TEST(MimePackage, ReadsOurTypeOnly) {
    const auto v = readMimePackage(
        "<?xml version=\"1.0\"?><mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
        "<mime-type type=\"text/other\"><comment>no</comment><glob pattern=\"*.no\"/></mime-type>"
        "<mime-type type=\"application/x-orvanta-workspace\"><comment xml:lang=\"de\">x</comment>"
        "<comment>A &amp; B</comment><glob pattern=\"*.orv\"/><sub><glob pattern=\"*.deep\"/></sub>"
        "</mime-type></mime-info>");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->comment, std::optional<std::string>("A & B"));
    EXPECT_EQ(v->globs, (std::vector<std::string>{"*.orv"}));
    EXPECT_FALSE(readMimePackage("<mime-info>"));
    EXPECT_FALSE(readMimePackage(""));
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<a>";
    for (int i = 0; i < 100; ++i) deep += "</a>";
    EXPECT_FALSE(readMimePackage(deep));
}

}  // namespace

namespace {

// A run whose per-user folder stands elsewhere (a scenario run) leaves the
// desktop's association alone, whatever the data home says.
TEST(FileAssociationOverride, RunsWithAStandInUserFolderWriteNothing) {
    testsupport::ScratchDir data{"assoc-data"};
    testsupport::ScratchDir stand{"assoc-stand"};
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    base::setPerUserFolderOverride(stand.path() / "Orvanta");
    registerFileAssociationWin(std::nullopt);
    base::setPerUserFolderOverride(std::nullopt);
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(fs::exists(data.path() / "applications"));
    EXPECT_FALSE(fs::exists(data.path() / "mime"));
}

}  // namespace

namespace {

// Who makes the run-time association: only an installed program, and only
// while the desktop knows no installed entry; an installed entry there
// takes the run-time one's place.
TEST(FileAssociationPlan, OnlyAnInstalledProgramWithoutASystemEntryRegisters) {
    testsupport::ScratchDir root{"assoc-plan"};
    const fs::path prefix = root / "opt";
    const fs::path installed = prefix / "bin" / "orvanta";
    const fs::path build = root / "build" / "bin" / "orvanta";
    for (const fs::path& exe : {installed, build}) {
        fs::create_directories(exe.parent_path());
        std::ofstream(exe) << "x";
    }
    fs::create_directories(prefix / "share" / "applications");
    std::ofstream(prefix / "share" / "applications" / kInstalledDesktopFile) << "[Desktop Entry]\n";
    const fs::path system = root / "usr" / "share";
    fs::create_directories(system / "applications");

    EXPECT_EQ(planFileAssociationWin(build, {system}), AssociationPlanWin::leaveAlone);
    EXPECT_EQ(planFileAssociationWin(fs::path(), {system}), AssociationPlanWin::leaveAlone);
    EXPECT_EQ(planFileAssociationWin(installed, {system}), AssociationPlanWin::registerHere);
    std::ofstream(system / "applications" / kInstalledDesktopFile) << "[Desktop Entry]\n";
    EXPECT_EQ(planFileAssociationWin(installed, {root / "none", system}), AssociationPlanWin::removeRunTimeEntry);

    // The removal takes what the run-time association wrote.
    testsupport::ScratchDir data{"assoc-remove"};
    AssociationValues v = sampleValues();
    EXPECT_EQ(registerFileAssociationAt(data.path(), v, nullptr), 5);
    EXPECT_TRUE(removeFileAssociationAt(data.path()));
    EXPECT_FALSE(fs::exists(data.path() / "applications" / "orvanta-workspace.desktop"));
    EXPECT_FALSE(fs::exists(data.path() / "mime" / "packages" / "orvanta-workspace.xml"));
    EXPECT_FALSE(removeFileAssociationAt(data.path()));
}

// The entry names the type in both languages whatever the run speaks, so a
// launch in the other language rewrites nothing.
TEST(FileAssociationPlan, BothLanguagesAreWrittenOnce) {
    testsupport::ScratchDir data{"assoc-lang"};
    AssociationValues v = sampleValues();
    v.description = "Orvanta workspace";
    v.descriptionJa = "Orvanta ワークスペース";
    EXPECT_EQ(registerFileAssociationAt(data.path(), v, nullptr), 5);
    EXPECT_EQ(registerFileAssociationAt(data.path(), v, nullptr), 0);
    const std::string entry = *base::readFile(data.path() / "applications" / "orvanta-workspace.desktop");
    EXPECT_NE(entry.find("\nName=Orvanta workspace\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nName[ja]=Orvanta ワークスペース\n"), std::string::npos) << entry;
    const std::string mime = *base::readFile(data.path() / "mime" / "packages" / "orvanta-workspace.xml");
    EXPECT_NE(mime.find("<comment xml:lang=\"ja\">Orvanta ワークスペース</comment>"), std::string::npos) << mime;
    EXPECT_EQ(readMimePackage(mime)->comment, std::optional<std::string>("Orvanta workspace"));
}

}  // namespace
