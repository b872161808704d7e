// ctest-labels: analysis
// Axis transform settings and each sample's compensation.
#include <gtest/gtest.h>

#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"
#include "base/NotificationCenter.h"

namespace {

using namespace orvtest;

class ModelTransforms : public ModelTest {};

TEST_F(ModelTransforms, KindsDefaultByChannelNameAndChangeWithoutAStep) {
    auto model = makeModel();
    EXPECT_EQ(model->axisTransform("FSC-A"), "linear");
    EXPECT_EQ(model->axisTransform("Time"), "linear");
    EXPECT_EQ(model->axisTransform("CD3 FITC-A"), "log");
    int posted = 0;
    base::ScopedObservation watch(base::NotificationCenter::defaultCenter(),
                                  std::string(OrvantaApp::transformChanged), [&] { ++posted; });
    CallbackLog log;
    log.install(*model);
    // Changing the kind posts one notification and asks for a new layout, but it neither records
    // an undo step nor marks the workspace as changed.
    model->setAxisTransform("FSC-A", "biex");
    EXPECT_EQ(model->axisTransform("FSC-A"), "biex");
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"layout"}));
    EXPECT_FALSE(model->canUndo());
    EXPECT_FALSE(model->wsDirty());
    EXPECT_EQ(model->transformSettings().axisTrans, model->axisTrans());
}

TEST_F(ModelTransforms, ParametersAreHeldToTheirBounds) {
    auto model = makeModel();
    // The arguments land in fjPos, fjWidth, fjNeg and fjMax: 9 comes down to 7, 10 to -1, and -2
    // up to 0. fjLength has no argument and is filled in as 256.
    model->setBiexParams("CD3", 9, 10, -2, 0);
    EXPECT_EQ(model->biexParams().at("CD3"),
              (AxisParams{{"fjPos", 7}, {"fjWidth", -1}, {"fjNeg", 0}, {"fjMax", 0}, {"fjLength", 256}}));
    // The other end of the first bound: 0.2 is raised to 0.5.
    model->setBiexParams("CD3", 0.2, -50, 1, 5000);
    EXPECT_EQ(model->biexParams().at("CD3").at("fjPos"), 0.5);

    struct Case {
        double min, max, range;
        double low, high;
    } cases[] = {{0.5, 1e6, 262144, 1, 262144}, {5000, 5000, 262144, 5000, 5050}, {300, 9, 0, 1, 1.01}};
    // The low end is at least 1, and the high end is held to the range but stays at least 1.01
    // times the low end. So 5000 to 5000 opens up to 5050, and a range of 0 gives 1 to 1.01.
    for (const Case& c : cases) {
        model->setLogParams("CD4", c.min, c.max, c.range);
        EXPECT_EQ(model->logParams().at("CD4"), (AxisParams{{"min", c.low}, {"max", c.high}})) << c.min;
    }
    // The per-channel lookups return the stored values under their own names: min 1 from the last
    // case appears as logMin.
    EXPECT_EQ(model->logParamsForChannel("CD4", 262144).at("logMin"), 1);
    EXPECT_EQ(model->biexParamsForChannel("CD3", 262144).at("fjPos"), 0.5);
}

TEST_F(ModelTransforms, ARunOfChangesToOneChannelIsOneStep) {
    auto model = makeModel();
    auto steps = [&] { return model->undoLedger().fileUndoCount(); };
    // Ten changes under one key share the step recorded by the first, since neither the key nor
    // the depth of the file-operation stack changes in between.
    for (int i = 0; i < 10; ++i) model->setBiexParams("A", 1 + i * 0.1, -10, 0, 1000);
    EXPECT_EQ(steps(), 1);
    model->setBiexParams("B", 2, -10, 0, 1000);
    // Going back to A does not rejoin its earlier run: B's run replaced it, so this is the third
    // step.
    model->setBiexParams("A", 3, -10, 0, 1000);
    EXPECT_EQ(steps(), 3);
    model->setLogParams("A", 1, 100, 1000);  // another key: another step
    EXPECT_EQ(steps(), 4);
    model->setAxisTransform("A", "log");
    EXPECT_EQ(steps(), 4);
    // Gate steps leave the run open; undoing its step ends it.
    model->pushGateSnapshot();
    // The gate step lies on a stack of its own and leaves fileUndoCount at 4. That is the depth
    // the run recorded, so this change still belongs to it.
    model->setLogParams("A", 2, 100, 1000);
    EXPECT_EQ(steps(), 4);
    // Undo takes the newest step of either kind, so the gate step goes first and the run's step
    // second, leaving three file-operation steps.
    model->undo();  // the gate step
    model->undo();  // the run's step
    // The key is the same, but the depth is now 3 and not the recorded 4, so a new step is
    // recorded and the count returns to 4.
    model->setLogParams("A", 3, 100, 1000);
    EXPECT_EQ(steps(), 4);
    EXPECT_EQ(model->axisParamSessionKey(), "log:A");
}

// A number that is not finite would make every later save fail.
TEST_F(ModelTransforms, ArgumentsThatAreNotFiniteChangeNothing) {
    auto model = makeModel();
    // A valid change first, so that the checks below have stored parameters and exactly one step
    // to compare with.
    model->setBiexParams("A", 4, -10, 0, 1000);
    const auto before = model->biexParams();
    int posted = 0;
    base::ScopedObservation watch(base::NotificationCenter::defaultCenter(),
                                  std::string(OrvantaApp::transformChanged), [&] { ++posted; });
    // NaN compares false with any bound, so clamping alone would let it through; it is tried
    // beside both infinities.
    const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double v : bad) {
        model->setBiexParams("A", v, -10, 0, 1000);
        model->setBiexParams("B", 4, -10, v, 1000);
        model->setBiexParams("B", 4, -10, 0, v);
        model->setLogParams("C", v, 10, 100);
        model->setLogParams("C", 1, 10, v);
    }
    EXPECT_EQ(model->biexParams(), before);
    EXPECT_TRUE(model->logParams().empty());
    // Still the step from the valid change: the refused calls for B and C open no run of their
    // own.
    EXPECT_EQ(model->undoLedger().fileUndoCount(), 1);
    EXPECT_EQ(posted, 0);
}

class ModelCompensation : public ModelTest {
protected:
    // A fixture file with what identifies an instrument: cytometer name, serial number and
    // detector voltages. The default matrix has different values off the diagonal, 0.1 and 0.2, so
    // a transposed one would not compare equal.
    static FCSFixture instrument(const std::vector<std::string>& voltages, std::vector<std::string> channels = {"FSC-A", "FITC-A", "PE-A"},
                                 std::optional<SyntheticFCSWriter::Spill> spill = SyntheticFCSWriter::Spill{{"FITC-A", "PE-A"}, {{1, 0.1}, {0.2, 1}}}) {
        FCSFixture f = fixture(channels);
        f.cytometer = "Cyto";
        f.extraKeywords.push_back({"$CYTSN", "SN1"});
        // Keyword numbers start at 1: {"300", "400"} becomes $P1V = 300 and $P2V = 400. An empty
        // list writes no voltage keywords.
        for (size_t i = 0; i < voltages.size(); ++i) f.extraKeywords.push_back({"$P" + std::to_string(i + 1) + "V", voltages[i]});
        f.spillover = std::move(spill);
        return f;
    }
    void SetUp() override {
        ModelTest::SetUp();
        // In this mode background reloads finish before the call that starts them returns, so the
        // tests can check the result at once. The setting is not part of the fixture object, so
        // TearDown must switch it off again for the tests that follow.
        base::setWaitForWorkers(true);
    }
    void TearDown() override {
        base::setWaitForWorkers(false);
        ModelTest::TearDown();
    }
};

TEST_F(ModelCompensation, PresetsAreKeptPerInstrumentIdentity) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs", instrument({"300", "400", "500"}));
    const std::string b = add(*model, "b.fcs", instrument({"300", "400", "500"}));
    // One voltage differs, 401 against 400, which is enough for another key.
    const std::string c = add(*model, "c.fcs", instrument({"300", "401", "500"}));
    const std::string bare = add(*model, "bare.fcs", instrument({"1"}, {"FSC-A"}, std::nullopt));
    const auto key = OrvantaApp::compPresetKey(*model->loadedFile(a));
    ASSERT_TRUE(key);
    EXPECT_EQ(key, OrvantaApp::compPresetKey(*model->loadedFile(b)));
    EXPECT_NE(key, OrvantaApp::compPresetKey(*model->loadedFile(c)));
    EXPECT_TRUE(key->starts_with("fca_comp_"));

    // Nothing is saved for a sample without a matrix, nor for an id the model does not hold.
    EXPECT_FALSE(model->saveCompensationPreset(bare));
    EXPECT_FALSE(model->saveCompensationPreset("f-none"));
    EXPECT_EQ(model->compensationStatusText(a), AppLocalization::lookup("(保存データなし)"));
    ASSERT_TRUE(model->saveCompensationPreset(a));
    // Read back through the preference store itself, which shows that the preset was written under
    // the key computed above.
    const auto preset = CompMath::CompPreset::decode(*preferences->data(*key));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->pnvs, (std::map<std::string, std::string>{{"$P1V", "300"}, {"$P2V", "400"}, {"$P3V", "500"}}));
    EXPECT_EQ(preset->cyt, "Cyto");
    EXPECT_TRUE(model->compensationStatusText(a)->starts_with(AppLocalization::lookup("適用中: ")));
    // No sample, or a sample without a matrix, gives no text at all, unlike the "no saved data"
    // text for one that could have a preset.
    EXPECT_EQ(model->compensationStatusText(std::nullopt), std::nullopt);
    EXPECT_EQ(model->compensationStatusText(bare), std::nullopt);

    const auto listed = model->savedCompensationPresets();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].key, *key);
    EXPECT_EQ(listed[0].paramNames, (std::vector<std::string>{"FITC-A", "PE-A"}));

    preferences->setData("other", "x");
    // Counts one removal out of three keys: "other" lacks the preset prefix and is left alone, and
    // "fca_comp_nothing" holds nothing.
    EXPECT_EQ(model->deleteCompensationPresets({"other", "fca_comp_nothing", *key}), 1);
    EXPECT_TRUE(preferences->contains("other"));
    EXPECT_FALSE(preferences->contains(*key));
}

TEST_F(ModelCompensation, AStoredMatrixReplacesTheFilesOwnWhenItFitsItsChannels) {
    auto model = makeModel();
    const FCSFixture f = instrument({"300", "400", "500"});
    const std::string a = add(*model, "a.fcs", f);
    const std::string key = *OrvantaApp::compPresetKey(*model->loadedFile(a));
    // Overwrites the preset under the one key that all samples here share, since they come from
    // the same fixture.
    auto stored = [&](std::vector<std::string> names, std::vector<std::vector<double>> mat) {
        CompMath::CompPreset p;
        p.savedAt = "2024-05-01T09:05:03Z";
        p.cyt = "Cyto";
        p.spillover = {std::move(names), std::move(mat)};
        preferences->setData(key, *p.encode());
    };
    // The refused cases in order: a name list that leaves out one of the file's channels, one that
    // names a channel the file lacks, and a matrix whose second row is short.
    struct Case {
        std::vector<std::string> names;
        std::vector<std::vector<double>> mat;
        bool taken;
    } cases[] = {
        {{"fitc-a", "pe-a"}, {{1, 0.3}, {0.4, 1}}, true},  // letter case does not count
        {{"FITC-A"}, {{1}}, false},
        {{"FITC-A", "PE-A", "APC-A"}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false},
        {{"FITC-A", "PE-A"}, {{1, 0.3}, {0.4}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The preset is looked up when a file is added, so it has to be stored before the add
        // below.
        stored(c.names, c.mat);
        const std::string id = add(*model, "s" + std::to_string(n++) + ".fcs", f);
        const OrvantaApp::LoadedFile& file = *model->loadedFile(id);
        EXPECT_EQ(file.spill->mat == c.mat, c.taken) << n;
        // The file's own matrix is set aside only when a stored one took its place; a refused
        // preset leaves origSpill empty.
        EXPECT_EQ(file.origSpill.has_value(), c.taken) << n;
        // The event store must hold the same matrix as the model, whichever of the two was chosen.
        // n has already been incremented, so the first case reports as 1.
        EXPECT_EQ(store->spillover(id), file.spill) << n;
    }
}

TEST_F(ModelCompensation, TheAutomaticModeSwitchesBetweenStoredAndOwnMatrices) {
    auto model = makeModel();
    const FCSFixture f = instrument({"300", "400", "500"});
    const std::string plain = add(*model, "plain.fcs", f);  // nothing stored yet
    CompMath::CompPreset p;
    p.savedAt = "2024-05-01T09:05:03Z";
    p.spillover = {{"FITC-A", "PE-A"}, {{1, 0.5}, {0.5, 1}}};
    // Stored after plain.fcs was added, so that sample keeps its own matrix and has no original
    // set aside, while auto.fcs picks up the preset on loading.
    preferences->setData(*OrvantaApp::compPresetKey(*model->loadedFile(plain)), *p.encode());
    const std::string auto1 = add(*model, "auto.fcs", f);
    EXPECT_EQ(model->loadedFile(auto1)->spill->mat[0][1], 0.5);

    model->setUseAutoComp(false);
    EXPECT_EQ(model->loadedFile(auto1)->spill->mat[0][1], 0.1);  // its own again
    // Each real change of matrix raises dataVer by one: 1 on loading, 2 here, 3 when the stored
    // matrix returns.
    EXPECT_EQ(model->loadedFile(auto1)->dataVer, 2);
    EXPECT_EQ(model->loadedFile(plain)->dataVer, 1);  // no original kept: unchanged
    EXPECT_EQ(store->spillover(auto1)->mat[0][1], 0.1);
    // The reload ran before the call returned (wait-for-workers mode).
    EXPECT_TRUE(store->eventStore()->contains(auto1, model->loadedFile(auto1)->cacheVersion(), 0));

    model->setUseAutoComp(true);
    EXPECT_EQ(model->loadedFile(auto1)->spill->mat[0][1], 0.5);
    // Switching the mode on looks up presets for samples already loaded too, so plain.fcs now gets
    // the matrix it was added too early for.
    EXPECT_EQ(model->loadedFile(plain)->spill->mat[0][1], 0.5);
    EXPECT_EQ(model->loadedFile(auto1)->dataVer, 3);
    model->setUseAutoComp(true);  // already in place: nothing moves
    EXPECT_EQ(model->loadedFile(auto1)->dataVer, 3);
    EXPECT_FALSE(model->canUndo());
}

TEST_F(ModelCompensation, AMatrixSetByHandAndCopiedIntoTheOtherSamples) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs", instrument({}));
    // The same colours in lower case and without FSC-A, so the copy must match names regardless of
    // case and pick out part of the matrix.
    const std::string lower =
        add(*model, "b.fcs", instrument({}, {"FSC-A", "fitc-a", "pe-a"}, SyntheticFCSWriter::Spill{{"fitc-a", "pe-a"}, {{1, 0}, {0, 1}}}));
    const std::string none = add(*model, "c.fcs", instrument({}, {"FSC-A", "FITC-A", "PE-A"}, std::nullopt));
    CallbackLog log;
    log.install(*model);
    model->setSpilloverAndCopy(a, {"FSC-A", "FITC-A", "PE-A"}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    EXPECT_EQ(model->loadedFile(a)->spill->mat, (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(model->loadedFile(lower)->spill->names, (std::vector<std::string>{"fitc-a", "pe-a"}));
    // Rows and columns are picked by name: fitc-a and pe-a are the second and third of the source,
    // which leaves {5, 6} and {8, 9}. The sample keeps its own spelling of the names.
    EXPECT_EQ(model->loadedFile(lower)->spill->mat, (std::vector<std::vector<double>>{{5, 6}, {8, 9}}));
    // A sample without a matrix is passed over and not given one.
    EXPECT_FALSE(model->loadedFile(none)->spill);
    EXPECT_EQ(model->loadedFile(lower)->dataVer, 2);
    EXPECT_TRUE(model->wsDirty());
    EXPECT_FALSE(model->canUndo());
    // The callbacks run once for the whole copy, not once per sample.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "refresh", "layout"}));

    auto fresh = makeModel();
    log.install(*fresh);
    log.clear();
    // An id the model does not hold still marks the workspace as changed and runs the same
    // callbacks.
    fresh->setSampleSpillover("f-none", {"A"}, {{1}});
    EXPECT_TRUE(fresh->wsDirty());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "refresh", "layout"}));

    // A matrix holding a number that is not finite is refused whole.
    auto other = makeModel();
    const std::string s = add(*other, "d.fcs", instrument({}));
    log.install(*other);
    log.clear();
    // Each way of setting a matrix gets one bad number: NaN, then plus and minus infinity. The
    // untouched dataVer of 1 shows that no part was applied.
    other->setSampleSpillover(s, {"FITC-A", "PE-A"}, {{1, std::nan("")}, {0, 1}});
    other->setSpilloverAndCopy(s, {"FITC-A", "PE-A"}, {{1, 0}, {HUGE_VAL, 1}});
    other->replaceSpill(s, {"FITC-A", "PE-A"}, {{1, 0}, {-HUGE_VAL, 1}});
    EXPECT_FALSE(other->wsDirty());
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(other->loadedFile(s)->dataVer, 1);

    // Sets the current matrix aside as the original without changing the one in use, so the two
    // compare equal.
    other->keepOriginalSpill(s);
    EXPECT_EQ(other->loadedFile(s)->origSpill, other->loadedFile(s)->spill);
}

}  // namespace
