/*
 * Checks GMedia, a flagged leaf that describes a named paper size with its printable area and
 * origin, a rotation, a media id, x and y resolutions, an aux value and two further texts, and
 * checks the free function NormalizeAngle. MediaArgs carries one full set of constructor
 * arguments, so a test can change a single field and build with Make. The printable rectangle and
 * the trailing margins are derived from the stored pairs in 16-bit arithmetic. The stored form
 * keeps constructor order except that the media id is written last, after the texts.
 */
#include "model/GMedia.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "model/GValueAttribute.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/StoredLeafChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the media handed to VisitMedia and answers 0x4242.
class MediaVisitor : public GAttributeVisitor {
public:
    // Returns 0x4242 so Apply's result can be traced to this visitor.
    WORD VisitMedia(GMedia* media) override {
        visited.push_back(media);
        return 0x4242;
    }
    std::vector<GMedia*> visited;
};

// The constructor's arguments: by default letter at 600 by 1200 dpi with quarter-inch
// margins on the left and top and half an inch on the right and bottom.
struct MediaArgs {
    const char* name = "Letter";
    GShortPair paper{5100, 6600};
    // Paper 5100 by 6600 minus printable 4650 by 6150 leaves 450 on each axis, split into the 150
    // origin and 300 trailing; at 600 dpi these are a quarter and a half inch.
    GShortPair printable{4650, 6150};
    GShortPair origin{150, 150};
    LONG rotation = 90;
    WORD mediaId = 2;
    WORD xResolution = 600;
    WORD yResolution = 1200;
    uint32_t key = 77;
    WORD auxValue = 5;
    const char* altName = "US Letter";
    const char* typeName = "Plain";

    GMedia Make() const {
        // Passes the fields in constructor order, with the three texts spread as name first and
        // the alt and type names last.
        return GMedia(name, paper, printable, origin, rotation, mediaId, xResolution, yResolution,
                      key, auxValue, altName, typeName);
    }
};

GMedia letter() { return MediaArgs().Make(); }

TEST(NormalizeAngle, ReducesAnyAngleInto0To359) {
    // LONG max, 2147483647, is 5965232 turns of 360 plus 127; LONG min, -2147483648, leaves a
    // remainder of -128, and -128 + 360 is 232.
    const std::pair<LONG, LONG> cases[] = {
        {0, 0},
        {90, 90},
        {359, 359},
        {360, 0},
        {450, 90},
        {-90, 270},
        {-360, 0},
        {-361, 359},
        {-720, 0},
        {std::numeric_limits<LONG>::max(), 127},
        // The lowest angle must not overflow on its way up.
        {std::numeric_limits<LONG>::min(), 232},
    };
    for (const auto& [angle, normal] : cases)
        EXPECT_EQ(NormalizeAngle(angle), normal) << angle;
}

TEST(GMedia, IsMadeWithDefaultsOrTheFieldsGiven) {
    const GMedia plain;
    // A default media has key 190, flag 1 and 600 by 600 dpi, with every other field zero or
    // empty.
    EXPECT_EQ(plain.Key(), 190u);
    EXPECT_EQ(plain.Flag(), 1);
    EXPECT_EQ(plain.GetXResolution(), 600);
    EXPECT_EQ(plain.GetYResolution(), 600);
    EXPECT_EQ(plain.GetPaperSize(), (GShortPair{0, 0}));
    EXPECT_EQ(plain.GetRotation(), 0);
    EXPECT_EQ(plain.GetMediaId(), 0);
    EXPECT_EQ(plain.GetAuxValue(), 0);
    EXPECT_EQ(plain.GetName().length(), 0u);

    const GMedia media = letter();
    EXPECT_STREQ(media.GetName().data(), "Letter");
    EXPECT_EQ(media.GetPaperSize(), (GShortPair{5100, 6600}));
    EXPECT_EQ(media.GetPrintableSize(), (GShortPair{4650, 6150}));
    EXPECT_EQ(media.GetPrintableOrigin(), (GShortPair{150, 150}));
    EXPECT_EQ(media.GetRotation(), 90);
    EXPECT_EQ(media.GetMediaId(), 2);
    EXPECT_EQ(media.GetXResolution(), 600);
    EXPECT_EQ(media.GetYResolution(), 1200);
    EXPECT_EQ(media.Key(), 77u);
    EXPECT_EQ(media.GetAuxValue(), 5);
    EXPECT_STREQ(media.GetAltName().data(), "US Letter");
    EXPECT_STREQ(media.GetMediaTypeName().data(), "Plain");

    // Null texts are read back as empty strings.
    const GMedia unnamed(nullptr, {1, 1}, {1, 1}, {0, 0}, 0, 1, 300, 300, 190, 0, nullptr, nullptr);
    EXPECT_EQ(unnamed.GetName().length(), 0u);
    EXPECT_EQ(unnamed.GetAltName().length(), 0u);
    EXPECT_EQ(unnamed.GetMediaTypeName().length(), 0u);
}

TEST(GMedia, DerivesThePrintableRectangleAndTheTrailingMargins) {
    const GMedia media = letter();
    // The rectangle runs from the origin to origin plus printable size: 150 + 4650 = 4800 and 150
    // + 6150 = 6300.
    EXPECT_EQ(media.GetPrintableRect(), (GShortRect{150, 150, 4800, 6300}));
    EXPECT_EQ(media.GetPrintableEnd(), (GShortPair{4800, 6300}));
    // Trailing margins are paper minus that end: 5100 - 4800 = 300 and 6600 - 6300 = 300.
    EXPECT_EQ(media.GetTrailingMargins(), (GShortPair{300, 300}));

    MediaArgs edge;
    edge.printable = {5000, 6500};
    edge.origin = {100, 100};
    const GMedia toTheEdge = edge.Make();
    // 100 + 5000 = 5100 and 100 + 6500 = 6600 reach the paper edge, leaving no trailing margin.
    EXPECT_EQ(toTheEdge.GetTrailingMargins(), (GShortPair{0, 0}));

    // The sums are 16-bit, as the fields are.
    const GMedia wide("", {-30000, 0}, {32000, 0}, {1000, 0}, 0, 1, 600, 600, 190, 0, nullptr,
                      nullptr);
    // 1000 + 32000 = 33000 wraps to 33000 - 65536 = -32536 in 16 bits, and -30000 - (-32536) =
    // 2536.
    EXPECT_EQ(wide.GetPrintableEnd().x, -32536);
    EXPECT_EQ(wide.GetTrailingMargins().x, 2536);
}

TEST(GMedia, ChangesItsIdAuxValueAndTexts) {
    GMedia media = letter();
    EXPECT_EQ(media.SetAuxValue(9), 9);
    EXPECT_EQ(media.GetAuxValue(), 9);
    media.SetMediaId(16384);
    EXPECT_EQ(media.GetMediaId(), GMedia::kFirstCustomMediaId);
    media.SetAltName("Other");
    // A null type name sets the text to empty.
    media.SetMediaTypeName(nullptr);
    EXPECT_STREQ(media.GetAltName().data(), "Other");
    EXPECT_EQ(media.GetMediaTypeName().length(), 0u);
}

TEST(GMedia, CopiesKeySerialNumberFlagAndEveryField) {
    GMedia source = letter();
    // The flag is cleared first, so the copy must carry a flag of 0 rather than the default 1.
    source.SetFlag(0);
    const GMedia copy(source);
    EXPECT_TRUE(copy.IsSameContents(&source));
    EXPECT_EQ(copy.SerialNumber(), source.SerialNumber());
    EXPECT_EQ(copy.Flag(), 0);

    GMedia target;
    target = source;
    EXPECT_TRUE(target.IsSameContents(&source));
    EXPECT_EQ(target.SerialNumber(), source.SerialNumber());
    EXPECT_EQ(target.Flag(), 0);

    GMedia& self = target;
    // Self-assignment must keep every field.
    target = self;
    EXPECT_TRUE(target.IsSameContents(&source));
}

// Each case changes one field of the letter; every one of them makes it another media.
TEST(GMedia, IsTheSameOnlyWithEveryFieldEqual) {
    const GMedia media = letter();
    EXPECT_TRUE(media.IsSameContents(&media));
    GMedia flagged = letter();
    flagged.SetFlag(0);
    EXPECT_TRUE(flagged.IsSameContents(&media)) << "the changed flag takes no part";

    using Change = void (*)(MediaArgs&);
    const std::pair<const char*, Change> others[] = {
        {"name", [](MediaArgs& a) { a.name = "Letter "; }},
        {"paper", [](MediaArgs& a) { a.paper.y = 6601; }},
        {"printable", [](MediaArgs& a) { a.printable.x = 4651; }},
        {"origin", [](MediaArgs& a) { a.origin.y = 151; }},
        {"rotation", [](MediaArgs& a) { a.rotation = 270; }},
        {"media id", [](MediaArgs& a) { a.mediaId = 3; }},
        {"1200 by 1200", [](MediaArgs& a) { a.xResolution = 1200; }},
        {"600 by 600", [](MediaArgs& a) { a.yResolution = 600; }},
        {"key", [](MediaArgs& a) { a.key = 78; }},
        {"aux value", [](MediaArgs& a) { a.auxValue = 6; }},
        {"alt name", [](MediaArgs& a) { a.altName = "US letter"; }},
        {"type", [](MediaArgs& a) { a.typeName = "Labels"; }},
    };
    for (const auto& [field, change] : others) {
        MediaArgs args;
        // Each change is applied to a fresh default MediaArgs, so exactly one field differs from
        // letter().
        change(args);
        const GMedia other = args.Make();
        EXPECT_FALSE(other.IsSameContents(&media)) << field;
        // Both directions are checked, so the result does not depend on which side is asked.
        EXPECT_FALSE(media.IsSameContents(&other)) << field;
    }
    EXPECT_FALSE(media.IsSameContents(nullptr));
    const GValueAttribute value(0, 77);
    // An object of another class compares unequal.
    EXPECT_FALSE(media.IsSameContents(&value));
}

TEST(GMedia, IsARegisteredFlaggedObjectThatAppliesThroughVisitMedia) {
    GMedia media = letter();
    for (KvClassId id : std::initializer_list<KvClassId>{1002, 753, 751})
        EXPECT_TRUE(media.IsClassId(id)) << id;
    EXPECT_FALSE(media.IsClassId(757));
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(GMedia::kClassId));
    ASSERT_NE(dynamic_cast<GMedia*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(GMedia::kClassId).data(), "GMedia");

    MediaVisitor visitor;
    EXPECT_EQ(media.Apply(&visitor), 0x4242);
    EXPECT_EQ(visitor.visited, std::vector<GMedia*>{&media});
    // Applying a visitor leaves the flag at 1.
    EXPECT_EQ(media.Flag(), 1);
    // With no visitor, Apply answers 0.
    EXPECT_EQ(media.Apply(nullptr), 0);
}

TEST(GMedia, StoresItsFieldsInOrder) {
    // A negative origin y and rotation, and a media id and aux value above 0x7FFF, check that
    // every field keeps its bit pattern when stored.
    GMedia media("A4", {4960, 7016}, {4760, 6816}, {100, -100}, -90, 0xC001, 600, 1200, 190, 0xFFFE,
                 "ISO A4", "Labels");
    // Each text is a 32-bit length followed by its characters with no terminator, and the media id
    // follows the two texts at the end.
    const std::string own = le32(2) + "A4" + le16(4960) + le16(7016) + le16(4760) + le16(6816) +
                            le16(100) + le16(uint16_t(-100)) + le32(uint32_t(-90)) + le16(600) +
                            le16(1200) + le16(0xFFFE) + le32(6) + "ISO A4" + le32(6) + "Labels" +
                            le16(0xC001);
    expectStoredForm(media, flaggedPart(media), own);
    // The byte count grows with the three text lengths, 2, 6 and 6.
    EXPECT_EQ(media.storedByteCount(), flaggedPart(media).size() + 40 + 2 + 6 + 6);
    expectOwnFieldsKeptOnOtherVersionOrShortInput(media, flaggedPart(media), own);
}

} // namespace
