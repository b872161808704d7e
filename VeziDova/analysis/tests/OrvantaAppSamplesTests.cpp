// ctest-labels: analysis
// Samples entering and leaving the model, and finding the files a workspace names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>

#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"

namespace {

using namespace orvtest;

// Follows samples from a file on disk into the model, into groups and out again, and then the
// search for files by name. Adding a file reads its keywords, registers it in the store and,
// unless told otherwise, copies the linked all-samples gates into it. Batches go through the same
// path but report failures by callback and leave one undo step. Removal takes a sample out of the
// order while group lists and the store keep its id, so undo can bring it back. The LocateSamples
// tests work on bare folders and need no loaded samples.
class ModelSamples : public ModelTest {};

// Each case writes a file with extra keywords and compares the text kept after trimming blanks and
// tabs. In the first, "$P2V" is absent, so the 500 of "$P3V" is not reached. Where "$CYT" is not
// given, the fixture's own instrument name shows.
TEST_F(ModelSamples, AddingReadsTheInstrumentKeywords) {
    auto model = makeModel();
    struct Case {
        std::vector<std::pair<std::string, std::string>> keywords;
        std::string cyt, cytsn;
        std::vector<std::string> pnv;
    } cases[] = {
        {{{"$P1V", " 350\t"}, {"$P3V", "500"}}, "Orvanta Synthetic", "", {"350"}},  // stops at the first gap
        {{{"$CYT", "  Cyto\t"}, {"$CYTSN", "\tSN 7 "}, {"$P1V", "1"}, {"$P2V", "2"}, {"$P3V", "3"}},
         "Cyto",
         "SN 7",
         {"1", "2", "3"}},
        {{}, "Orvanta Synthetic", "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        FCSFixture f = fixture();
        f.extraKeywords = c.keywords;
        const std::string id = add(*model, "k" + std::to_string(n++) + ".fcs", f);
        const OrvantaApp::LoadedFile& file = *model->loadedFile(id);
        EXPECT_EQ(file.compCyt, c.cyt);
        EXPECT_EQ(file.compCytsn, c.cytsn);
        EXPECT_EQ(file.compPnvArr, c.pnv);
        EXPECT_EQ(file.tot, 100);
        EXPECT_EQ(file.dataVer, 1);
        EXPECT_TRUE(file.useComp);
        // The store must know the file under the same id, with the same path and channels as the
        // model.
        EXPECT_EQ(store->entry(id)->path, file.path);
        EXPECT_EQ(store->cachedChannels(id), file.channelList());
    }
    // Without an acquisition date the file's modification time sorts it.
    const std::string id = add(*model, "m.fcs");
    ::utimensat(AT_FDCWD, (dir / "m.fcs").c_str(), std::array<timespec, 2>{{{5000, 0}, {5000, 0}}}.data(), 0);
    // Adding the same path again makes a second sample with its own id and a fresh reading of the
    // file time.
    const std::string again = model->addFile(dir / "m.fcs");
    EXPECT_NE(model->loadedFile(id)->lastModified, model->loadedFile(again)->lastModified);
    EXPECT_EQ(model->loadedFile(again)->lastModified, OrvantaApp::Date(std::chrono::seconds(5000)));
}

TEST_F(ModelSamples, ANewSampleTakesTheLinkedGatesOfAllSamplesOnce) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string l = rect(*model, a, std::nullopt, "L");
    const std::string child = rect(*model, a, l, "L child");
    const std::string twin = rect(*model, a, std::nullopt, "L twin");
    const std::string grouped = rect(*model, a, std::nullopt, "grouped");
    // Link ids come from copies and workspace files; set them by hand here.
    OrvantaApp::GateMap gates = model->loadedFile(a)->gateMap();
    gates.at(l).linkId = "k1";
    // The twin repeats the link of "L", so a new sample may take only the first of the two.
    gates.at(twin).linkId = "k1";
    gates.at(child).linkId = "k2";
    gates.at(grouped).linkId = "k3";
    // The group id alone keeps this gate back, since only gates without one belong to all samples.
    gates.at(grouped).groupId = 1;
    OrvantaApp::GateSnapshot edit = model->captureGateSnapshot();
    edit[a].gates = CowPtr<OrvantaApp::GateMap>::make(gates);
    model->applyGateSnapshot(edit);

    const std::string b = add(*model, "b.fcs");
    EXPECT_EQ(tree(*model, b), (std::vector<std::string>{"L<-", "L child<L"}));
    const OrvantaApp::LoadedFile& file = *model->loadedFile(b);
    // The copies keep the link ids of their originals, so later linked changes can reach them.
    EXPECT_EQ(file.gateMap().at(file.gateIds()[0]).linkId, "k1");
    EXPECT_EQ(file.gateMap().at(file.gateIds()[1]).linkId, "k2");
    EXPECT_FALSE(file.gateMap().at(file.gateIds()[0]).groupId);

    // Without copying (as a workspace load adds them) the sample starts bare.
    const std::string c = model->addFile(dir / "b.fcs", {}, false);
    EXPECT_TRUE(tree(*model, c).empty());
}

TEST_F(ModelSamples, ABatchReportsUnreadableFilesAndRecordsOneStep) {
    auto model = makeModel();
    CallbackLog log;
    log.install(*model);
    int ensured = 0;
    model->onEnsureWorkspaceWindowForFcs = [&] { ++ensured; };
    const fs::path good = writeFcs("good.fcs");
    // The text starts like a sample file, so the failure has to come from reading the rest and not
    // from the name or the first bytes.
    std::ofstream(dir / "bad.fcs") << "FCS3.1 but nothing else";
    ASSERT_EQ(::mkfifo((dir / "pipe.fcs").c_str(), 0600), 0);  // must not hold the batch up
    std::vector<std::string> failed;
    // One good file stands among three that fail: a broken header, a pipe and a missing path.
    // Failures are reported in input order and do not stop the batch.
    const auto ids = model->addFiles({good, dir / "bad.fcs", dir / "pipe.fcs", dir / "missing.fcs"},
                                     [&](const fs::path& url, const std::exception&) { failed.push_back(url.filename()); });
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(failed, (std::vector<std::string>{"bad.fcs", "pipe.fcs", "missing.fcs"}));
    EXPECT_EQ(model->undoLedger().fileUndoCount(), 1);
    EXPECT_EQ(model->lastFolderPath, dir.string());
    EXPECT_EQ(model->order(), ids);
    // The host is asked for a window once for the batch, not once per file.
    EXPECT_EQ(ensured, 1);
    // "All Samples" is active: no group changes.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files"}));

    // A failed add uses no id.
    EXPECT_EQ(model->nextFid() - 1, std::stoll(ids[0].substr(1)));
    // An empty batch still asks the host for a window but leaves no undo step.
    model->addFiles({}, {});
    EXPECT_EQ(ensured, 2);
    EXPECT_EQ(model->undoLedger().fileUndoCount(), 1);
}

TEST_F(ModelSamples, AddingIntoAGroupByIndexOrByName) {
    auto model = makeModel();
    const fs::path a = writeFcs("a.fcs");
    const fs::path b = writeFcs("b.fcs");
    const int64_t g1 = model->addGroup("G1", {});
    model->setActiveGroup(0);
    // The target index wins over the active group 0, and the call also makes the target active.
    auto added = model->addFilesWithOptions({a}, g1, false, std::nullopt, {});
    EXPECT_EQ(model->groups()[1].fileIds, added);
    EXPECT_EQ(model->activeGroup(), 1);

    // By name: a new group coloured by the count of ordinary groups, then the same one again.
    added = model->addFilesWithOptions({b}, 1, true, "Donors", {});
    ASSERT_EQ(model->groups().size(), 3u);
    EXPECT_EQ(model->groups()[2].name, "Donors");
    EXPECT_EQ(model->groups()[2].color, OrvantaApp::groupPalette()[1]);
    EXPECT_EQ(model->groups()[2].fileIds, added);
    EXPECT_EQ(model->activeGroup(), 2);
    // The name "Donors" is found this time, so the new sample is appended to that group; the index
    // -1 plays no part.
    const auto more = model->addFilesWithOptions({a}, -1, true, "Donors", {});
    EXPECT_EQ(model->groups()[2].fileIds, (std::vector<std::string>{added[0], more[0]}));
    // Even with no files the named group is created, and it becomes the active one that the plain
    // add below goes into.
    model->addFilesWithOptions({}, -1, true, "Empty", {});
    EXPECT_EQ(model->groups().back().name, "Empty");
    EXPECT_TRUE(model->groups().back().fileIds.empty());

    // Into the active ordinary group when adding plainly.
    const auto plain = model->addFiles({a}, {});
    EXPECT_EQ(model->groups().back().fileIds, plain);
}

TEST_F(ModelSamples, RemovingSamples) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    model->addGroup("G", {a, b});
    const int64_t steps = model->undoLedger().fileUndoCount();
    // An empty list is no change and must leave no step.
    model->removeFiles({});
    EXPECT_EQ(model->undoLedger().fileUndoCount(), steps);
    model->removeFiles({a});
    EXPECT_EQ(model->order(), (std::vector<std::string>{b}));
    EXPECT_EQ(model->groups()[1].fileIds, (std::vector<std::string>{a, b}));  // group views skip it
    EXPECT_TRUE(store->entry(a));                                            // still registered
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->order(), (std::vector<std::string>{a, b}));

    CallbackLog log;
    // Both models write to the same log, but only the second one acts from here on.
    log.install(*model);
    const auto fresh = makeModel();
    log.install(*fresh);
    // Removing an unknown id still marks the workspace dirty and notifies the host.
    fresh->removeFile("f-nothing");
    EXPECT_TRUE(fresh->wsDirty());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "layout"}));
}

// Holds one model for these tests, because locateSampleFiles and the resolveMissingFCS hook belong
// to an instance; the folder scan and signature test are static.
class LocateSamples : public ModelTest {
protected:
    std::shared_ptr<OrvantaApp> model_ = nullptr;
    void SetUp() override {
        ModelTest::SetUp();
        model_ = makeModel();
    }
};

TEST_F(LocateSamples, RecognisesSampleFilesByExtensionOrSignature) {
    std::ofstream(dir / "signed") << "FCS3.1  rest";
    std::ofstream(dir / "CAPS.FCS") << "not even a header";
    std::ofstream(dir / "run.LMD") << "not even a header";
    std::ofstream(dir / "old.dat") << "FCS9.9";
    std::ofstream(dir / "short") << "FCS3";
    // Opening a pipe for reading normally waits for a writer, so a test that opened one without
    // care would hang here. The second pipe also carries the right extension.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.fcs").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.fcs");
    // The first bytes decide here: "FCS3.1" passes, while "FCS9.9" and the four bytes "FCS3" do
    // not.
    EXPECT_TRUE(OrvantaApp::isFCSFile(dir / "signed"));
    EXPECT_FALSE(OrvantaApp::isFCSFile(dir / "old.dat"));
    EXPECT_FALSE(OrvantaApp::isFCSFile(dir / "short"));
    EXPECT_FALSE(OrvantaApp::isFCSFile(dir / "pipe"));  // returns at once
    EXPECT_FALSE(OrvantaApp::isFCSFile(dir / "nothing"));
    // The scan accepts either the extension, in any case and whatever the content, or the
    // signature. A pipe or folder named ".fcs" is left out, and so is a listed name that is not on
    // disk.
    const auto found = OrvantaApp::scanFolderForSamples(
        dir, {"signed", "CAPS.FCS", "run.LMD", "old.dat", "short", "pipe", "pipe.fcs", "folder.fcs", "unlisted"});
    ASSERT_TRUE(found);
    // Collecting into a set keeps the test independent of the order in which the scan reports
    // files.
    std::set<fs::path> names;
    for (const fs::path& p : *found) names.insert(p.filename());
    EXPECT_EQ(names, (std::set<fs::path>{"signed", "CAPS.FCS", "run.LMD"}));
    // A folder that cannot be read gives no result, which is different from an empty list.
    EXPECT_EQ(OrvantaApp::scanFolderForSamples(dir / "absent", {"signed"}), std::nullopt);
}

TEST_F(LocateSamples, LooksInRecordedFoldersThenTheFcsFolderThenTheWorkspaceFolder) {
    writeFcs("a.fcs", fixture(), dir / "rec");
    writeFcs("b.fcs", fixture(), dir / "fcs");
    writeFcs("c.fcs", fixture(), dir / "ws");
    writeFcs("b.fcs", fixture(), dir / "ws");  // the FCS folder comes first
    // Recorded folders for b and c do not exist, so the search has to move on: b is found in the
    // FCS folder although the workspace folder has one too, and c only in the last place.
    const std::map<std::string, std::string> folders{
        {"a.fcs", (dir / "rec").string()}, {"b.fcs", (dir / "gone").string()}, {"c.fcs", (dir / "gone").string()}};
    const auto found = model_->locateSampleFiles({"a.fcs", "b.fcs", "c.fcs"}, folders, (dir / "fcs").string(),
                                                 (dir / "ws").string());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::map<std::string, fs::path>{
                          {"a.fcs", dir / "rec" / "a.fcs"}, {"b.fcs", dir / "fcs" / "b.fcs"}, {"c.fcs", dir / "ws" / "c.fcs"}}));

    // Folders written on Windows use backslashes.
    std::string windows = (dir / "rec").string();
    // The recorded path becomes one long name with backslashes, which leads nowhere unless the
    // separators are turned back.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    EXPECT_TRUE(model_->locateSampleFiles({"a.fcs"}, {{"a.fcs", windows}}, std::nullopt, std::nullopt));

    // Nothing wanted means complete at once, so the answer is an empty map and not the empty
    // optional that stands for failure.
    EXPECT_EQ(model_->locateSampleFiles({}, {}, std::nullopt, std::nullopt), (std::map<std::string, fs::path>{}));
}

TEST_F(LocateSamples, TheHostDecidesAboutWhatIsStillMissing) {
    writeFcs("a.fcs", fixture(), dir / "rec");
    const std::map<std::string, std::string> folders{{"a.fcs", (dir / "rec").string()}};
    // With no hook set, one missing file makes the whole search fail, even though the other was
    // found.
    EXPECT_EQ(model_->locateSampleFiles({"a.fcs", "lost.fcs"}, folders, std::nullopt, std::nullopt), std::nullopt);

    std::vector<fs::path> givenFound;
    std::vector<std::string> givenWanted;
    // The answer has nothing to do with the wanted names, which shows that the hook's map is
    // passed on unchanged and not merged with what was found.
    std::optional<std::map<std::string, fs::path>> answer = std::map<std::string, fs::path>{{"x", "/y"}};
    model_->resolveMissingFCS = [&](const std::vector<fs::path>& found, const std::vector<std::string>& wanted) {
        givenFound = found;
        givenWanted = wanted;
        return answer;
    };
    EXPECT_EQ(model_->locateSampleFiles({"a.fcs", "lost.fcs"}, folders, std::nullopt, std::nullopt), answer);
    EXPECT_EQ(givenFound, (std::vector<fs::path>{dir / "rec" / "a.fcs"}));
    // The hook gets the full list of wanted names, not only the missing one, beside the paths
    // already found.
    EXPECT_EQ(givenWanted, (std::vector<std::string>{"a.fcs", "lost.fcs"}));
    // The hook captured the answer by reference, so clearing it here makes the next call decline,
    // and the search then gives no result.
    answer.reset();
    EXPECT_EQ(model_->locateSampleFiles({"a.fcs", "lost.fcs"}, folders, std::nullopt, std::nullopt), std::nullopt);
}

// A name listed twice needs one file: counting files against distinct names
// lets such a workspace open again.
TEST_F(LocateSamples, ANameListedTwiceIsCompleteWithOneFile) {
    writeFcs("a.fcs", fixture(), dir / "rec");
    const std::map<std::string, std::string> folders{{"a.fcs", (dir / "rec").string()}};
    // The hook returns nothing when called, so asking the host would show both in this flag and as
    // an empty result.
    bool asked = false;
    model_->resolveMissingFCS = [&](const std::vector<fs::path>&, const std::vector<std::string>&) {
        asked = true;
        return std::optional<std::map<std::string, fs::path>>();
    };
    // The recorded folder and the FCS folder are the same, so the one file can be met twice; the
    // result still has a single entry.
    const auto found = model_->locateSampleFiles({"a.fcs", "a.fcs"}, folders, (dir / "rec").string(), std::nullopt);
    EXPECT_FALSE(asked);
    EXPECT_EQ(found, (std::map<std::string, fs::path>{{"a.fcs", dir / "rec" / "a.fcs"}}));
}

}  // namespace
