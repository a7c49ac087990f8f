// The stored forms of the page-settings filters: the element's part, a version word and what
// each keeps of its own.
#include "filters/GBackCoverFilter.h"
#include "filters/GEmulateMarginsFilter.h"
#include "filters/GFitToSizeFilter.h"
#include "filters/GLetterheadFilter.h"
#include "filters/GReducingFilter.h"
#include "filters/GScalePageFilter.h"
#include "filters/GTintaraFilter.h"
#include "filters/WGWatermarkFilter.h"
#include "tests/filters/PageFilterTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace pagefilters;

namespace {

// The last n bytes of what the object writes of its fields.
std::string Tail(const KvCollectable& object, size_t n) {
    const std::string bytes = fieldsOnFile(object);
    // When the object writes fewer than n bytes, the start index wraps round to a huge value and
    // substr throws std::out_of_range, so a short stored form fails the test rather than being
    // compared.
    return bytes.substr(bytes.size() - n);
}

TEST(PageFilterStoredFormTest, EachFilterEndsItsPartWithItsVersionAndRestoresAsItsClass) {
    GScalePageFilter scale;
    GEmulateMarginsFilter margins;
    GLetterheadFilter letterhead;
    GBackCoverFilter cover(5);
    GTintaraFilter tintara(KvCString("colour"), nullptr, nullptr, 0, 1);
    GFitToSizeFilter fit;
    GReducingFilter reducing(7);
    WGWatermarkFilter watermark(KvCString("wm"), nullptr, nullptr, 8);
    // The length is given explicitly because the literal holds zero bytes, and the string would
    // otherwise stop at the first of them.
    const std::string version1("\x01\x00\x00\x00", 4);
    // Six of the eight filters share the same four-byte ending; tintara's ending is longer and
    // checked on its own, and fit's ending is not checked.
    for (const GFilter* filter : std::initializer_list<const GFilter*>{
             &scale, &margins, &letterhead, &cover, &reducing, &watermark}) {
        // Any failure in the loop is reported with the filter's class id.
        SCOPED_TRACE(filter->classId());
        EXPECT_EQ(Tail(*filter, 4), version1);
        expectCountsMatchSaves(*filter);
    }
    // This compares six bytes for tintara, again with an explicit length because of the embedded
    // zero bytes.
    EXPECT_EQ(Tail(tintara, 6), std::string("\x03\x00\x00\x00\x01\x00", 6));
    expectCountsMatchSaves(tintara);
    expectCountsMatchSaves(fit);

    // Values given to the constructors (5 and 7) come back through the round trip.
    EXPECT_EQ(roundTrip(cover)->Key(), 5u);
    EXPECT_TRUE(roundTrip(tintara)->IsActive());
    EXPECT_NE(roundTrip(letterhead), nullptr);
    EXPECT_EQ(roundTrip(reducing)->Key(), 7u);
    EXPECT_EQ(roundTrip(watermark)->GetAddOnKey(), 0u);
}

TEST(PageFilterStoredFormTest, ARestoreKeepsTheTargetMediaAndResetsWhatADocumentWorkedOut) {
    GFitToSizeFilter fit;
    std::unique_ptr<GMedia> target(MakeMedia(7, {2600, 3200}, {2400, 3000}, {100, 100}));
    fit.SetTargetMedia(*target);
    const std::unique_ptr<GFitToSizeFilter> restored = roundTrip(fit);
    ASSERT_NE(restored, nullptr);
    // The restored filter holds its own media, so the check compares contents rather than
    // pointers.
    EXPECT_TRUE(restored->GetTargetMedia().IsSameContents(target.get()));
    // A default scale shows that the transform is not stored and starts empty after a restore.
    EXPECT_EQ(restored->GetTransform().GetScale(), GScale{});

    GScalePageFilter scale;
    // A document start whose settings hold 50 under key 269 makes the filter work out a page scale
    // of 0.5.
    scale.Process(MakeDocumentStart(nullptr, MakeState(246, {{269, 50}})));
    // This is an ASSERT so that the reset check below only runs once the scale really differs from
    // 1.0.
    ASSERT_EQ(scale.GetPageScale(), 0.5f);
    EXPECT_EQ(roundTrip(scale)->GetPageScale(), 1.0f);
}

} // namespace
