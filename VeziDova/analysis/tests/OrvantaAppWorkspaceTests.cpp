// ctest-labels: analysis
// The model with its layout document: plot items, saving and applying
// workspace files, and batch layouts.
#include <gtest/gtest.h>

#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/plot/PlotDataStore.h"
#include "base/FileIO.h"

namespace {

using namespace orvtest;

// The tests write real workspace files and FCS samples into the scratch folder, load them into
// further models and compare the two sides. Sample ids differ from model to model, so a load has
// to relink gates, groups and plot items through file names, and the checks look samples up by
// their position in the loaded order. Handwritten JSON covers input that is old, partial or
// malformed. Models made by the fixture share one FCS registry, which lets a test check that a
// loaded matrix has reached it.
class ModelWorkspace : public ModelTest {
protected:
    std::shared_ptr<OrvantaApp> makeModelWithCache() {
        auto m = makeModel();
        return m;
    }
    // The workspace file's top-level object.
    JSONObject readExtras(const fs::path& file) {
        // The result of reading is dereferenced at once, so the file must exist. The object is
        // returned by value because the decoded workspace ends with the call.
        Workspace ws = RiduCodec::decode(*base::readFile(file));
        return ws.extras;
    }
    // A null pointer or a value that is not an array gives an empty list, and an entry that is not
    // a string becomes "?". A malformed save thus fails the comparison instead of crashing the
    // test.
    static std::vector<std::string> namesOf(const JSONValue* list) {
        std::vector<std::string> out;
        if (list && list->ifArray())
            for (const JSONValue& v : *list->ifArray()) out.push_back(v.ifString() ? *v.ifString() : "?");
        return out;
    }
    // Neither index is checked, and the reference points into the model's own document, so it
    // should not be kept across a change to the page.
    static const PlotItem& item(const OrvantaApp& model, size_t page, size_t i) {
        return model.layoutDoc().layouts()[page].itemsList()[i];
    }
    // Expects one or more complete "key":value pairs without outer braces. They follow a comma, so
    // an empty argument would not give valid JSON.
    std::string workspaceText(std::string analysisKeys) {
        return R"({"version":7,"layouts":[{"name":"P","items":[]}],)" + analysisKeys + "}";
    }
};

TEST_F(ModelWorkspace, TheLayoutDocumentBelongsToTheModel) {
    OrvantaApp::resetInstanceSerialForTesting();
    auto model = makeModel();
    EXPECT_EQ(model->layoutDoc().layouts().size(), 1u);
    // The layout counter starts at the model's own million, here serial 1, so item ids of two
    // models do not collide: the second model begins with np2000001.
    EXPECT_EQ(model->layoutDoc().lid, 1000000);
    EXPECT_TRUE(model->isPristine());
    model->layoutDoc().pushUndo();  // any layout step marks the workspace unsaved
    EXPECT_TRUE(model->wsDirty());

    auto second = makeModel();
    const std::string a = add(*second, "a.fcs");
    EXPECT_EQ(second->addPlotItem(a, 0, 1, std::nullopt, 10, 20, 300, 200, "pseudo", 96), "np2000001");
    EXPECT_EQ(second->addPlotItem(a, 0, 1, "g1", 10, 20, 300, 200, "dot", 96), "np2000002");
    const PlotItem& first = item(*second, 0, 0);
    // These values were not passed in: resolution, opaque background and stacking position are
    // filled in when the item is placed.
    EXPECT_EQ(first.resolution, 256);
    EXPECT_EQ(first.opaqueBg, true);
    EXPECT_EQ(first.z, 1);
    EXPECT_EQ(second->layoutDoc().undoStack().size(), 2u);
    // A position that is not a number is refused before anything is recorded, so the undo stack
    // still holds the two steps of the items placed above.
    EXPECT_EQ(second->addPlotItem(a, 0, 1, std::nullopt, std::nan(""), 0, 1, 1, "dot", 96), std::nullopt);
    EXPECT_EQ(second->layoutDoc().undoStack().size(), 2u);

    // The callback holds the model weakly.
    std::shared_ptr<LayoutDoc> doc(second, &second->layoutDoc());
    models.clear();
    second.reset();
    doc->pushUndo();  // the model is gone: nothing happens
}

TEST_F(ModelWorkspace, PristineOnlyWithoutSamplesChangesOrPageContent) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    EXPECT_FALSE(model->isPristine());
    model->removeFiles({a});
    EXPECT_FALSE(model->isPristine());  // the removal left the workspace unsaved
    // Saving clears the unsaved mark. With no samples left and an empty page, nothing else stands
    // against a pristine model.
    ASSERT_TRUE(model->saveWorkspace(dir / "empty.orv"));
    EXPECT_TRUE(model->isPristine());
    // The sample id is unknown, but the item is placed all the same. After the second save it is
    // the one thing that keeps the model from being pristine.
    model->addPlotItem("f-none", 0, 1, std::nullopt, 0, 0, 10, 10, "dot", 96);
    ASSERT_TRUE(model->saveWorkspace(dir / "empty.orv"));
    EXPECT_FALSE(model->isPristine());
}

TEST_F(ModelWorkspace, PlotDataOfRemovedSamplesIsEvicted) {
    const auto shared = std::make_shared<PlotDataStore>(int64_t{1} << 20);
    PlotDataStore& cache = *shared;
    // The services are put together by hand because makeModel sets no plot data store. The model
    // still goes into the fixture's list so that TearDown waits for its background work.
    OrvantaApp::Services services;
    services.preferences = preferences;
    services.fcsStore = store;
    services.plotData = shared;
    auto model = OrvantaApp::make(services);
    models.push_back(model);
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    const std::string itemA = *model->addPlotItem(a, 0, 1, std::nullopt, 0, 0, 10, 10, "dot", 96);
    const std::string itemB = *model->addPlotItem(b, 0, 1, std::nullopt, 0, 0, 10, 10, "dot", 96);
    // Plot data is stored under the layout item's id, not the sample's. Empty data will do, as the
    // test looks at presence alone.
    cache.put(itemA, PlotGPUData{});
    cache.put(itemB, PlotGPUData{});
    model->removeFiles({a});
    EXPECT_FALSE(cache.contains(itemA));
    EXPECT_TRUE(cache.contains(itemB));
    // The entry is put back by hand to give the next two steps something to act on: the undo must
    // leave it, the redo must evict it again.
    cache.put(itemA, PlotGPUData{});
    ASSERT_TRUE(model->undo());  // the sample comes back; nothing to evict
    EXPECT_TRUE(cache.contains(itemA));
    ASSERT_TRUE(model->redo());  // gone again
    EXPECT_FALSE(cache.contains(itemA));
}

TEST_F(ModelWorkspace, SaveAndApplyBringBackSamplesGroupsGatesAndPlots) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    const std::string p = rect(*model, a, std::nullopt, "P");
    rect(*model, a, p, "C");
    rect(*model, b, std::nullopt, "Q");
    // The group lists b before a, against the loading order, so that the check after the load can
    // tell whether the group's own order was kept.
    model->addGroup("Donors", {b, a});
    model->setGroupColor(1, "#abcdef");
    model->setSampleSpillover(a, {"FSC-A", "SSC-A"}, {{1, 0.1}, {0, 1}});
    model->setAxisTransform("FITC", "biex");
    model->setCompHiddenChannels(a, {2});
    model->addPlotItem(a, 0, 1, p, 0, 0, 300, 200, "pseudo", 96);
    model->addPlotItem(b, 0, 1, std::nullopt, 300, 0, 300, 200, "dot", 96);
    model->lastFolderPath = dir.string();
    ASSERT_TRUE(model->saveWorkspace(dir / "study.orv"));
    EXPECT_FALSE(model->wsDirty());
    EXPECT_EQ(model->workspaceDisplayName(), "study");

    const JSONObject extras = readExtras(dir / "study.orv");
    // File names are written in loading order, and folders are looked up by file name.
    EXPECT_EQ(namesOf(extras.find("fileNames")), (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(*extras.find("fileFolders")->member("a.fcs")->ifString(), dir.string());  // absolute
    EXPECT_EQ(item(*model, 0, 0)._fname, std::nullopt);  // the document itself is not changed

    auto loaded = makeModel();
    CallbackLog log;
    log.install(*loaded);
    // This gives the new model a history before the load, so that the canUndo check below shows
    // that the load empties it.
    loaded->pushFileOpSnapshot();
    ASSERT_TRUE(loaded->applyWorkspaceData(*base::readFile(dir / "study.orv"), dir / "study.orv"));
    EXPECT_FALSE(loaded->canUndo());
    EXPECT_FALSE(loaded->wsDirty());
    ASSERT_EQ(loaded->order().size(), 2u);
    const std::string a2 = loaded->order()[0], b2 = loaded->order()[1];
    // The loaded model numbers samples from its own million, so ids from the file cannot be
    // reused. Group members, plot items and gate owners are expected under the new ids.
    EXPECT_NE(a2, a);
    // "C<P" reads as gate C with parent P, so this also checks that the parent link survived.
    EXPECT_EQ(tree(*loaded, a2), (std::vector<std::string>{"P<-", "C<P"}));
    EXPECT_EQ(tree(*loaded, b2), (std::vector<std::string>{"Q<-"}));
    EXPECT_EQ(loaded->groups()[1], (OrvantaApp::Group{"Donors", false, {b2, a2}, "#abcdef"}));
    EXPECT_EQ(loaded->loadedFile(a2)->spill->mat[0][1], 0.1);
    // Reading the sample gives version 1, and putting the stored matrix in its place gives version
    // 2. The registry has to hold the same matrix.
    EXPECT_EQ(loaded->loadedFile(a2)->dataVer, 2);
    EXPECT_EQ(store->spillover(a2)->mat[0][1], 0.1);
    EXPECT_EQ(loaded->loadedFile(a2)->compHiddenChans, (std::vector<int64_t>{2}));
    EXPECT_EQ(loaded->axisTransform("FITC"), "biex");
    EXPECT_EQ(item(*loaded, 0, 0).fileId, a2);
    EXPECT_EQ(item(*loaded, 0, 1).fileId, b2);
    // The three saved gates took the numbers 1 to 3. A counter left at 1 would give a new gate the
    // id of a loaded one.
    EXPECT_EQ(loaded->nextGid(), 4);  // raised above the loaded ids
    EXPECT_EQ(loaded->lastFolderPath, dir.string());
    EXPECT_EQ(loaded->lastWorkspaceURL(), dir / "study.orv");

    // Moved together with its samples, the workspace finds them beside itself.
    fs::create_directories(dir / "moved");
    // All three files move, so the absolute folder written in the workspace no longer holds the
    // samples. They can be found just by looking next to the workspace file.
    for (const char* f : {"study.orv", "a.fcs", "b.fcs"}) fs::rename(dir / f, dir / "moved" / f);
    auto moved = makeModel();
    moved->openWorkspace(dir / "moved" / "study.orv");
    ASSERT_EQ(moved->order().size(), 2u);
    EXPECT_EQ(moved->loadedFile(moved->order()[0])->path, dir / "moved" / "a.fcs");
    EXPECT_EQ(item(*moved, 0, 0).fileId, moved->order()[0]);
}

TEST_F(ModelWorkspace, AnUnresolvedSampleSurvivesTheNextSave) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    rect(*model, b, std::nullopt, "kept");
    ASSERT_TRUE(model->saveWorkspace(dir / "w.orv"));
    // From here on one of the two saved samples cannot be found.
    fs::remove(dir / "b.fcs");

    auto without = makeModel();
    const int64_t before = without->nextFid();
    // The result is true although nothing was applied, so a caller cannot take it to mean that
    // samples were loaded. No sample id is used up either.
    EXPECT_TRUE(without->applyWorkspaceData(*base::readFile(dir / "w.orv"), dir / "w.orv"));
    EXPECT_TRUE(without->order().empty());  // no resolver: nothing applied
    EXPECT_EQ(without->nextFid(), before);

    auto loaded = makeModel();
    std::vector<std::string> missing;
    loaded->onWorkspaceLoadMissingFiles = [&](const std::vector<std::string>& names) { missing = names; };
    // Maps file names to the paths that were found and leaves b.fcs out. Returning a filled
    // optional lets the load go on with the gap.
    loaded->resolveMissingFCS = [](const std::vector<fs::path>& found, const std::vector<std::string>&) {
        std::map<std::string, fs::path> map;
        for (const fs::path& f : found) map[f.filename().string()] = f;
        return std::optional(map);
    };
    ASSERT_TRUE(loaded->applyWorkspaceData(*base::readFile(dir / "w.orv"), dir / "w.orv"));
    EXPECT_EQ(loaded->order().size(), 1u);
    EXPECT_EQ(missing, (std::vector<std::string>{"b.fcs"}));
    EXPECT_EQ(loaded->unresolvedFileNames(), (std::set<std::string>{"b.fcs"}));
    ASSERT_TRUE(loaded->saveWorkspace(dir / "again.orv"));
    // The entries for b.fcs are compared whole between the first file and the second. Its gate
    // "kept" and its folder must be written back as they were read, although the sample was never
    // loaded here.
    const JSONObject before2 = readExtras(dir / "w.orv");
    const JSONObject after = readExtras(dir / "again.orv");
    EXPECT_EQ(namesOf(after.find("fileNames")), (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(*after.find("files")->member("b.fcs"), *before2.find("files")->member("b.fcs"));
    EXPECT_EQ(*after.find("fileFolders")->member("b.fcs"), *before2.find("fileFolders")->member("b.fcs"));
}

// Two samples with one file name once wrote the name twice, and the list
// could never be complete again: the workspace did not open.
TEST_F(ModelWorkspace, TwoSamplesWithOneFileNameWriteItOnceAndOpenAgain) {
    auto model = makeModel();
    writeFcs("a.fcs", fixture(), dir / "X");
    writeFcs("a.fcs", fixture(), dir / "Y");
    model->addFile(dir / "X" / "a.fcs");
    model->addFile(dir / "Y" / "a.fcs");
    ASSERT_TRUE(model->saveWorkspace(dir / "w.orv"));
    EXPECT_EQ(namesOf(readExtras(dir / "w.orv").find("fileNames")), (std::vector<std::string>{"a.fcs"}));
    auto loaded = makeModel();
    ASSERT_TRUE(loaded->applyWorkspaceData(*base::readFile(dir / "w.orv"), dir / "w.orv"));
    EXPECT_EQ(loaded->order().size(), 1u);
    // Folders are stored by file name, so one name can hold one folder. The sample added last,
    // from Y, is the one that comes back.
    EXPECT_EQ(loaded->loadedFile(loaded->order()[0])->path, dir / "Y" / "a.fcs");

    // A file that lists a name twice opens with one sample too.
    const std::string text = workspaceText(R"("fileNames":["a.fcs","a.fcs"],"fcsFolder":")" + (dir / "X").string() + R"(")");
    // No workspace path is given, so fcsFolder is what tells the load where to look. The count of
    // 1 also shows that the sample from the first load was replaced, not joined by another.
    ASSERT_TRUE(loaded->applyWorkspaceData(text, std::nullopt));
    EXPECT_EQ(loaded->order().size(), 1u);
}

// Sample ids restart in every process: a plot item whose file name matches no
// loaded sample would otherwise show another sample under its old id.
TEST_F(ModelWorkspace, APlotItemWhoseFileNameMatchesNoSampleLosesItsSample) {
    writeFcs("a.fcs");
    // Three cases: L1 names a file that loads, though one of its series does not; L2 names a file
    // that is not there; L3 has an id but no file name.
    const std::string text = R"({"version":7,"layouts":[{"items":[
        {"id":"L1","fileId":"f1000001","_fname":"a.fcs","series":[{"fileId":"f1000002","_fname":"gone.fcs"},{"fileId":"f1000001","_fname":"a.fcs"}]},
        {"id":"L2","fileId":"f1000001","_fname":"gone.fcs"},
        {"id":"L3","fileId":"f1000001"}]}],
        "fileNames":["a.fcs"],"fcsFolder":")" + dir.string() + R"("})";
    auto model = makeModel();
    ASSERT_TRUE(model->applyWorkspaceData(text, std::nullopt));
    const std::string id = model->order()[0];
    EXPECT_EQ(item(*model, 0, 0).fileId, id);
    // The series entry stays in its place and loses just its sample, so the entry after it keeps
    // its index and is relinked.
    EXPECT_EQ((*item(*model, 0, 0).series)[0].fileId, std::nullopt);
    EXPECT_EQ((*item(*model, 0, 0).series)[1].fileId, id);
    EXPECT_EQ(item(*model, 0, 1).fileId, std::nullopt);
    // Without a file name the stored id cannot be tied to a sample, so it is dropped even if it
    // happens to equal an id in use now.
    EXPECT_EQ(item(*model, 0, 2).fileId, std::nullopt);
    // A save keeps the names the items carry.
    ASSERT_TRUE(model->saveWorkspace(dir / "w.orv"));
    EXPECT_EQ(RiduCodec::decode(*base::readFile(dir / "w.orv")).layouts->at(0).itemsList()[1]._fname, "gone.fcs");
}

TEST_F(ModelWorkspace, SettingsEntriesAreReadLeniently) {
    auto model = makeModel();
    // Numbers in quotes are converted, and true and false count as 1 and 0. "1e999" is well-formed
    // but too large for a double, so it would become infinity.
    struct Case {
        std::string value;
        double expected;
    } cases[] = {{R"("1.5")", 1.5}, {"true", 1}, {"false", 0}, {"2", 2}, {R"("abc")", 0},
                 // Text that reads as a number that is not finite is refused like any other.
                 {R"("nan")", 0}, {R"("inf")", 0}, {R"("1e999")", 0}, {"null", 0}, {"[1]", 0}};
    for (const Case& c : cases) {
        // Set back to 0 before each case. Otherwise the 2 from one case could still be there when
        // "abc" is refused in the next.
        model->setCompAxisRedScale(0);
        ASSERT_TRUE(model->applyWorkspaceData(workspaceText(R"("compAxisRedScale":)" + c.value), std::nullopt));
        EXPECT_EQ(model->compAxisRedScale(), c.expected) << c.value;
    }
    // JSON has no form for a number that is not finite, so the save confirms that the cases above
    // left the model in a state that can be written.
    EXPECT_TRUE(model->saveWorkspace(dir / "w.orv"));

    model->textStyleDefaults = {true, true, "super"};
    ASSERT_TRUE(model->applyWorkspaceData(workspaceText(R"("layoutDefaults":{})"), std::nullopt));
    // An entry without textStyleDefaults leaves the current styles alone.
    EXPECT_EQ(model->textStyleDefaults, (OrvantaApp::TextStyleDefaults{true, true, "super"}));
    ASSERT_TRUE(model->applyWorkspaceData(
        workspaceText(R"("layoutDefaults":{"textStyleDefaults":{"bold":1,"italic":"yes","script":null}})"), std::nullopt));
    // With textStyleDefaults present, the styles are replaced and not merged: 1 reads as true,
    // "yes" turns italic from true to false, and null clears "super".
    EXPECT_EQ(model->textStyleDefaults, (OrvantaApp::TextStyleDefaults{true, false, std::nullopt}));

    // Parameters come back as they were; linParams is written back as read.
    ASSERT_TRUE(model->applyWorkspaceData(
        workspaceText(R"("biexParams":{"CD3":{"fjLength":512,"cof":5}},"linParams":{"FSC":{"min":0,"max":9}})"),
        std::nullopt));
    model->setBiexParams("CD3", 4, -10, 0, 1000);
    // The call sets other parameters of CD3, so the length read from the file stays at 512, while
    // the cof entry does not survive.
    EXPECT_EQ(model->biexParams().at("CD3").at("fjLength"), 512);
    EXPECT_FALSE(model->biexParams().at("CD3").contains("cof"));
    EXPECT_EQ(model->undoLedger().fileUndoCount(), 1);  // the first change after a load opens a run
    ASSERT_TRUE(model->saveWorkspace(dir / "w.orv"));
    EXPECT_EQ(*readExtras(dir / "w.orv").find("linParams"), parseJSON(R"({"FSC":{"min":0,"max":9}})"));
}

TEST_F(ModelWorkspace, PagesGroupsAndSpilloverEntries) {
    auto model = makeModel();
    // A second page makes it visible that the load replaces the pages instead of adding to them.
    model->layoutDoc().addLayout("mine");
    const auto pages = [&] { return model->layoutDoc().layouts().size(); };
    ASSERT_EQ(pages(), 2u);
    // With an empty "layouts" list, the page under the older single "layout" key is used.
    ASSERT_TRUE(model->applyWorkspaceData(R"({"layouts":[],"layout":{"name":"legacy","items":[]}})", std::nullopt));
    ASSERT_EQ(pages(), 1u);
    EXPECT_EQ(model->layoutDoc().layouts()[0].name, "legacy");
    // Here "items" is a number and not a list, so the page is unusable and the pages already open
    // stay.
    ASSERT_TRUE(model->applyWorkspaceData(R"({"layouts":[],"layout":{"items":5}})", std::nullopt));
    EXPECT_EQ(model->layoutDoc().layouts()[0].name, "legacy");  // kept

    FCSFixture f = fixture({"FSC-A", "FL1-A", "FL2-A"});
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.3}, {0, 1}}};
    writeFcs("s.fcs", f);
    const std::string text =
        R"({"fcsFolder":")" + dir.string() + R"(","fileNames":["s.fcs"],
        "files":{"s.fcs":{"gates":{},"gateOrder":[],"spillover":{"names":[],"mat":[]}}},
        "groups":[{"name":"G","fileNames":["s.fcs","gone.fcs"]},{"name":7},{"all":true},{"name":"Every","all":true}]})";
    ASSERT_TRUE(model->applyWorkspaceData(text, std::nullopt));
    const std::string id = model->order()[0];
    // The stored matrix has no names and no rows, so it does not replace the one in the sample.
    // The version stays at 1 because nothing was changed.
    EXPECT_EQ(model->loadedFile(id)->spill->mat[0][1], 0.3);  // the file's own
    EXPECT_EQ(model->loadedFile(id)->dataVer, 1);
    // Four entries give three groups: All Samples in front, then G, then Every. The entry whose
    // name is a number makes no group, and G loses gone.fcs, which matches no sample.
    ASSERT_EQ(model->groups().size(), 3u);
    EXPECT_EQ(model->groups()[0], (OrvantaApp::Group{"All Samples", true, {}, std::nullopt}));
    EXPECT_EQ(model->groups()[1].fileIds, (std::vector<std::string>{id}));
    EXPECT_TRUE(model->groups()[2].all);

    EXPECT_FALSE(model->applyWorkspaceData("not json", std::nullopt));
    // The same id as before shows that text that cannot be parsed fails without touching the
    // loaded samples. The absent file below has to behave likewise.
    EXPECT_EQ(model->order(), (std::vector<std::string>{id}));
    model->openWorkspace(dir / "absent.orv");
    EXPECT_EQ(model->order(), (std::vector<std::string>{id}));
}

// The reader no longer uses a file's matrix that is not whole; a workspace
// saved with a matrix of its own keeps it, and one without shows the sample
// uncompensated.
TEST_F(ModelWorkspace, AStoredMatrixOutlivesTheFilesDamagedOne) {
    FCSFixture f = fixture({"FSC-A", "FL1-A", "FL2-A"});
    // The value 0.c839 is not a number, so the matrix in the sample has one bad cell out of four.
    f.extraKeywords = {{"$SPILLOVER", "2,FL1-A,FL2-A,1,0.c839,0,1"}};
    writeFcs("d.fcs", f);
    const std::string stored =
        R"({"fcsFolder":")" + dir.string() + R"(","fileNames":["d.fcs"],
        "files":{"d.fcs":{"gates":{},"gateOrder":[],"spillover":{"names":["FL1-A","FL2-A"],"mat":[[1,0.25],[0,1]]}}}})";
    auto model = makeModel();
    ASSERT_TRUE(model->applyWorkspaceData(stored, std::nullopt));
    const std::string id = model->order()[0];
    ASSERT_TRUE(model->loadedFile(id)->spill);
    EXPECT_EQ(model->loadedFile(id)->spill->mat, (std::vector<std::vector<double>>{{1, 0.25}, {0, 1}}));
    const std::string none = R"({"fcsFolder":")" + dir.string() + R"(","fileNames":["d.fcs"],
        "files":{"d.fcs":{"gates":{},"gateOrder":[]}}})";
    // A new model ensures that the matrix stored in the first workspace plays no part here.
    auto fresh = makeModel();
    ASSERT_TRUE(fresh->applyWorkspaceData(none, std::nullopt));
    EXPECT_FALSE(fresh->loadedFile(fresh->order()[0])->spill);
}

// A batch takes the active page as its template and puts the copies on a new page, which then
// becomes active. Tests therefore read the result from the active page and select page 0 again
// before the next batch.
class BatchLayout : public ModelWorkspace {
protected:
    // Returns x and y in item order. Both are dereferenced unchecked, so the items on the page
    // must have a position.
    std::vector<std::pair<double, double>> positions(const OrvantaApp& model) {
        std::vector<std::pair<double, double>> out;
        for (const PlotItem& i : model.layoutDoc().activePage().itemsList()) out.emplace_back(*i.x, *i.y);
        return out;
    }
};

TEST_F(BatchLayout, FiveSamplesFillTheGridAcrossOrDown) {
    auto model = makeModel();
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(add(*model, "s" + std::to_string(i) + ".fcs"));
    // Sorting by name puts s0 to s4 into the grid in the order of ids.
    model->sortOrder = "name";
    // A layout resolution of 0 is passed on purpose; the copies are expected to carry 96.
    model->addPlotItem(ids[0], 0, 1, std::nullopt, 0, 0, 320, 240, "dot", 0);
    auto page = [&] { return model->layoutDoc().activeLayout(); };
    EXPECT_EQ(model->makeBatchLayout(0, "across", 2), 5);
    // A 320 × 240 plot has a square area of side 180: boxes of 29 + 180 by 180 + 45.
    const double w = 29 + 180 + 5, h = 180 + 45 + 5;
    // With the gap of 5, columns are 214 apart and rows 230. Two plots go in a row, so the fifth
    // starts the third row at 8, 468.
    EXPECT_EQ(positions(*model), (std::vector<std::pair<double, double>>{
                                     {8, 8}, {8 + w, 8}, {8, 8 + h}, {8 + w, 8 + h}, {8, 8 + 2 * h}}));
    EXPECT_EQ(model->layoutDoc().activePage().name, "Batch: All");
    EXPECT_EQ(model->layoutDoc().activePage().itemsList()[0].layoutDpi, 96);
    EXPECT_EQ(model->layoutDoc().activePage().itemsList()[0].xCof, JSONValue(1000.0));
    EXPECT_EQ(model->layoutDoc().activePage().itemsList()[3].fileId, ids[3]);

    // The batch page is active now. Without this step its five plots would serve as the templates
    // of the next batch.
    model->layoutDoc().selectLayout(0);
    EXPECT_EQ(model->makeBatchLayout(0, "down", 0), 5);  // count 0 counts as 1: columns of one cell
    // With one cell per column the fifth plot sits in the fifth column, at x = 8 + 4 · 214 = 864,
    // still in the top row.
    EXPECT_EQ(positions(*model)[4], std::make_pair(8 + 4 * w, 8.0));
    model->layoutDoc().selectLayout(0);
    EXPECT_EQ(model->makeBatchLayout(0, "down", 2), 5);
    // Down with a count of 2 fills two rows before moving right, so the fifth plot tops the third
    // column at x = 436.
    EXPECT_EQ(positions(*model), (std::vector<std::pair<double, double>>{
                                     {8, 8}, {8, 8 + h}, {8 + w, 8}, {8 + w, 8 + h}, {8 + 2 * w, 8}}));
    // The three batches added pages 1 to 3 behind page 0, and the newest is active.
    EXPECT_EQ(page(), 3);
}

TEST_F(BatchLayout, IdsComeFromTheLayoutCounterAndPopulationsByNamePath) {
    auto model = makeModel();
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(add(*model, "s" + std::to_string(i) + ".fcs"));
    const std::string p = rect(*model, ids[0], std::nullopt, "Lymph");
    rect(*model, ids[1], std::nullopt, "Lymph");
    const std::string noName = rect(*model, ids[2], std::nullopt, "x");
    model->addPlotItem(ids[0], 0, 1, p, 0, 0, 200, 200, "dot", 96);
    model->addPlotItem(ids[0], 0, 1, std::nullopt, 300, 0, 200, 200, "hist", 96);
    // An item without a sample is not a template: two templates times three samples give 6 copies,
    // where counting this one would give 9.
    PlotItem sampleless;
    sampleless.id = "free";
    model->layoutDoc().addPlotItem(sampleless);
    // Set after the template items are placed, since placing them draws from the counter too. The
    // page then takes 11 and its items 12 to 17.
    model->layoutDoc().lid = 10;
    EXPECT_EQ(model->makeBatchLayout(0, "across", 3), 6);
    EXPECT_EQ(model->layoutDoc().activePage().id, "lay11");
    std::vector<std::string> itemIds, pops;
    for (const PlotItem& i : model->layoutDoc().activePage().itemsList()) {
        itemIds.push_back(*i.id);
        pops.push_back(i.popId.value_or("-"));
    }
    EXPECT_EQ(itemIds, (std::vector<std::string>{"L12", "L13", "L14", "L15", "L16", "L17"}));
    // The copies run sample by sample, with both templates for each. The gate is looked up by
    // name: s1 gets its own Lymph gate, while s2 has none of that name, so its plot shows no
    // population.
    EXPECT_EQ(pops, (std::vector<std::string>{p, "-", *model->loadedFile(ids[1])->gateIds().begin(), "-", "-", "-"}));
    EXPECT_EQ(model->layoutDoc().activePage().name, "Batch: Lymph");

    // A population gate without a name gives "pop".
    editGates(*model, ids[2], [&](OrvantaApp::GateMap& gates) { gates.at(noName).name.reset(); });
    model->layoutDoc().selectLayout(0);
    model->addPlotItem(ids[2], 0, 1, noName, 0, 400, 200, 200, "dot", 96);
    // The page is copied, changed and committed back. Selecting the new item alone leaves the
    // other items out, so one template for three samples gives 3 copies.
    Layout page = model->layoutDoc().currentLayout();
    page.selSet = std::vector<std::string>{page.itemsList().back().id.value()};  // the selection is the template
    model->layoutDoc().commitCurrentLayout(page);
    EXPECT_EQ(model->makeBatchLayout(0, "across", 3), 3);
    EXPECT_EQ(model->layoutDoc().activePage().name, "Batch: pop");
}

TEST_F(BatchLayout, AnEmptyPageUsesAFallbackTemplate) {
    auto model = makeModel();
    EXPECT_EQ(model->makeBatchLayout(0, "across", 2), 0);  // no samples
    const std::string a = add(*model, "a.fcs", fixture({"Time", "FSC-A", "SSC-A"}));
    // Answers with axes 0 and 2 and an empty graph type, so the test can tell the resolved axes
    // from the type that has to be filled in.
    model->plotLiveAxes = [](const std::string&, const std::string&) {
        return std::optional<AxisResolution>({0, 2, ""});
    };
    const std::string g = rect(*model, a, std::nullopt, "G");
    // With no plot on the page, the population selected in the tree decides what the fallback
    // template shows.
    model->selTreeFileId = a;
    model->selTreePopId = g;
    EXPECT_EQ(model->makeBatchLayout(0, "across", 2), 1);
    // The reference points into the active page, so it is read before the next batch adds another
    // page.
    const PlotItem& copy = model->layoutDoc().activePage().itemsList()[0];
    EXPECT_EQ(copy.graphType, "pseudo");  // the resolved type was empty
    EXPECT_EQ(copy.xChan, 0);
    EXPECT_EQ(copy.yChan, 2);
    EXPECT_EQ(copy.popId, g);
    EXPECT_EQ(copy.w, 170);
    // The model has one group, so index 5 falls back to it. The page from the batch above is
    // active and supplies the single template.
    EXPECT_EQ(model->makeBatchLayout(5, "across", 2), 1);  // the index is clamped
}

}  // namespace
