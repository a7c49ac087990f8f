/*
 * Tests for GReducingFilter: it holds back filled rectangles as pending records, merges each new
 * one into them by its mix code, and sends them out rebuilt in arrival order once a command
 * arrives that cannot join them. Shape and Rectangle build a rectangle from a pen, a colour or
 * paint, an optional clip and an optional raster operation. Reducer primes a filter with a
 * document start, and Hold asserts that nothing came out. Pending records are checked against
 * Rect, which builds the record expected for a rectangle clipped to the page. OtherPaint supplies
 * paints that carry no colour, and Starved makes record copies fail after a set number.
 */
#include "filters/GReducingFilter.h"
#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace pagefilters;

namespace {

using Pending = GReducingFilter::PendingRect;

// A paint that is no plain colour, of the class the filter never reduces (153) or of another.
template <KvClassId kPaintId>
class OtherPaint : public GPaint {
    // The class id comes from the template argument, so OtherPaint<153> and OtherPaint<154> are
    // distinct paint classes to the filter.
    M_CLASS(OtherPaint, GPaint, kPaintId, Data);

public:
    OtherPaint() = default;
    OtherPaint(const OtherPaint&) = default;
    // Both apply hooks return 1 and never touch the target, so only the class id sets these paints
    // apart from a colour paint.
    WORD ApplyToPen(GPaintTarget*) override { return 1; }
    WORD ApplyToBrush(GPaintTarget*) override { return 1; }
};

constexpr WORD kCopy = 0xF0; // mix code 13
constexpr WORD kXor = 0x5A;  // mix code 7
// Colours are packed with red in the low byte, which is how ColorPaint unpacks them, so kRed is
// 255 red and nothing else.
constexpr DWORD kRed = 0x0000FF;
constexpr DWORD kBlack = 0;

GPaint* ColorPaint(DWORD color) {
    // Bytes 0, 1 and 2 of the packed value become red, green and blue, and the fourth colour
    // argument is 0.
    return new GColorPaint(new GRGBColor(BYTE(color), BYTE(color >> 8), BYTE(color >> 16), 0));
}

// The defaults give a red copy rectangle with an invisible pen and no clip, so each case sets only
// the field it tests.
struct Shape {
    GShortRect rect;
    WORD code = kCopy;
    DWORD color = kRed;
    GPaint* paint = nullptr; // instead of the colour
    GPen* pen = nullptr;     // instead of the invisible pen
    GClipAttribute* clip = nullptr;
    // Setting this to false leaves the bundle without any raster operation, which is one of the
    // cases the filter will not hold.
    bool withOperation = true;
};

GRectangleGraphic* Rectangle(const Shape& shape) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(shape.pen ? shape.pen : new GNoPen(0));
    bundle->SetBrush(new GBrush(shape.paint ? shape.paint : ColorPaint(shape.color), 0));
    if (shape.clip)
        bundle->SetClip(shape.clip);
    if (shape.withOperation)
        bundle->SetRasterOperation(new GRasterOperation(shape.code, 2, 0));
    // Every bundle gets a fill mode and a joint, and the rebuilt bundles are checked to still
    // carry both.
    bundle->SetFillMode(new GFillMode(1, 0));
    bundle->SetJoint(new GJoint(1, 0));
    return new GRectangleGraphic(shape.rect, bundle, 0);
}

// This is shorthand for a shape that differs from the defaults only in its bounds, raster code and
// colour.
GRectangleGraphic* Rectangle(SHORT left, SHORT top, SHORT right, SHORT bottom, WORD code = kCopy,
                             DWORD color = kRed) {
    return Rectangle(Shape{{left, top, right, bottom}, code, color});
}

// Builds the record expected in GetPending: the bounds, the clipped-to-page flag, the folded mix
// code, the raw raster code and kind 2. For Rect(0, 0, 50, 100, kXor), the mix code is
// MixCode(0x5A), which is 7.
Pending Rect(LONG left, LONG top, LONG right, LONG bottom, WORD code = kCopy) {
    const WORD flags = GReducingFilter::kClippedToPage;
    return {left, top, right, bottom, flags, GReducingFilter::MixCode(code), code, 2};
}

struct Reducer {
    GReducingFilter filter;
    // The document start is sent first so that the filter holds rectangles from the first Pass on.
    Reducer() { filter.Process(new GDocumentStart); }
    // The answer is whatever the filter sends on: the command itself, a GNoCommand when the
    // rectangle is held, or a composite when held rectangles are flushed.
    GCountedPtr Pass(GCommand* command) { return filter.Process(command); }
    // Passes a rectangle the filter must hold back.
    void Hold(GCommand* command) {
        const GCountedPtr answer = Pass(command);
        // ASSERT in a void helper returns at once, so a rectangle that is not held fails the test
        // at the call.
        ASSERT_EQ(answer->classId(), GNoCommand::kClassId);
    }
};

GShortRect BoundsOf(GCommand* command) {
    auto* rectangle = dynamic_cast<GRectangleGraphic*>(command);
    // Any member that is not a rectangle, such as a page end, yields -1 on every side, so it never
    // equals a real bound.
    return rectangle ? rectangle->GetBounds() : GShortRect{-1, -1, -1, -1};
}

TEST(GReducingFilterTest, MixCodesFoldTheRasterOperation) {
    // Only the low byte counts: 0x1F0 folds to 13 like 0xF0. Both 0x00 and 0xCC fold to 1, and
    // both 0x33 and 0xFF fold to 16.
    const std::pair<WORD, WORD> codes[] = {{0xF0, 13}, {0x5A, 7},  {0x00, 1},  {0xCC, 1},
                                           {0x33, 16}, {0xFF, 16}, {0x1F0, 13}};
    for (const auto& [code, mix] : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GReducingFilter::MixCode(code), mix);
    }
}

// The three rectangles overlap nowhere, so each is held whole, and the page end then carries all
// three out ahead of itself.
TEST(GReducingFilterTest, HeldRectanglesGoOutRebuiltInArrivalOrderBeforeTheNextCommand) {
    Reducer r;
    GRectangleGraphic* a = Rectangle(0, 0, 10, 10);
    GCountedPtr heldA(a);
    // The brush is taken before the hold so that it can be compared with the rebuilt bundle's
    // brush, while heldA keeps a alive.
    auto* sharedBrush = a->GetBundle()->GetBrush();
    r.Hold(a);
    r.Hold(Rectangle(20, 0, 30, 10));
    r.Hold(Rectangle(40, 0, 50, 10, kXor));
    EXPECT_EQ(r.filter.GetPendingCount(), 3u);

    GPageEnd* end = new GPageEnd;
    const GCountedPtr answer = r.Pass(end);
    ASSERT_EQ(answer->classId(), GCommandComposite::kClassId);
    const std::vector<GCommand*> members = Members(answer);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(BoundsOf(members[0]), (GShortRect{0, 0, 10, 10}));
    EXPECT_EQ(BoundsOf(members[1]), (GShortRect{20, 0, 30, 10}));
    EXPECT_EQ(BoundsOf(members[2]), (GShortRect{40, 0, 50, 10}));
    // The command that triggered the flush goes out as its own pointer, behind the rebuilt
    // rectangles.
    EXPECT_EQ(members[3], end);
    EXPECT_EQ(r.filter.GetPendingCount(), 0u);

    // A rebuilt rectangle: a clip to the page, the shared attributes, a new raster operation.
    auto* bundle = AsCommand(members[0])->GetBody();
    auto* rebuilt = dynamic_cast<GGraphicBundle*>(bundle);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetClip()->classId(), GClipToPage::kClassId);
    EXPECT_EQ(rebuilt->GetBrush(), sharedBrush);
    EXPECT_EQ(rebuilt->GetPen()->classId(), GNoPen::kClassId);
    EXPECT_NE(rebuilt->GetFillMode(), nullptr);
    EXPECT_NE(rebuilt->GetJoint(), nullptr);
    EXPECT_EQ(rebuilt->GetRasterOperation()->GetCode(), kCopy);
    // The new raster operation keeps the original code and kind: a copy stays 0xF0 and the third
    // rectangle keeps 0x5A.
    EXPECT_EQ(rebuilt->GetRasterOperation()->GetKind(), 2);
    EXPECT_EQ(dynamic_cast<GGraphicBundle*>(AsCommand(members[2])->GetBody())
                  ->GetRasterOperation()
                  ->GetCode(),
              kXor);

    // Nothing pending: the next command passes alone.
    GPageEnd* second = new GPageEnd;
    // With the list emptied by the flush, a page end is answered with itself, not with a
    // composite.
    EXPECT_EQ(r.Pass(second).Get(), second);
}

TEST(GReducingFilterTest, ACopyOverAPendingRectangleCutsItAroundTheCommonPart) {
    Reducer r;
    // A copy of (50,50,150,150) over (0,0,100,100) drops the common part (50,50,100,100) from the
    // old rectangle. What is left is the left strip (0,50,50,100) and the top band (0,0,100,50),
    // listed before the new rectangle, which is appended whole.
    r.Hold(Rectangle(0, 0, 100, 100));
    r.Hold(Rectangle(50, 50, 150, 150));
    EXPECT_EQ(
        r.filter.GetPending(),
        (std::vector<Pending>{Rect(0, 50, 50, 100), Rect(0, 0, 100, 50), Rect(50, 50, 150, 150)}));
    EXPECT_EQ(r.filter.GetPendingCount(), 3u);
}

TEST(GReducingFilterTest, AnEqualCopyReplacesThePendingRectangle) {
    Reducer r;
    r.Hold(Rectangle(0, 0, 100, 100, kCopy, kRed));
    // The bounds are the same and the new one is a copy, so it replaces the red record instead of
    // being cut against it.
    r.Hold(Rectangle(0, 0, 100, 100, kCopy, kBlack));
    EXPECT_EQ(r.filter.GetPending(), (std::vector<Pending>{Rect(0, 0, 100, 100)}));
    EXPECT_EQ(r.filter.GetPendingCount(), 1u);
    const GCountedPtr answer = r.Pass(new GPageEnd);
    const std::vector<GCommand*> out = Members(answer);
    ASSERT_EQ(out.size(), 2u);
    auto* brush = dynamic_cast<GGraphicBundle*>(out[0]->GetBody())->GetBrush();
    GRGBColor color;
    static_cast<GColorPaint*>(brush->GetPaint())->GetColor()->CopyTo(color);
    // The single flushed rectangle carries the black brush of the second offer.
    EXPECT_EQ(color.GetRed(), 0) << "the later rectangle is the one kept";
}

TEST(GReducingFilterTest, TwoExclusiveOrRectanglesOfOneColourLeaveTheirCommonPartUnpainted) {
    Reducer r;
    // Both rectangles xor the same red, so the overlap from 50 to 100 would cancel itself out. It
    // is removed from both, leaving only (0..50) and (100..150).
    r.Hold(Rectangle(0, 0, 100, 100, kXor));
    r.Hold(Rectangle(50, 0, 150, 100, kXor));
    EXPECT_EQ(r.filter.GetPending(),
              (std::vector<Pending>{Rect(0, 0, 50, 100, kXor), Rect(100, 0, 150, 100, kXor)}));
}

TEST(GReducingFilterTest, AnExclusiveOrOverBlackCopyBecomesACopyOfItsColour) {
    Reducer r;
    r.Hold(Rectangle(0, 0, 100, 100, kCopy, kBlack));
    // Code 0x015A has the low byte 0x5A, an xor, and red is xored over a black copy on the overlap
    // from 50 to 100.
    r.Hold(Rectangle(50, 0, 150, 100, 0x015A, kRed));
    const std::vector<Pending> pending = r.filter.GetPending();
    // The common part, as a copy with the low code byte 0xF0 and the new colour; then the
    // black rectangle's left part, and the new one's right part.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0], Rect(0, 0, 50, 100, kCopy));
    // Only the low byte is replaced, so the high byte 0x01 of 0x015A survives and gives 0x01F0.
    EXPECT_EQ(pending[1], Rect(50, 0, 100, 100, 0x01F0));
    EXPECT_EQ(pending[1].mixCode, 13);
    EXPECT_EQ(pending[2], Rect(100, 0, 150, 100, 0x015A));

    const GCountedPtr answer = r.Pass(new GPageEnd);
    const std::vector<GCommand*> out = Members(answer);
    ASSERT_EQ(out.size(), 4u);
    // out[1] is the rebuilt common part: its brush is the incoming red, which xored over black
    // gives that red.
    auto* brush = dynamic_cast<GGraphicBundle*>(out[1]->GetBody())->GetBrush();
    GRGBColor color;
    static_cast<GColorPaint*>(brush->GetPaint())->GetColor()->CopyTo(color);
    EXPECT_EQ(color.GetRed(), 255);
}

// Each case is an overlap the merge cannot resolve: the pending rectangle and the new one go out
// together in one composite, and nothing stays pending.
TEST(GReducingFilterTest, AMergeThatCannotGoOnSendsEverythingAtOnceAndTheRectangleOnce) {
    struct Case {
        const char* name;
        Shape pending;
        Shape incoming;
    };
    const GShortRect a{0, 0, 100, 100};
    const GShortRect b{50, 50, 150, 150};
    // The cases are an xor over a different colour, an xor over a red copy, a copy over
    // OtherPaint<154>, and a 0xCC raster code.
    const Case cases[] = {
        {"xor over xor of another colour", {a, kXor, kRed}, {b, kXor, 0x00FF00}},
        {"xor over a copy that is not black", {a, kCopy, kRed}, {b, kXor, kRed}},
        {"over a paint that is no colour", {a, kCopy, kRed, new OtherPaint<154>}, {b, kCopy}},
        {"a mix that is neither copy nor xor", {a, kCopy, kRed}, {b, 0xCC, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reducer r;
        r.Hold(Rectangle(c.pending));
        GRectangleGraphic* incoming = Rectangle(c.incoming);
        // held keeps the original rectangle alive so that out[1] can be compared against its
        // pointer after the filter answers.
        const GCountedPtr held(incoming);
        const GCountedPtr answer = r.Pass(incoming);
        const std::vector<GCommand*> out = Members(answer);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(BoundsOf(out[0]), a);
        EXPECT_EQ(BoundsOf(out[1]), b) << "the new rectangle whole, at the end";
        // The rectangle goes out only in its rebuilt form, so the original pointer is never in the
        // composite.
        EXPECT_NE(out[1], incoming) << "its rebuilt form stands for it: it is not sent twice";
        EXPECT_EQ(r.filter.GetPendingCount(), 0u);
    }
}

TEST(GReducingFilterTest, RectanglesThatShareOnlyAnEdgeOrOneUnitStayWhole) {
    Reducer r;
    // These share only a one-unit column (x from 99 to 100) or the edge at y 100, and all three
    // are recorded with their full bounds.
    r.Hold(Rectangle(0, 0, 100, 100));
    r.Hold(Rectangle(99, 0, 200, 100));
    r.Hold(Rectangle(0, 100, 100, 200));
    EXPECT_EQ(r.filter.GetPending(),
              (std::vector<Pending>{Rect(0, 0, 100, 100), Rect(99, 0, 200, 100),
                                    Rect(0, 100, 100, 200)}));
}

TEST(GReducingFilterTest, ClipsCutTheRectangleOrLeaveIt) {
    Reducer r;
    // Clipped to the page: kept as it is, negative coordinates too, reversed ones ordered.
    r.Hold(Rectangle(Shape{{-50, -40, -10, -20}, kCopy, kRed, nullptr, nullptr, new GClipToPage}));
    r.Hold(Rectangle(Shape{{300, 10, 200, 0}}));
    // Cut to its clip rectangle; one that misses its clip stays uncut.
    r.Hold(Rectangle(Shape{{400, 0, 500, 100},
                           kCopy,
                           kRed,
                           nullptr,
                           nullptr,
                           new GClipToSingleRectangle({450, 20, 600, 80}, 3, 1, 0)}));
    // The clip (900,0,950,50) misses the range 700..800 entirely, so the record keeps its uncut
    // bounds.
    r.Hold(Rectangle(Shape{{700, 0, 800, 100},
                           kCopy,
                           kRed,
                           nullptr,
                           nullptr,
                           new GClipToSingleRectangle({900, 0, 950, 50}, 3, 1, 0)}));
    const std::vector<Pending> pending = r.filter.GetPending();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0], Rect(-50, -40, -10, -20));
    EXPECT_EQ(pending[1], Rect(200, 0, 300, 10));
    EXPECT_EQ((GShortRect{SHORT(pending[2].left), SHORT(pending[2].top), SHORT(pending[2].right),
                          SHORT(pending[2].bottom)}),
              (GShortRect{450, 20, 500, 80}));
    // A record cut to its clip is not flagged as clipped to the page.
    EXPECT_EQ(pending[2].flags, 0);
    EXPECT_EQ(pending[3].left, 700);
    EXPECT_EQ(pending[3].right, 800);

    // The rebuilt rectangle that missed its clip carries the clip that hides it.
    const GCountedPtr answer = r.Pass(new GPageEnd);
    const std::vector<GCommand*> out = Members(answer);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(BoundsOf(out[0]), (GShortRect{-50, -40, -10, -20}));
    // out[3] is the rebuilt form of the fourth record, and it still carries its own clip
    // rectangle, region and mode.
    auto* clip = dynamic_cast<GClipToSingleRectangle*>(
        dynamic_cast<GGraphicBundle*>(out[3]->GetBody())->GetClip());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetRectangle(), (GShortRect{900, 0, 950, 50}));
    EXPECT_EQ(clip->GetClipRegion(), 3);
    EXPECT_EQ(clip->GetClipMode(), 1);
}

// Each case breaks one condition for holding a rectangle: the pending rectangle goes out first and
// the command follows as its own pointer.
TEST(GReducingFilterTest, IneligibleRectanglesPassAfterWhatIsPending) {
    struct Case {
        const char* name;
        GCommand* (*make)();
    };
    const Case cases[] = {
        {"visible pen",
         [] {
             return static_cast<GCommand*>(Rectangle(
                 Shape{{0, 0, 5, 5}, kCopy, kRed, nullptr, new GPen(1, ColorPaint(0), 0)}));
         }},
        {"paint of class 153",
         [] {
             return static_cast<GCommand*>(
                 Rectangle(Shape{{0, 0, 5, 5}, kCopy, kRed, new OtherPaint<153>}));
         }},
        {"brush without paint",
         [] {
             auto* rectangle = Rectangle(0, 0, 5, 5);
             rectangle->GetBundle()->SetBrush(new GBrush);
             return static_cast<GCommand*>(rectangle);
         }},
        {"clip to a path",
         [] {
             return static_cast<GCommand*>(
                 Rectangle(Shape{{0, 0, 5, 5},
                                 kCopy,
                                 kRed,
                                 nullptr,
                                 nullptr,
                                 new GClipToPath(new GPathGraphic(nullptr, 0), 0, 0, 0)}));
         }},
        {"no raster operation",
         [] {
             Shape shape{{0, 0, 5, 5}};
             shape.withOperation = false;
             return static_cast<GCommand*>(Rectangle(shape));
         }},
        {"no body", [] { return static_cast<GCommand*>(new GRectangleGraphic); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reducer r;
        r.Hold(Rectangle(100, 100, 200, 200));
        GCommand* command = c.make();
        const GCountedPtr held(command);
        const GCountedPtr answer = r.Pass(command);
        const std::vector<GCommand*> out = Members(answer);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(BoundsOf(out[0]), (GShortRect{100, 100, 200, 200}));
        EXPECT_EQ(out[1], command);
        // And alone when nothing is pending.
        EXPECT_EQ(r.Pass(command).Get(), command);
    }
}

TEST(GReducingFilterTest, TheThousandAndFirstRectangleFollowsTheFlushedOnes) {
    Reducer r;
    for (SHORT i = 0; i < 1000; ++i)
        r.Hold(Rectangle(SHORT(i * 10), 0, SHORT(i * 10 + 5), 5));
    ASSERT_EQ(r.filter.GetPendingCount(), 1000u);
    // Even though it overlaps nothing, this offer goes out behind all 1000 flushed rectangles as
    // itself, not rebuilt.
    GRectangleGraphic* last = Rectangle(0, 100, 5, 105);
    const GCountedPtr held(last);
    const GCountedPtr answer = r.Pass(last);
    const std::vector<GCommand*> out = Members(answer);
    ASSERT_EQ(out.size(), 1001u);
    EXPECT_EQ(BoundsOf(out[999]), (GShortRect{9990, 0, 9995, 5}));
    EXPECT_EQ(out[1000], last);
    EXPECT_EQ(r.filter.GetPendingCount(), 0u);
}

TEST(GReducingFilterTest, OffersThatSplitEveryRecordKeepTheCountBounded) {
    // Long thin copies across many pending columns each split every column: a few offers
    // grow the list fast. The count stays bounded and the list goes out whole.
    Reducer r;
    // The 999 columns are each 5 wide and 1000 tall, with gaps between them.
    for (SHORT i = 0; i < 999; ++i)
        r.Hold(Rectangle(SHORT(i * 10), 0, SHORT(i * 10 + 5), 1000));
    size_t sent = 0;
    for (SHORT row = 0; row < 20; ++row) {
        const GCountedPtr answer =
            r.Pass(Rectangle(-10, SHORT(row * 40 + 10), 10000, SHORT(row * 40 + 20)));
        // The count may stay up to 16 records past kRecordBound after any offer.
        EXPECT_LE(r.filter.GetPendingCount(), GReducingFilter::kRecordBound + 16);
        if (answer->classId() != GNoCommand::kClassId)
            sent += Members(answer).size();
    }
    EXPECT_GT(sent, 0u) << "the bound or the limit flushed on the way";
}

TEST(GReducingFilterTest, ADocumentStartForgetsWhatIsPending) {
    Reducer r;
    r.Hold(Rectangle(0, 0, 10, 10));
    // Whatever Disable and Reset leave behind, the next document start must pass through as
    // itself, with nothing pending and the filter enabled again.
    r.filter.Disable();
    r.filter.Reset();
    GDocumentStart* start = new GDocumentStart;
    EXPECT_EQ(r.Pass(start).Get(), start);
    EXPECT_EQ(r.filter.GetPendingCount(), 0u);
    EXPECT_TRUE(r.filter.IsEnabled());
}

// A filter whose record copies fail after a number of them.
class Starved : public GReducingFilter {
public:
    // This is the number of copies that may still succeed; INT_MAX lets every copy through until a
    // test lowers it.
    int left = INT_MAX;

protected:
    Record* CopyRecord(const Record& record) override {
        // Once left reaches 0, each copy returns nullptr, as a failed allocation would.
        if (left <= 0)
            return nullptr;
        --left;
        return GReducingFilter::CopyRecord(record);
    }
};

TEST(GReducingFilterTest, WithoutMemoryForAPieceTheRectanglePassesWholeAfterThePending) {
    // A copy inside the pending rectangle cuts it in four: seven record copies in all.
    for (int allowed = 0; allowed <= 7; ++allowed) {
        SCOPED_TRACE(allowed);
        Starved filter;
        filter.Process(new GDocumentStart);
        ASSERT_EQ(filter.Process(Rectangle(0, 0, 100, 100))->classId(), GNoCommand::kClassId);
        filter.left = allowed;
        GRectangleGraphic* over = Rectangle(20, 20, 80, 80, kCopy);
        const GCountedPtr held(over);
        const GCountedPtr answer = filter.Process(over);
        const std::vector<GCommand*> out = Members(answer);
        if (allowed == 7) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0]->classId(), GNoCommand::kClassId);
            EXPECT_EQ(filter.GetPendingCount(), 5u);
            continue;
        }
        // After a failed copy, the pending rectangles go out first and the offer follows as its
        // original pointer, leaving nothing pending.
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out.back(), over) << "the rectangle itself, unchanged";
        EXPECT_EQ(filter.GetPendingCount(), 0u);
    }
    // An offer to an empty list whose append fails: the rectangle passes alone.
    Starved filter;
    filter.Process(new GDocumentStart);
    filter.left = 0;
    GRectangleGraphic* first = Rectangle(0, 0, 10, 10);
    const GCountedPtr held(first);
    // With no copy allowed, even the first append fails, so the rectangle passes as itself with no
    // composite around it.
    EXPECT_EQ(filter.Process(first).Get(), first);
}

TEST(GReducingFilterTest, ACopyOfTheFilterStartsWithNothingPending) {
    Reducer r;
    r.Hold(Rectangle(0, 0, 10, 10));
    // The duplicate starts empty, while the original keeps its one held rectangle.
    const std::unique_ptr<GReducingFilter> copy(r.filter.duplicate());
    EXPECT_EQ(copy->GetPendingCount(), 0u);
    EXPECT_EQ(r.filter.GetPendingCount(), 1u);
}

} // namespace
