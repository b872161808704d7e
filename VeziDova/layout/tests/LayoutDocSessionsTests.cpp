// ctest-labels: layoutops
// The adjust sessions (colour, gradient, opacity, gloss, vector to PNG), the
// once-per-burst undo records and the selection queries they rely on.

#include <gtest/gtest.h>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;

// Starts from a rectangle and changes only the type, so whether a session accepts it depends on
// the type and not on its geometry.
Annotation kind(std::string id, std::string type) {
    Annotation a = rect(std::move(id));
    a.type = std::move(type);
    return a;
}

// Each call with the same type builds an equal value, so the tests can compare a stored gradient
// with a newly built one.
Gradient gradient(std::string type) {
    Gradient g;
    g.type = std::move(type);
    g.stops = std::vector<GradientStop>{{0.0, "#000000", {}, {}}, {1.0, "#ffffff", {}, {}}};
    return g;
}

// Works for annotations and plot items alike. A missing id shows as "?" so that it fails the
// comparison visibly.
template <class T>
Ids idsOf(const std::vector<T>& objects) {
    Ids out;
    for (const T& o : objects) out.push_back(o.id.value_or("?"));
    return out;
}

// A page of n rectangles r0 … r(n-1) and n plot items p0 … p(n-1).
Layout numbered(int n) {
    std::vector<Annotation> annots;
    std::vector<PlotItem> items;
    for (int i = 0; i < n; ++i) {
        annots.push_back(rect("r" + std::to_string(i)));
        items.push_back(item("p" + std::to_string(i)));
    }
    return page(annots, items);
}

// ----- Selection queries -----

TEST(LayoutDocSessions, SelectionQueriesListBackToFrontOnBothPaths) {
    // 16 objects of each kind: a selection of 4 ids is within a quarter
    // (resolved id by id), one of 7 is not (found by a scan).
    struct Case {
        Ids selection;
        Ids annots, items;
    };
    const std::vector<Case> cases = {
        {{"r5", "p6", "r1", "p2"}, {"r1", "r5"}, {"p2", "p6"}},
        {{"r12", "p6", "r5", "p2", "r1", "p0", "p15"}, {"r1", "r5", "r12"}, {"p0", "p2", "p6", "p15"}},
    };
    for (const Case& c : cases) {
        LayoutDoc doc({numbered(16)}, 0);
        // The ids are given out of page order on purpose. A query that simply followed the
        // selection would return r5 before r1 and fail.
        doc.setSelection(c.selection, false);
        EXPECT_EQ(idsOf(doc.selectedAnnotationsInOrder()), c.annots);
        EXPECT_EQ(idsOf(doc.selectedPlotItemsInOrder()), c.items);
        EXPECT_EQ(idsOf(doc.selectedAnnotations({"rect"})), c.annots);
    }
}

// ----- Colour and gradient -----

TEST(LayoutDocSessions, ColorSessionTakesOnlyEligibleKinds) {
    LayoutDoc doc({page({rect("r"), kind("l", "line"), kind("t", "text")}, {item("p")})}, 0);
    // Of these three only the rectangle has a fill to adjust: the line and the plot item must be
    // left out of the session.
    doc.setSelection({"r", "l", "p"}, false);
    ASSERT_TRUE(doc.beginColorAdjust("fill"));
    EXPECT_EQ(doc.colorAdjustIds, Ids{"r"});
    doc.updateColorAdjust("#ff0000");
    EXPECT_EQ(doc.annotation("r")->fillColor, "#ff0000");
    EXPECT_FALSE(doc.annotation("l")->color);
    // Ends the session so that the next one starts with its own targets.
    doc.cancelColorAdjust();

    // The stroke target of a text box is its text colour.
    doc.setSelection({"t"}, false);
    ASSERT_TRUE(doc.beginColorAdjust("stroke"));
    doc.updateColorAdjust("#00ff00");
    EXPECT_EQ(doc.annotation("t")->color, "#00ff00");
    EXPECT_FALSE(doc.annotation("t")->fillColor);
    doc.cancelColorAdjust();

    doc.setSelection({"p"}, false);
    // With no eligible object the session does not start, which the caller learns from the result,
    // and neither ids nor an undo step are left behind.
    EXPECT_FALSE(doc.beginColorAdjust("fill"));
    EXPECT_TRUE(doc.colorAdjustIds.empty());
    EXPECT_FALSE(doc.canUndo());
}

TEST(LayoutDocSessions, PreviewsPushNothingAndCancelRestoresExactly) {
    Annotation withGradient = rect("g");
    // One target has a gradient and the other has none, so the cancel must both put a value back
    // and remove one.
    withGradient.fillGradient = gradient("linear");
    LayoutDoc doc({page({rect("a"), withGradient, rect("other")})}, 0);
    doc.setSelection({"a", "g"}, false);
    ASSERT_TRUE(doc.beginColorAdjust("fill"));
    // Epoch and revision are read after the session has begun, so the checks below cover the
    // previews alone.
    const int64_t epoch = doc.undoEpoch;
    const int64_t since = doc.annotationRevision();
    doc.updateColorAdjust("#123456");
    doc.updateGradientAdjust(gradient("radial"));
    EXPECT_EQ(doc.undoEpoch, epoch);
    EXPECT_FALSE(doc.canUndo());
    // Previews are still journalled, or a view that follows the changes would not redraw. Just the
    // two targets are named, not "other".
    EXPECT_EQ(doc.annotationChanges(since), (LayoutDoc::AnnotationChanges{false, {"a", "g"}}));
    // A gradient preview leaves the colour as the colour preview set it.
    EXPECT_EQ(doc.annotation("a")->fillColor, "#123456");
    doc.cancelColorAdjust();
    // A value that was absent at the start must be absent again, not set to some default.
    EXPECT_FALSE(doc.annotation("a")->fillColor);
    EXPECT_FALSE(doc.annotation("a")->fillGradient);
    EXPECT_EQ(doc.annotation("g")->fillGradient, withGradient.fillGradient);
    EXPECT_FALSE(doc.canUndo());
}

TEST(LayoutDocSessions, CommitLeavesOneStepHoldingTheStateAtBegin) {
    Annotation withGradient = rect("g");
    withGradient.fillGradient = gradient("linear");
    withGradient.fillColor = "#abcdef";
    LayoutDoc doc({page({withGradient})}, 0);
    doc.setSel("g");
    ASSERT_TRUE(doc.beginColorAdjust("fill"));
    doc.updateGradientAdjust(gradient("radial"));
    doc.updateColorAdjust("#111111");
    // A committed colour wins over the previewed gradient and removes it, because the fill is now
    // plain.
    doc.commitColorAdjust("#222222");
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(doc.annotation("g")->fillColor, "#222222");
    EXPECT_FALSE(doc.annotation("g")->fillGradient);
    EXPECT_TRUE(doc.colorAdjustIds.empty());
    // The step holds the state from before the first preview, so one undo brings back both the
    // colour and the gradient, not the previewed "#111111".
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.annotation("g")->fillColor, "#abcdef");
    EXPECT_EQ(doc.annotation("g")->fillGradient, withGradient.fillGradient);
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(doc.annotation("g")->fillColor, "#222222");

    // A committed gradient leaves the colour of before the session. (Undo
    // and redo clear the selection.)
    doc.setSel("g");
    ASSERT_TRUE(doc.beginColorAdjust("fill"));
    doc.updateColorAdjust("#999999");
    // The previewed "#999999" is dropped: committing a gradient first returns the colour to
    // "#222222", the value when this session began.
    doc.commitGradientAdjust(gradient("radial"));
    EXPECT_EQ(doc.annotation("g")->fillColor, "#222222");
    EXPECT_EQ(doc.annotation("g")->fillGradient, gradient("radial"));
    EXPECT_EQ(doc.undoStack().size(), 2u);

    // Idle: nothing written, no step.
    const int64_t rev = doc.revision();
    doc.commitColorAdjust("#000000");
    doc.cancelColorAdjust();
    doc.updateColorAdjust("#000000");
    EXPECT_EQ(doc.revision(), rev);
    EXPECT_EQ(doc.undoStack().size(), 2u);
}

TEST(LayoutDocSessions, OnlyACommitThatChangesSomethingTakesAStep) {
    Annotation a = rect("a");
    a.fillColor = "#ff0000";
    a.opacity = 0.5;
    LayoutDoc doc({page({a})}, 0);
    doc.setSel("a");
    // Pushing and undoing leaves one entry on the redo stack. A new step clears that stack, so it
    // shows whether a commit recorded anything.
    doc.pushUndo();
    ASSERT_TRUE(doc.undo());
    ASSERT_EQ(doc.redoStack().size(), 1u);
    doc.setSel("a");

    ASSERT_TRUE(doc.beginColorAdjust("fill"));
    doc.updateColorAdjust("#00ff00");
    // The preview was green but the commit returns to the red from the start, so the comparison
    // has to be with the recorded value and not with the last preview.
    doc.commitColorAdjust("#ff0000");
    ASSERT_TRUE(doc.beginOpacityAdjust());
    doc.updateOpacityAdjust(10);
    // A transparency of 50 percent is an opacity of 0.5, the value the object began with, so this
    // commit takes no step either.
    doc.commitOpacityAdjust(50);
    ASSERT_TRUE(doc.beginGlossAdjust());
    doc.updateGlossAdjust("#ffffff", 3, 100);
    doc.commitGlossAdjust("#ffffff", 3, 100);  // stays a gloss: the object had none
    // The one step comes from the gloss commit. It is also what emptied the redo stack.
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(doc.redoStack().size(), 0u);
    ASSERT_TRUE(doc.undo());
    EXPECT_FALSE(doc.annotation("a")->gloss);
    EXPECT_EQ(doc.annotation("a")->fillColor, "#ff0000");
    EXPECT_EQ(doc.annotation("a")->opacity, 0.5);
}

TEST(LayoutDocSessions, CommitsEqualToTheRecordedValuesPushNoStep) {
    Annotation a = rect("a");
    a.fillColor = "#ff0000";
    a.opacity = 0.5;
    // Here the object already has the gloss that is committed later, which is the difference from
    // the test above.
    a.gloss = Gloss{"#ffffff", 3.0, 100.0};
    LayoutDoc doc({page({a})}, 0);
    doc.setSel("a");
    // Leaves one redo entry, which has to survive all three commits below.
    doc.pushUndo();
    ASSERT_TRUE(doc.undo());
    doc.setSel("a");
    ASSERT_TRUE(doc.beginColorAdjust("fill"));
    doc.updateColorAdjust("#00ff00");
    doc.commitColorAdjust("#ff0000");
    ASSERT_TRUE(doc.beginOpacityAdjust());
    doc.updateOpacityAdjust(10);
    doc.commitOpacityAdjust(50);
    ASSERT_TRUE(doc.beginGlossAdjust());
    doc.updateGlossAdjust("#000000", 9, 10);
    // Equal to the stored gloss, so the previewed values are replaced and no step is pushed.
    doc.commitGlossAdjust("#ffffff", 3, 100);
    EXPECT_EQ(doc.redoStack().size(), 1u);
    EXPECT_FALSE(doc.canUndo());
    EXPECT_EQ(doc.annotation("a")->fillColor, "#ff0000");
    EXPECT_EQ(doc.annotation("a")->opacity, 0.5);
    EXPECT_EQ(doc.annotation("a")->gloss, a.gloss);
}

TEST(LayoutDocSessions, GradientApplicationOneStepPerSession) {
    LayoutDoc doc({page({rect("r"), kind("l", "line"), kind("t", "text")})}, 0);
    doc.setSelection({"t"}, false);
    // Nothing of the target's kinds selected: no step, and the next matching
    // call still takes the session's one.
    doc.applyGradientToSelection(gradient("linear"), "fill");
    EXPECT_FALSE(doc.canUndo());
    // The flag must stay false after a call that changed nothing. Otherwise the first real change
    // would count as already recorded and could not be undone.
    EXPECT_FALSE(doc.gradientUndoPushed);

    doc.setSelection({"r", "l", "t"}, false);
    doc.resetGradientUndo();
    // The first call records the step and the next two only replace the gradient, as when a slider
    // is dragged.
    for (int i = 0; i < 3; ++i) doc.applyGradientToSelection(gradient("linear"), "fill");
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_TRUE(doc.annotation("r")->fillGradient);
    // The line was selected too but has no fill, so it is passed over without stopping the change
    // to the rectangle.
    EXPECT_FALSE(doc.annotation("l")->fillGradient);
    doc.resetGradientUndo();
    doc.applyGradientToSelection(gradient("radial"), "stroke");
    EXPECT_EQ(doc.undoStack().size(), 2u);
    // A line does take a stroke gradient, while text takes neither kind.
    EXPECT_EQ(doc.annotation("l")->strokeGradient, gradient("radial"));
    EXPECT_FALSE(doc.annotation("t")->strokeGradient);

    // A snapshot entry without a gradient removes it on restore.
    const LayoutDoc::GradientSnapshot snap = {{"r", std::nullopt}, {"l", gradient("linear")}};
    doc.restoreGradients(snap, "stroke");
    EXPECT_FALSE(doc.annotation("r")->strokeGradient);
    EXPECT_EQ(doc.annotation("l")->strokeGradient, gradient("linear"));
    // r and l count for the stroke and r alone for the fill. The selected text is in neither
    // snapshot.
    EXPECT_EQ(doc.gradientSnapshot("stroke").size(), 2u);
    EXPECT_EQ(doc.gradientSnapshot("fill").size(), 1u);
}

// ----- Opacity and gloss -----

TEST(LayoutDocSessions, OpacityFromTransparency) {
    struct Case {
        double percent;
        std::optional<double> want;
    };
    // Opacity is 1 - percent / 100, so 37 gives 0.63. Percentages are held to 0 to 100 first: -20
    // acts as 0 and 250 as 100. Full opacity is stored as no value rather than 1.
    const std::vector<Case> cases = {{0, std::nullopt}, {100, 0.0}, {37, 0.63}, {-20, std::nullopt}, {250, 0.0}};
    for (const Case& c : cases) {
        LayoutDoc doc({page({rect("a"), rect("b")})}, 0);
        doc.setSelection({"b", "a"}, false);
        ASSERT_TRUE(doc.beginOpacityAdjust());
        // Selected as b, a but listed in page order.
        EXPECT_EQ(doc.opacityTargetIds, (Ids{"a", "b"}));
        doc.updateOpacityAdjust(c.percent);
        // Stops here on a mismatch, since the next check reads the value and needs it to exist.
        ASSERT_EQ(doc.annotation("a")->opacity.has_value(), c.want.has_value()) << c.percent;
        if (c.want) {
            EXPECT_NEAR(*doc.annotation("a")->opacity, *c.want, 1e-12) << c.percent;
        }
        EXPECT_FALSE(doc.canUndo());
    }
}

TEST(LayoutDocSessions, TransparencyShownForTheFirstParticipant) {
    struct Case {
        std::optional<double> opacity;
        double want;
    };
    // The percentage is (1 - opacity) * 100, rounded: 0.335 gives 66.5, shown as 67. A missing
    // opacity reads as opaque, and 1.5 is held to the range and shows 0.
    const std::vector<Case> cases = {{0.335, 67}, {std::nullopt, 0}, {0.0, 100}, {1.5, 0}};
    for (const Case& c : cases) {
        Annotation a = rect("a");
        a.opacity = c.opacity;
        LayoutDoc doc({page({a})}, 0);
        doc.setSel("a");
        ASSERT_TRUE(doc.beginOpacityAdjust());
        EXPECT_EQ(doc.currentTransparencyPercent(), c.want);
    }
    LayoutDoc doc({page({}, {item("p")})}, 0);
    doc.setSel("p");
    // Plot items take no part in opacity, so there is no first participant and the shown value
    // falls back to 0.
    EXPECT_FALSE(doc.beginOpacityAdjust());
    EXPECT_EQ(doc.currentTransparencyPercent(), 0);
}

TEST(LayoutDocSessions, OpacityCommitAndCancel) {
    Annotation a = rect("a");
    a.opacity = 0.25;
    LayoutDoc doc({page({a, rect("b")})}, 0);
    doc.setSelection({"a", "b"}, false);
    ASSERT_TRUE(doc.beginOpacityAdjust());
    doc.updateOpacityAdjust(50);
    doc.cancelOpacityAdjust();
    // a returns to its stored 0.25 and b to having no opacity, so each target's own value is kept
    // at the start.
    EXPECT_EQ(doc.annotation("a")->opacity, 0.25);
    EXPECT_FALSE(doc.annotation("b")->opacity);
    EXPECT_FALSE(doc.canUndo());
    ASSERT_TRUE(doc.beginOpacityAdjust());
    doc.updateOpacityAdjust(50);
    doc.updateOpacityAdjust(60);
    // The commit value replaces the last preview: 40 percent gives 0.6, not the 0.4 of the preview
    // at 60.
    doc.commitOpacityAdjust(40);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_NEAR(*doc.annotation("b")->opacity, 0.6, 1e-12);
    ASSERT_TRUE(doc.undo());
    // Undo leads back to the values before the first preview, because the previews are taken back
    // before the step is recorded.
    EXPECT_EQ(doc.annotation("a")->opacity, 0.25);
    EXPECT_FALSE(doc.annotation("b")->opacity);
}

TEST(LayoutDocSessions, GlossOverAnnotationsAndPlotItems) {
    PlotItem p1 = item("p1");
    p1.gloss = Gloss{"#00ff00", 5.0, 40.0};
    LayoutDoc doc({page({rect("a")}, {p1, item("p2")})}, 0);
    doc.setSelection({"p2", "a", "p1"}, false);
    // The result counts annotations and plot items together, one and two here.
    EXPECT_EQ(doc.beginGlossAdjust(), 3);
    EXPECT_EQ(doc.glossTargetItemIds, (Ids{"p1", "p2"}));
    // The values come from the first participant, the annotation a. It has no gloss, so the
    // defaults are shown although p1 has one of its own.
    EXPECT_EQ(doc.currentGlossValues(), (LayoutDoc::GlossValues{"#ffffff", 3, 100}));
    const int64_t items = doc.itemRevision();
    doc.updateGlossAdjust("#ff00ff", 6, 50);
    const Gloss g{"#ff00ff", 6.0, 50.0};
    EXPECT_EQ(doc.annotation("a")->gloss, g);
    EXPECT_EQ(doc.plotItem("p1")->gloss, g);
    EXPECT_EQ(doc.plotItem("p2")->gloss, g);
    // The preview also writes plot items, so their revision has to move for the change to be
    // noticed.
    EXPECT_GT(doc.itemRevision(), items);
    doc.cancelGlossAdjust();
    EXPECT_FALSE(doc.annotation("a")->gloss);
    EXPECT_EQ(doc.plotItem("p1")->gloss, p1.gloss);
    EXPECT_FALSE(doc.plotItem("p2")->gloss);
    EXPECT_FALSE(doc.canUndo());
    EXPECT_TRUE(doc.glossTargetAnnotIds.empty());

    // A colour that is not "#…" shows white, the rest as stored.
    doc.setSelection({"p1"}, false);
    // Set directly and not through a session. This takes no undo step, so the single one counted
    // below belongs to the commit.
    doc.updateItems({"p1"}, [](PlotItem& p) { p.gloss = Gloss{"red", 7.0, {}}; });
    ASSERT_EQ(doc.beginGlossAdjust(), 1);
    // The colour falls back to white and the missing last value to 100, while the stored 7 is
    // kept.
    EXPECT_EQ(doc.currentGlossValues(), (LayoutDoc::GlossValues{"#ffffff", 7, 100}));
    doc.commitGlossAdjust("#000000", 1, 10);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(doc.plotItem("p1")->gloss, (Gloss{"#000000", 1.0, 10.0}));
}

// ----- Vector to PNG -----

class VectorPngSession : public ::testing::Test {
protected:
    VectorPngSession()
        : doc({page({rect("r1", 10, 20, 100, 50), rect("keep", 500, 500), rect("r2", 0, 0, 10, 10), rect("r3", 200, 0, 10, 10)},
                    {item("p")})},
              0) {
        // Fixes the id counter so that the next image is known to be "a41".
        doc.aid = 40;
        // "keep" is left out to check that the other annotations stay put, and the plot item is
        // included to check that it is not turned into pixels. r2 comes last and so becomes sel.
        doc.setSelection({"r3", "p", "r1", "r2"}, false);
    }
    LayoutDoc doc;
};

TEST_F(VectorPngSession, PreviewStandsInForTheTargetsAndCancelPutsThemBack) {
    const Layout before = doc.currentLayout();
    const auto begun = doc.beginVectorPngPreview();
    ASSERT_TRUE(begun);
    EXPECT_EQ(idsOf(begun->targets), (Ids{"r1", "r2", "r3"}));
    // Together the targets cover 0 to 210 across and 0 to 70 down. A margin of 2 on each side
    // gives -2, -2 with a size of 214 by 74.
    EXPECT_EQ(begun->bounds, (LayoutDoc::Rect{-2, -2, 214, 74}));
    // The pixel size is twice the bounds. It is stored on the image, while the size on the page
    // stays 214 by 74.
    doc.updateVectorPngPreview("data:image/png;base64,AA==", 428, 148);
    // The three targets leave the list and the image comes after "keep".
    EXPECT_EQ(annotIds(doc.currentLayout()), (Ids{"keep", "a41"}));
    const Annotation image = *doc.annotation("a41");
    EXPECT_EQ(image.type, "image");
    EXPECT_EQ(image.x, -2);
    EXPECT_EQ(image.w, 214);
    EXPECT_EQ(image.imgPxW, 428);
    EXPECT_EQ(doc.currentLayout().selSetList(), Ids{"a41"});
    EXPECT_EQ(doc.currentLayout().sel, "a41");
    EXPECT_EQ(itemIds(doc.currentLayout()), Ids{"p"});
    // A second preview replaces the pixels in place.
    doc.updateVectorPngPreview("data:image/png;base64,AB==", 10, 20);
    // The id stays "a41", so repeated previews neither pile up images nor use up ids.
    EXPECT_EQ(annotIds(doc.currentLayout()), (Ids{"keep", "a41"}));
    EXPECT_EQ(doc.annotation("a41")->dataUrl, "data:image/png;base64,AB==");
    EXPECT_EQ(doc.annotation("a41")->originalPxH, 20);
    doc.cancelVectorPngPreview();
    // The targets return to their old places, with r1 before "keep" again, so the stacking order
    // is unchanged.
    EXPECT_EQ(annotIds(doc.currentLayout()), annotIds(before));
    EXPECT_EQ(doc.currentLayout().selSetList(), before.selSetList());
    EXPECT_EQ(doc.currentLayout().sel, "r2");
    EXPECT_FALSE(doc.canUndo());
}

TEST_F(VectorPngSession, CommitAfterTwoPreviewsIsOneStep) {
    ASSERT_TRUE(doc.beginVectorPngPreview());
    doc.updateVectorPngPreview("u1", 1, 1);
    doc.updateVectorPngPreview("u2", 2, 2);
    doc.commitVectorPng("final", 3, 3);
    // Both previews shared 41 and the commit took a new id, 42, so the committed image is not the
    // preview object.
    EXPECT_EQ(doc.aid, 42);
    EXPECT_EQ(annotIds(doc.currentLayout()), (Ids{"keep", "a42"}));
    EXPECT_EQ(doc.annotation("a42")->dataUrl, "final");
    EXPECT_EQ(doc.currentLayout().sel, "a42");
    EXPECT_EQ(doc.undoStack().size(), 1u);
    ASSERT_TRUE(doc.undo());
    // Undo gives the vector objects back and no preview image, so the step was taken from the page
    // as it was before the session.
    EXPECT_EQ(annotIds(doc.currentLayout()), (Ids{"r1", "keep", "r2", "r3"}));
}

TEST_F(VectorPngSession, NothingHappensOutsideASession) {
    const Layout before = doc.currentLayout();
    const int64_t rev = doc.revision();
    // With no session begun, all three calls must return without writing, which the revision check
    // confirms.
    doc.updateVectorPngPreview("u", 1, 1);
    doc.cancelVectorPngPreview();
    doc.commitVectorPng("u", 1, 1);
    EXPECT_EQ(doc.revision(), rev);
    EXPECT_EQ(annotIds(doc.currentLayout()), annotIds(before));
    EXPECT_FALSE(doc.canUndo());
    // After a cancel the session is over: a late commit writes nothing.
    ASSERT_TRUE(doc.beginVectorPngPreview());
    doc.updateVectorPngPreview("u", 1, 1);
    doc.cancelVectorPngPreview();
    // The cancel has dropped the recorded targets. If they were kept, this call would still
    // replace the restored objects.
    doc.commitVectorPng("u", 1, 1);
    EXPECT_EQ(annotIds(doc.currentLayout()), annotIds(before));
    EXPECT_FALSE(doc.canUndo());
}

TEST_F(VectorPngSession, APageSwitchLeavesTheShownPageAlone) {
    ASSERT_TRUE(doc.beginVectorPngPreview());
    doc.updateVectorPngPreview("u", 1, 1);
    doc.addLayout();
    doc.selectLayout(1);
    doc.addAnnotation(rect("other"), false);
    // The session belongs to the first page, so this must not place an image on the page now
    // shown.
    doc.updateVectorPngPreview("late", 1, 1);  // no preview on this page
    EXPECT_EQ(annotIds(doc.currentLayout()), Ids{"other"});
    // The cancel restores the page where the session began, although another page is shown, and
    // leaves the shown one untouched.
    doc.cancelVectorPngPreview();
    EXPECT_EQ(annotIds(doc.currentLayout()), Ids{"other"});
    EXPECT_EQ(annotIds(doc.layouts()[0]), (Ids{"r1", "keep", "r2", "r3"}));
    EXPECT_EQ(doc.layouts()[0].sel, "r2");

    // A commit from the other page lands on the session's page as one step.
    doc.selectLayout(0);
    // Only r1 is selected this time, so r2 and r3 stay on the page and the result can be told from
    // the session before.
    doc.setSelection({"r1"}, false);
    ASSERT_TRUE(doc.beginVectorPngPreview());
    doc.updateVectorPngPreview("u", 1, 1);
    doc.selectLayout(1);
    const size_t steps = doc.undoStack().size();
    doc.commitVectorPng("final", 1, 1);
    EXPECT_EQ(annotIds(doc.currentLayout()), Ids{"other"});
    const Ids onFirst = annotIds(doc.layouts()[0]);
    // The three annotations left after r1 was replaced, plus the image. The image is last although
    // r1 was first in the list.
    ASSERT_EQ(onFirst.size(), 4u);
    // Looking up an annotation by id covers the shown page only, so the image has to be read
    // through the layout list.
    EXPECT_EQ(doc.annotation(onFirst.back()), std::nullopt);  // not on the shown page
    EXPECT_EQ(doc.layouts()[0].annotsList().back().dataUrl, "final");
    EXPECT_EQ(doc.undoStack().size(), steps + 1);
}

// ----- Once-per-burst undo -----

TEST(LayoutDocSessions, OncePerBurstUndo) {
    LayoutDoc doc({page({rect("a"), rect("b")})}, 0);
    doc.setSel("a");
    // Two calls with the same selection are one burst and record one step.
    doc.pushGlossUndoOnce();
    doc.pushGlossUndoOnce();
    EXPECT_EQ(doc.undoStack().size(), 1u);
    // A changed selection starts a new burst, since the edits that follow affect other objects.
    doc.setSelection({"a", "b"}, false);
    doc.pushGlossUndoOnce();
    EXPECT_EQ(doc.undoStack().size(), 2u);
    ASSERT_TRUE(doc.undo());
    // The undo ended the burst too. Without that, the next edit would go unrecorded.
    doc.pushGlossUndoOnce();
    EXPECT_EQ(doc.undoStack().size(), 2u);  // one undone, one new

    LayoutDoc img({page({rect("a")})}, 0);
    img.pushImageDpiUndoOnce();
    img.pushImageDpiUndoOnce();
    // The image resolution burst lasts until it is ended explicitly, and the call after it records
    // again.
    img.endImageDpiSession();
    img.pushImageDpiUndoOnce();
    EXPECT_EQ(img.undoStack().size(), 2u);

    // Two fields edited alternately take a step at each switch.
    LayoutDoc f({page({rect("a")})}, 0);
    f.setSel("a");
    // The runs are w w, h and w w, which makes three steps. The key only marks the field being
    // edited: the function adds 1 to the width each time, so five calls take it from 10 to 15.
    for (const char* key : {"w", "w", "h", "w", "w"})
        f.mutateSelectedAnnotationsInFieldSession(key, [](Annotation& a) { a.w = a.w.value_or(0) + 1; });
    EXPECT_EQ(f.undoStack().size(), 3u);
    EXPECT_EQ(f.annotation("a")->w, 15);
}

}  // namespace
