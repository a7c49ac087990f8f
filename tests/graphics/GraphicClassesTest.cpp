// What every class of the graphic model shares: its registration with the factory, its kind
// chain, its copy, its stored form in every form with an exact byte count, and the one
// visitor operation its Apply reaches.
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GGraphicComposite.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvFactory.h"
#include "tests/graphics/GraphicTestSupport.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bundle holds a pen with a colour paint, a cap and a transform child, so the stored forms and
// copies cover nested objects.
GGraphicBundle* sampleBundle() {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GPen(3, new GColorPaint(new GRGBColor(1, 2, 3, 255)), 0));
    bundle->SetCap(new GCap(2, 0));
    bundle->AddChild(new GTransformAttribute(90, {4, 5}, {2.0f, 0.5f}, 9));
    return bundle;
}

// The path graphic holds the sample bundle and a rectangle child, with its path flag set. It is
// reused by the clip-to-path, composite and path cases.
GPathGraphic* samplePath() {
    auto* path = new GPathGraphic(sampleBundle(), 0);
    path->AddChild(new GRectangleGraphic({1, 2, 3, 4}, nullptr, 13));
    path->SetPathFlag();
    return path;
}

// The four points mix signs, so negative coordinates are carried through storage and copies.
std::vector<GShortPoint> samplePoints() { return {{1, 2}, {-3, 4}, {5, -6}, {7, 8}}; }

// Each case describes one registered class: its factory id, the further ids it must answer
// IsClassId for, a maker of a populated instance and the visitor operation Apply must reach.
struct ClassCase {
    const char* name;
    KvClassId id;
    std::vector<KvClassId> chain; // after the class's own id
    std::function<MPersistentObject*()> make;
    const char* operation; // null: Apply reaches no operation and answers 0
};

// The list is built afresh on each call, so every test gets new objects from the makers. Ids 751,
// 753 and 754 end many of the chains.
std::vector<ClassCase> classCases() {
    return {
        {"GGraphicBundle", 101, {758, 757, 753, 751}, sampleBundle, nullptr},
        {"GTransformAttribute",
         103,
         {753, 751},
         [] {
             return new GTransformAttribute(-30, {-7, 8}, {1.5f, 3.0f}, 5);
         },
         "TransformAttribute"},
        {"GColorPaint",
         152,
         {151, 751},
         [] { return new GColorPaint(new GRGBColor(9, 8, 7, 255)); },
         nullptr},
        {"GBrush",
         251,
         {754, 753, 751},
         [] { return new GBrush(new GColorPaint(new GRGBColor(1, 1, 1, 255)), 154); },
         "Brush"},
        {"GNoBrush", 252, {251, 754, 753, 751}, [] { return new GNoBrush(154); }, "NoBrush"},
        {"GPen", 201, {754, 753, 751}, [] { return new GPen(4, nullptr, 160); }, "Pen"},
        {"GNoPen", 202, {201, 754, 753, 751}, [] { return new GNoPen(160); }, "NoPen"},
        {"GDashedPen",
         203,
         {201, 754, 753, 751},
         [] {
             auto dashes = std::make_unique<WORD[]>(3);
             dashes[0] = 4, dashes[1] = 2, dashes[2] = 1;
             return new GDashedPen(std::move(dashes), 3, 2, nullptr, 1, 160);
         },
         "DashedPen"},
        {"GCap", 301, {754, 753, 751}, [] { return new GCap(0, 166); }, "Cap"},
        {"GJoint", 351, {754, 753, 751}, [] { return new GJoint(1, 172); }, "Joint"},
        {"GMiterJoint",
         352,
         {351, 754, 753, 751},
         [] { return new GMiterJoint(4.5f, 172); },
         "MiterJoint"},
        {"GRasterOperation",
         401,
         {754, 753, 751},
         [] { return new GRasterOperation(240, 0, 183); },
         "RasterOperation"},
        {"GFillMode", 102, {754, 753, 751}, [] { return new GFillMode(1, 182); }, "FillMode"},
        {"GClipToPage",
         503,
         {756, 754, 753, 751},
         [] { return new GClipToPage(177); },
         "ClipToPage"},
        {"GClipToPath",
         502,
         {756, 754, 753, 751},
         [] { return new GClipToPath(samplePath(), 1, 0, 177); },
         "ClipToPath"},
        {"GClipToRectangle",
         501,
         {756, 754, 753, 751},
         [] {
             auto* clip = new GClipToRectangle({1, 2, 3, 4}, 0, 1, 177);
             // GetRectangles hands out a read-only list, and the cast appends a second rectangle
             // so the clip holds two.
             const_cast<GShortRectList&>(clip->GetRectangles()).Append({-5, -6, 7, 8});
             return clip;
         },
         "ClipToRectangle"},
        {"GClipToSingleRectangle",
         504,
         {756, 754, 753, 751},
         [] {
             return new GClipToSingleRectangle({10, 20, 30, 40}, 1, 0, 177);
         },
         "ClipToSingleRectangle"},
        {"GRGBColor", 53, {51, 751}, [] { return new GRGBColor(10, 20, 30, 255); }, nullptr},
        {"GPaletteTable", 553, {751}, [] { return new GPaletteTable; }, nullptr},
        {"GGraphicComposite",
         607,
         {602, 601, 751},
         [] {
             auto* composite = new GGraphicComposite(sampleBundle(), 3);
             composite->AddChild(samplePath());
             composite->AddChild(new GRectangleGraphic({0, 0, 9, 9}, sampleBundle(), 4));
             return composite;
         },
         nullptr},
        {"GPathGraphic", 603, {607, 602, 601, 751}, samplePath, "PathGraphic"},
        {"GRectangleGraphic",
         659,
         {651, 602, 601, 751},
         [] {
             return new GRectangleGraphic({-1, -2, 30, 40}, sampleBundle(), 6);
         },
         "RectangleGraphic"},
        {"GPolyBezierGraphic",
         653,
         {651, 602, 601, 751},
         [] {
             std::vector<GShortPoint> points = samplePoints();
             return new GPolyBezierGraphic(pointsOf(points, true), sampleBundle(), 7);
         },
         "PolyBezierGraphic"},
        {"GPolygonGraphic",
         657,
         {651, 602, 601, 751},
         [] {
             std::vector<GShortPoint> points = samplePoints();
             auto* polygon = new GPolygonGraphic(pointsOf(points, true), sampleBundle(), 8);
             polygon->SetEndPoint({3, 3});
             polygon->SetThirdPoint({-4, 4});
             // The bounds are computed after the end point and the third point are set, and the
             // answer is discarded.
             polygon->GetBounds();
             return polygon;
         },
         "PolygonGraphic"},
    };
}

// Apply as the object's class offers it: commands take the command visitor, attributes the
// attribute visitor.
WORD applied(MPersistentObject& object, RecordingGraphicVisitor& visitor) {
    // Commands are tried first, so an object that is both a command and a flagged object is
    // applied as a command.
    if (auto* command = dynamic_cast<GCommand*>(&object))
        return command->Apply(&visitor);
    if (auto* attribute = dynamic_cast<MFlaggedObject*>(&object))
        return attribute->Apply(&visitor);
    ADD_FAILURE() << "neither a command nor an attribute";
    return 0;
}

TEST(GraphicClasses, RegisterUnderTheirIdAndName) {
    for (const ClassCase& c : classCases()) {
        SCOPED_TRACE(c.name);
        // The factory must make the class for its id, and the string-id lookups must map the name
        // to the id and back again.
        const std::unique_ptr<KvCollectable> made(KvCreateFromFactory(c.id));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->classId(), c.id);
        EXPECT_EQ(KvClassIdForStringID(KvStringID(c.name)), c.id);
        EXPECT_EQ(std::string(KvStringIDForClassId(c.id).data()), c.name);
    }
    // The abstract bases register nothing.
    for (KvClassId id : std::initializer_list<KvClassId>{51, 151, 602, 651, 756})
        EXPECT_EQ(std::unique_ptr<KvCollectable>(KvCreateFromFactory(id)), nullptr) << id;
}

TEST(GraphicClasses, AnswerTheirKindChainAndNothingElse) {
    for (const ClassCase& c : classCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> object(c.make());
        EXPECT_TRUE(object->IsClassId(c.id));
        for (KvClassId id : c.chain)
            EXPECT_TRUE(object->IsClassId(id)) << id;
        // Each probed id must be answered exactly when it is the class's own id or in its chain.
        // For example, GBrush, with chain 754, 753, 751, answers 754 but not 52, 601 or 756.
        for (KvClassId id :
             std::initializer_list<KvClassId>{52, 152, 601, 602, 754, 756, 758, 760}) {
            const bool inChain = id == c.id || std::find(c.chain.begin(), c.chain.end(),
                                                         KvClassId(id)) != c.chain.end();
            EXPECT_EQ(object->IsClassId(id), inChain) << id;
        }
    }
}

TEST(GraphicClasses, CopiesAreEqualAndOfTheSameClass) {
    for (const ClassCase& c : classCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> object(c.make());
        const std::unique_ptr<MPersistentObject> copy(object->duplicate());
        EXPECT_EQ(copy->classId(), c.id);
        // A command's copy has key 0 and a serial number of its own.
        if (dynamic_cast<GCommand*>(object.get())) {
            EXPECT_EQ(copy->Key(), 0u);
            // The original's key is copied back so that the comparison sees the same key on both
            // sides.
            copy->SetKey(object->Key());
        }
        EXPECT_TRUE(copy->IsSameContents(object.get()));
        EXPECT_TRUE(object->IsSameContents(copy.get()));
        // createSameKind must also give a new object of the same class.
        const std::unique_ptr<MPersistentObject> fresh(object->createSameKind());
        EXPECT_EQ(fresh->classId(), c.id);
    }
}

TEST(GraphicClasses, StoreAndRestoreInEveryFormWithAnExactByteCount) {
    for (const ClassCase& c : classCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> object(c.make());
        // Both a populated instance and a freshly made one are checked, so the byte counts must
        // hold with and without nested objects.
        expectCountsMatchSaves(*object);
        expectRoundTrips(*object);
        const std::unique_ptr<MPersistentObject> fresh(object->createSameKind());
        expectCountsMatchSaves(*fresh);
        expectRoundTrips(*fresh);
    }
}

TEST(GraphicClasses, ApplyReachesExactlyTheOperationOfTheClass) {
    for (const ClassCase& c : classCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> object(c.make());
        if (!dynamic_cast<GCommand*>(object.get()) && !dynamic_cast<MFlaggedObject*>(object.get()))
            continue; // colours, paints and palettes are applied through their holders
        if (c.id == GGraphicBundle::kClassId)
            continue; // a state applies its changed attributes: the model's tests
        RecordingGraphicVisitor visitor;
        const WORD answer = applied(*object, visitor);
        if (!c.operation) {
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(visitor.visits.empty());
            continue;
        }
        // A reached operation answers 7, and the visitor holds exactly one visit naming that
        // operation and this very object, so no other operation ran.
        EXPECT_EQ(answer, 7);
        EXPECT_EQ(visitor.visits,
                  (std::vector<RecordingGraphicVisitor::Visit>{{c.operation, object.get()}}));
    }
}

TEST(GraphicClasses, AttributesAppliedToAVisitorThatIsNoElementAnswer0) {
    // PlainVisitor is only an attribute visitor, so each attribute other than a state must answer
    // 0 when applied to it.
    struct PlainVisitor : GAttributeVisitor {};
    PlainVisitor plain;
    for (const ClassCase& c : classCases()) {
        const std::unique_ptr<MPersistentObject> object(c.make());
        auto* attribute = dynamic_cast<MFlaggedObject*>(object.get());
        if (attribute && !dynamic_cast<GState*>(attribute)) {
            EXPECT_EQ(attribute->Apply(&plain), 0) << c.name;
        }
    }
}

// The on-disk store sizes each spooled command's region from its storedByteCount: every class
// registered in this layer and below, as the factory makes it, counts exactly what it writes.
TEST(EveryRegisteredClass, CountsExactlyTheBytesItsSaveWrites) {
    // It tries every id below KV_NO_CLASS_ID and checks each class the factory makes.
    int checked = 0;
    for (uint32_t id = 1; id < KV_NO_CLASS_ID; ++id) {
        std::unique_ptr<KvCollectable> object(KvCreateFromFactory(KvClassId(id)));
        if (!object)
            continue;
        ++checked;
        SCOPED_TRACE(testing::Message() << "class " << id);
        expectCountsMatchSaves(*object);
    }
    // At least as many classes must be found as the case list holds, so an empty factory fails
    // instead of passing with nothing checked.
    EXPECT_GE(checked, int(classCases().size()));
}

} // namespace
