// The VQL 5 driver's records of the fonts it realises: the code map of the characters above
// the printable range, printer ids per font and per block of 256 codes, the release of a
// record's soft fonts and memory, and finding a record again by the font it was made for.
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/description/GFontCodeList.h"
#include "output/vql/GVqlCharCodeMap.h"
#include "output/vql/GVqlDownloadedFont.h"
#include "output/vql/GVqlDownloadedFontList.h"
#include "tests/output/vql/Vql5eTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A driver's side: a budget of printer memory, the job's id counter and the deletions asked.
class Host final : public GDownloadedFontDriver, public GVqlSoftFontHost {
public:
    Host() = default;
    virtual ~Host() = default;
    DWORD ReserveDeviceMemory(DWORD bytes) override { return left -= bytes; }
    DWORD ReleaseDeviceMemory(DWORD bytes) override { return left += bytes; }
    void DeleteFontByName(const KvCString&) override {}
    DWORD NextSoftFontId() override { return ids.Next(); }
    void ResetSoftFontIds() override { ids.Reset(); }
    void DeleteSoftFont(DWORD id) override { deleted.push_back(id); }

    DWORD left = 100000;
    GVqlSoftFontIds ids;
    std::vector<DWORD> deleted;
};

} // namespace

TEST(GVqlCharCodeMap, CodesAreGivenOnFirstUseFromTheModesFirstCode) {
    struct Step {
        uint16_t code;
        uint16_t mapped;
    };
    struct Case {
        const char* name;
        LONG mode;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // Mode 0: the first three distinct codes from 0x100 up become 256, 257, 258, whatever
        // their values; a repeated code keeps its first code.
        {"mode 0",
         0,
         {{0x41, 0x41}, {0xFF, 0xFF}, {0x3000, 256}, {0x100, 257}, {0x3000, 256}, {0xFFFF, 258}}},
        // Mode 1: codes from 0x80 up, the first to 0x8000.
        {"mode 1", 1, {{0x7F, 0x7F}, {0x80, 0x8000}, {0x1234, 0x8001}, {0x80, 0x8000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GVqlCharCodeMap map;
        map.SetMode(c.mode);
        for (const Step& step : c.steps)
            EXPECT_EQ(map.MapCode(step.code), step.mapped) << std::hex << step.code;
    }
    GVqlCharCodeMap fresh;
    EXPECT_EQ(fresh.Mode(), 1);
    EXPECT_EQ(fresh.FirstMappedCode(), 0x80);
    EXPECT_EQ(fresh.Map(0xE9), 0x8000);
    fresh.Clear();
    EXPECT_EQ(fresh.NextCode(), 256);
    EXPECT_EQ(fresh.Map(0x20AC), 0x8000);
}

TEST(GVqlCharCodeMap, Mode1StopsGivingCodesBeforeTheyWrapToNone) {
    GVqlCharCodeMap map;
    // 32,768 distinct codes take 0x8000 to 0xFFFF; the next would wrap to 0.
    for (uint32_t i = 0; i < 32768; ++i)
        ASSERT_EQ(map.MapCode(uint16_t(0x80 + i)), uint16_t(0x8000 + i));
    EXPECT_EQ(map.MapCode(uint16_t(0x80 + 32768)), 0);
    EXPECT_EQ(map.MapCode(uint16_t(0x80 + 32769)), 0);
    // Codes given stay given.
    EXPECT_EQ(map.MapCode(0x80), 0x8000);
    EXPECT_EQ(map.MapCode(uint16_t(0x80 + 32767)), 0xFFFF);
}

TEST(GVqlDownloadedFont, IdsPerBlockFromTheDriversCounter) {
    Host host;
    auto ref = GVqlDownloadedFontRef::Create(&host, &host);
    GVqlDownloadedFont* font = ref->Font();
    EXPECT_EQ(font->ResetIds(), 1);
    // The first soft-font id of a job is 1001.
    EXPECT_EQ(font->BlockId(0x1234), 1001u);
    EXPECT_EQ(font->BlockId(0x12FF), 1001u);
    EXPECT_EQ(font->BlockId(0x1300), 1002u);
    EXPECT_EQ(font->FontId(), 1003u);
    EXPECT_EQ(font->FontId(), 1003u);
    EXPECT_FALSE(font->IsBlockHeaderSent(0x1200));
    font->MarkBlockHeaderSent(0x1234);
    EXPECT_TRUE(font->IsBlockHeaderSent(0x1200));
    EXPECT_FALSE(font->IsBlockHeaderSent(0x1300));

    // Another driver numbers its own job's fonts.
    Host other;
    auto second = GVqlDownloadedFontRef::Create(&other, &other);
    second->Font()->ResetIds();
    EXPECT_EQ(second->Font()->BlockId(0x41), 1001u);
    // A reset sets the counter back for the next job.
    font->ResetIds();
    auto third = GVqlDownloadedFontRef::Create(&host, &host);
    EXPECT_EQ(third->Font()->FontId(), 1001u);
}

TEST(GVqlDownloadedFont, ReleaseDeletesTheSoftFontsAndGivesTheMemoryBack) {
    Host host;
    auto ref = GVqlDownloadedFontRef::Create(&host, &host);
    ref->SetKind(GVqlDownloadedFont::kBitmap);
    GVqlDownloadedFont* font = ref->Font();
    font->BlockId(0x41);
    font->BlockId(0x141);
    font->MarkBlockHeaderSent(0x41);
    font->MarkBlockHeaderSent(0x141);
    ref->AddMemory(68);
    ref->AddMemory(4746);
    ref->MarkCharSent(0x41);
    ref->AddSentCount(1);
    EXPECT_EQ(host.left, 100000u - 4814u);
    EXPECT_EQ(ref->MemorySize(), 4814u);

    ref->Release();
    EXPECT_EQ(host.deleted, (std::vector<DWORD>{1001, 1002}));
    EXPECT_EQ(host.left, 100000u);
    EXPECT_EQ(ref->MemorySize(), 0u);
    EXPECT_FALSE(ref->IsCharSent(0x41));
    EXPECT_EQ(ref->SentCount(), 0);
    // Downloaded again, its blocks keep their ids and send their headers anew.
    EXPECT_EQ(font->BlockId(0x41), 1001u);
    EXPECT_FALSE(font->IsBlockHeaderSent(0x41));

    // A font the printer holds is never deleted.
    auto resident = GVqlDownloadedFontRef::Create(&host, &host);
    resident->SetKind(GVqlDownloadedFont::kResident);
    resident->AddMemory(10);
    host.deleted.clear();
    resident->Release();
    EXPECT_TRUE(host.deleted.empty());
    EXPECT_EQ(host.left, 100000u);
}

TEST(GVqlDownloadedFontList, FindsTheRecordOfTheKindAndFieldsTheFontExpects) {
    GVqlFontQuery outline;
    outline.technology = GVqlFontQuery::kOutlineTechnology;
    outline.name = "DejaVu Sans";
    outline.weight = 400;
    outline.height = 100;
    GVqlFontQuery bitmap = outline;
    bitmap.technology = GVqlFontQuery::kBitmapTechnology;
    GVqlFontQuery resident = outline;
    resident.renderFlags = GVqlFontQuery::kPrinterFontFlag;

    EXPECT_EQ(GVqlDownloadedFontList::ExpectedKind(outline), GVqlDownloadedFont::kTrueType);
    EXPECT_EQ(GVqlDownloadedFontList::ExpectedKind(bitmap), GVqlDownloadedFont::kBitmap);
    EXPECT_EQ(GVqlDownloadedFontList::ExpectedKind(resident), GVqlDownloadedFont::kResident);
    GVqlFontQuery neither = outline;
    neither.technology = 0;
    EXPECT_EQ(GVqlDownloadedFontList::ExpectedKind(neither), GVqlDownloadedFont::kBitmap);

    Host host;
    const GDeviceFontDescription scalable("Courier", "#1B(s3T", 0, GFontCodeList(), 400, 0, 0, 0, 1,
                                          0, 0, 0);
    auto list = std::make_unique<GVqlDownloadedFontList>();
    auto add = [&](const GVqlFontQuery& font, LONG kind, const GDeviceFontDescription* d) {
        auto ref = GVqlDownloadedFontRef::Create(&host, &host);
        ref->SetKind(kind);
        ref->Font()->SetDescription(d);
        GVqlDownloadedFont* record = ref->Font();
        list->Add(font, std::move(ref));
        return record;
    };
    GVqlDownloadedFont* trueType = add(outline, GVqlDownloadedFont::kTrueType, nullptr);
    GVqlDownloadedFont* bitmapFont = add(bitmap, GVqlDownloadedFont::kBitmap, nullptr);
    GVqlFontQuery scalableResident = resident;
    scalableResident.name = "Courier";
    GVqlDownloadedFont* courier = add(scalableResident, GVqlDownloadedFont::kResident, &scalable);
    GVqlDownloadedFont* fixed = add(resident, GVqlDownloadedFont::kResident, nullptr);

    struct Case {
        const char* name;
        GVqlFontQuery font;
        GVqlDownloadedFont* found;
    };
    auto with = [](GVqlFontQuery font, auto change) {
        change(font);
        return font;
    };
    const std::vector<Case> cases = {
        {"outline", outline, trueType},
        // A TrueType record serves every size; not the other direction.
        {"outline, other size", with(outline, [](auto& f) { f.height = 200; }), trueType},
        {"outline, vertical", with(outline, [](auto& f) { f.vertical = 1; }), nullptr},
        {"outline, bold", with(outline, [](auto& f) { f.weight = 700; }), nullptr},
        {"outline, other characters", with(outline, [](auto& f) { f.charKind = 2; }), nullptr},
        {"bitmap", bitmap, bitmapFont},
        {"bitmap, other size", with(bitmap, [](auto& f) { f.height = 200; }), nullptr},
        {"bitmap, angle", with(bitmap, [](auto& f) { f.angle = 90; }), nullptr},
        {"bitmap, scale", with(bitmap, [](auto& f) { f.scaleX = 2; }), nullptr},
        // A font without glyph bitmaps never takes a bitmap record.
        {"no technology", neither, nullptr},
        {"resident, scalable, any size", with(scalableResident, [](auto& f) { f.height = 300; }),
         courier},
        {"resident, fixed", resident, fixed},
        {"resident, fixed, other size", with(resident, [](auto& f) { f.height = 300; }), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = list->FindMatching(c.font);
        EXPECT_EQ(found ? found->Font() : nullptr, c.found);
    }

    // A found record is shared: destroying the list marks it invalid, and it lives on in the
    // font's handle.
    auto held = list->FindMatching(outline);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->References(), 2);
    EXPECT_TRUE(held->IsValid());
    list.reset();
    EXPECT_FALSE(held->IsValid());
    EXPECT_EQ(held->References(), 1);
}

// The driver numbers each job's soft fonts from 1001 and deletes every one the job's
// records took at the document's end.
TEST(GVqlDownloadedFont, EachJobNumbersItsSoftFontsAndDeletesThemAtItsEnd) {
    vqltest::Job job;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(job.Start(vqltest::DocumentSettings({}, 600, 600)), 0);
        auto ref = GVqlDownloadedFontRef::Create(&job.driver, &job.driver);
        ref->SetKind(GVqlDownloadedFont::kTrueType);
        EXPECT_EQ(ref->Font()->FontId(), 1001u);
        EXPECT_EQ(ref->Font()->BlockId(0x41), 1002u);
        ref->AddMemory(72);
        job.driver.GetFontList().Add(GVqlFontQuery{}, std::move(ref));
        EXPECT_EQ(job.driver.GetCodeMap().MapCode(0x3042), 0x8000);
        job.Mark();
        ASSERT_EQ(job.End(), 0);
        const vqltest::Texts texts = job.SinceMark();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c1001d2F"), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "ESC*c1002d2F"), 1);
    }
}
