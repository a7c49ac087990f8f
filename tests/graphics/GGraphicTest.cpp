/*
 * Tests that a graphic takes only a GGraphicBundle as its body and re-keys it to 244, whether it
 * is set, passed to the constructor or shared by reference. A body read from file that is no
 * bundle is let go while the rest of the graphic is still read. A graphic composite accepts only
 * graphics as children, both when adding and when restoring. Applying a composite visits nothing,
 * and composites are equal when their bundles and their children match pair by pair in order.
 * Copies share children, and OwnBorrowedData reaches the children.
 */
#include "graphics/GCap.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GGraphicComposite.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "tests/graphics/CommandTestSupport.h"
#include "tests/graphics/GraphicTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A state that tells when it goes.
class TrackedState : public GState {
public:
    // Sets the caller's flag when destroyed, so a test can show that a refused body was deleted.
    explicit TrackedState(bool& deleted) : deleted_(deleted) {}
    ~TrackedState() override { deleted_ = true; }

private:
    bool& deleted_;
};

// A bundle holding one cap of the given style; differing styles make bundles unequal.
GGraphicBundle* bundleWithCap(LONG style) {
    auto* bundle = new GGraphicBundle;
    bundle->SetCap(new GCap(style, 0));
    return bundle;
}

TEST(GGraphic, TakesOnlyABundleAsItsBody) {
    auto* bundle = bundleWithCap(1);
    GRectangleGraphic graphic({0, 0, 1, 1}, bundle, 5);
    EXPECT_EQ(graphic.GetBody(), bundle);

    bool deleted = false;
    // A plain state is not a bundle: it is deleted and the body stays.
    graphic.SetBody(new TrackedState(deleted));
    EXPECT_TRUE(deleted) << "a plain state is deleted";
    EXPECT_EQ(graphic.GetBody(), bundle);
    // A value attribute and a null pointer are refused the same way.
    graphic.SetBody(new GValueAttribute(1, 1));
    graphic.SetBody(nullptr);
    EXPECT_EQ(graphic.GetBody(), bundle);

    auto* other = new GGraphicBundle;
    // The key is cleared first so the next lines show that accepting the bundle sets 244.
    other->SetKey(0);
    graphic.SetBody(other);
    EXPECT_EQ(graphic.GetBody(), other);
    EXPECT_EQ(other->Key(), 244u);

    auto* keyless = new GGraphicBundle;
    keyless->SetKey(0);
    // The constructor applies the same re-keying as SetBody.
    const GRectangleGraphic made({0, 0, 1, 1}, keyless, 0);
    EXPECT_EQ(keyless->Key(), 244u);
    EXPECT_EQ(made.GetBundle(), keyless);
}

TEST(GGraphic, ARestoredBodyThatIsNoBundleIsLetGo) {
    const GRectangleGraphic stored({1, 2, 3, 4}, nullptr, 0);
    // A command's part with a plain state as its body (a marker command adds only its version
    // word), then the rest of the rectangle's fields.
    const GNullCommand withState(new GState(9), 0);
    const std::string commandPart = fieldsOnFile(withState);
    // Dropping the last four bytes removes the marker's version word, leaving a command part whose
    // body is the state; the rectangle's own fields follow from where its bodiless command part
    // ends.
    const std::string bytes = commandPart.substr(0, commandPart.size() - 4) +
                              fieldsOnFile(stored).substr(commandPartWithoutBody(stored).size());
    GRectangleGraphic target;
    withFile(bytes, [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.GetBody(), nullptr);
    EXPECT_EQ(target.GetBounds(), (GShortRect{1, 2, 3, 4})) << "the rest is read";
}

TEST(GGraphic, SharingABodyTakesOnlyABundle) {
    GRectangleGraphic graphic;
    GCountedPtr state(new GState(9));
    // A shared plain state is not taken, so the body stays null.
    graphic.SetBodyRef(state);
    EXPECT_EQ(graphic.GetBody(), nullptr);
    GCountedPtr bundle(new GGraphicBundle);
    bundle->SetKey(3);
    graphic.SetBodyRef(bundle);
    EXPECT_EQ(graphic.GetBody(), bundle.Get());
    // The shared bundle is taken and re-keyed from 3 to 244.
    EXPECT_EQ(bundle->Key(), 244u);
}

TEST(GGraphicComposite, RefusesAnythingButGraphics) {
    GGraphicComposite composite;
    bool deleted = false;
    // A refused object is deleted, as the flag shows.
    composite.AddChild(new NotAnAttribute(deleted));
    EXPECT_TRUE(deleted);
    composite.AddChild(new GJobAbort);
    composite.AddFirstChild(new GValueAttribute(1, 2));
    composite.AddChild(&composite);
    composite.AddChild(nullptr);
    // A command, a value attribute, the composite itself and null were all refused.
    EXPECT_EQ(composite.ChildCount(), 0u);
    auto* rectangle = new GRectangleGraphic;
    auto* path = new GPathGraphic;
    composite.AddChild(rectangle);
    // AddFirstChild puts the path before the rectangle added earlier.
    composite.AddFirstChild(path);
    EXPECT_EQ(composite.MemberAt(0), path);
    EXPECT_EQ(composite.MemberAt(1), rectangle);
}

TEST(GGraphicComposite, AppliedItVisitsNothing) {
    GGraphicComposite composite(bundleWithCap(1), 0);
    composite.AddChild(new GRectangleGraphic);
    RecordingGraphicVisitor visitor;
    // Apply answers 0 and the visitor records no visit, though the composite has a child.
    EXPECT_EQ(composite.Apply(&visitor), 0);
    EXPECT_TRUE(visitor.visits.empty());
}

TEST(GGraphicComposite, EqualBundlesAndChildrenPairByPairMakeEqualComposites) {
    // The two rectangles differ in bounds, so the swapped order makes the children unequal pair by
    // pair.
    const auto make = [](bool swapped) {
        auto composite = std::make_unique<GGraphicComposite>(bundleWithCap(2), 1);
        GGraphic* a = new GRectangleGraphic({0, 0, 1, 1}, nullptr, 0);
        GGraphic* b = new GRectangleGraphic({0, 0, 2, 2}, nullptr, 0);
        composite->AddChild(swapped ? b : a);
        composite->AddChild(swapped ? a : b);
        return composite;
    };
    EXPECT_TRUE(make(false)->IsSameContents(make(false).get()));
    EXPECT_FALSE(make(false)->IsSameContents(make(true).get()));
    auto otherBundle = make(false);
    // Same children but a bundle with another cap style makes the composites unequal.
    otherBundle->SetBody(bundleWithCap(0));
    EXPECT_FALSE(otherBundle->IsSameContents(make(false).get()));
}

TEST(GGraphicComposite, CopiesShareTheChildrenAndHandOwnBorrowedDataOn) {
    std::vector<GShortPoint> points{{1, 1}, {2, 2}, {1, 1}};
    GGraphicComposite composite;
    auto* polygon = new GPolygonGraphic(pointsOf(points, false), nullptr, 0);
    composite.AddChild(polygon);
    const std::unique_ptr<GGraphicComposite> copy(composite.duplicate());
    // The copy holds the same polygon object, not a copy of it.
    EXPECT_EQ(copy->MemberAt(0), polygon);
    composite.OwnBorrowedData();
    // Called on the composite, OwnBorrowedData reaches its child, whose point array then reports
    // owned as 1.
    EXPECT_EQ(polygon->GetPointArray()->owned, 1);
}

TEST(GGraphicComposite, ARestoreKeepsOnlyGraphics) {
    GGraphicComposite stored;
    stored.AddChild(new GRectangleGraphic({1, 1, 2, 2}, nullptr, 0));
    stored.AddChild(new GPathGraphic);
    const std::unique_ptr<GGraphicComposite> restored = roundTrip(stored);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->ChildCount(), 2u);

    // A command composite stores its members as a graphic composite does, one version word
    // earlier: its bytes with the graphic's version word put in hold a command that is no
    // graphic among the children.
    GCommandComposite mixed;
    mixed.AddChild(new GRectangleGraphic({1, 1, 2, 2}, nullptr, 0));
    mixed.AddChild(new GJobAbort);
    const std::string fields = fieldsOnFile(mixed);
    const size_t commandPart = commandPartWithoutBody(mixed).size();
    // Inserting version word 1 after the command part makes the command composite's bytes read as
    // a graphic composite.
    const std::string withMixed =
        fields.substr(0, commandPart) + le32(1) + fields.substr(commandPart);
    GGraphicComposite target;
    withFile(withMixed, [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    // Of the two stored members, only the rectangle is kept; the job abort command is not a
    // graphic.
    ASSERT_EQ(target.ChildCount(), 1u);
    EXPECT_EQ(target.MemberAt(0)->classId(), GRectangleGraphic::kClassId);
}

} // namespace
