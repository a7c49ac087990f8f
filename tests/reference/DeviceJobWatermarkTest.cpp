// The watermark as the concrete job command builder draws it on the reference printer: the
// watermark filter asks the builder for the font once per document (and anew for a page on
// another sheet) and for a text graphic on each page, and gives the font back at the
// document's end. Spooled by the reverse-order
// filter, the pages are replayed last to first and each watermark finds the body of the one
// font the three pages share again, read from its page's font file.
#include "winnt40/GDeviceJobBuilder.h"

#include "filters/GReverseFilter.h"
#include "filters/WGWatermarkFilter.h"
#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/ftdtabse.h"
#include "graphics/GBrush.h"
#include "graphics/GByteBlock.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GAttributeComposite.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/gdi/Gdi.h"
#include "tests/reference/UIDriverFixture.h"
#include "winnt40/GDeviceJobBuilderWatermark.h"
#include "winnt40/services/GPrinterKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace uidrivertest;

// Filters in order, then a recorder that keeps every command that comes out.
class Chain : public GJobPeripheral {
public:
    explicit Chain(MPersistentObject* configuration) : configuration_(configuration) {}

    GCountedPtr Process(GCommand* command) override {
        GCountedPtr current(command);
        for (auto& filter : filters)
            current = filter->Process(AsCommand(current.Get()));
        if (!current.IsNull())
            seen.push_back(current);
        return current;
    }
    void Reset() override {
        for (auto& filter : filters)
            filter->Reset();
    }
    BOOL QueryJobMode() override { return 1; }
    GScale GetScale(GState*, GState*, uint32_t) override { return GScale(); }
    bool OutputDriverIsClassId(KvClassId) override { return false; }
    KvClassId OutputDriverClassId() override { return 0; }
    MPersistentObject* GetConfiguration() override { return configuration_; }

    std::vector<std::unique_ptr<GFilter>> filters;
    std::vector<GCountedPtr> seen;

private:
    MPersistentObject* configuration_;
};

// The members of a command: a composite's or a stored page's in order, else the command.
std::vector<GCountedPtr> Members(GCommand* command) {
    std::vector<GCountedPtr> members;
    if (!command)
        return members;
    const KvClassId id = command->classId();
    if (id != GCommandComposite::kClassId && id != GCommandCompositeOnDisk::kClassId) {
        members.emplace_back(command);
        return members;
    }
    std::unique_ptr<MChildIterator> each(command->NewChildIterator());
    while (each && each->Advance())
        members.emplace_back(each->Current());
    return members;
}

template <class T>
T* As(const GCountedPtr& held) {
    return dynamic_cast<T*>(held.Get());
}

// Sets the value wherever the settings hold the key, else adds it to the section.
void SetValue(MPersistentObject* settings, MPersistentObject* section, uint32_t key, SHORT value) {
    if (!SetValueOf(settings, key, value))
        section->AddChild(new GValueAttribute(value, key));
}

class DeviceJobWatermarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        ASSERT_NE(GDeviceJobBuilder::OSFactory::Create(), nullptr);
        printer_ = AddReferencePrinter(u"Office");
        ASSERT_NE(printer_, nullptr);
        server_ = GDriverServer::Create();
        ASSERT_NE(server_, nullptr);
        builder_ = dynamic_cast<GDeviceJobBuilder*>(
            static_cast<GJobCommandBuilder*>(server_->LookupDevice(Key(), cookie_)));
        ASSERT_NE(builder_, nullptr);
    }
    void TearDown() override {
        if (builder_) {
            builder_->SetJobPeripheral(nullptr);
            server_->ReleaseDevice(cookie_);
        }
        ClosePrinter(printer_);
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        machine::reset();
    }
    GPrinterKey* Key() {
        return new GPrinterKey(printer_, KvWString(u"Office"),
                               KvWString(Widened(kVqlDriver.driverName).c_str()),
                               KvWString(u"LPT1:"), 0);
    }
    // The printer's current settings with a watermark "Proof" of 40 points along the rising
    // diagonal on every page (placement 0) or the first only (1), and the values given.
    GState* Settings(SHORT placement, std::initializer_list<std::pair<uint32_t, SHORT>> values) {
        DWORD cookie = 0;
        auto* driver = dynamic_cast<GUIDriver*>(server_->Lookup(Key(), cookie));
        EXPECT_NE(driver, nullptr);
        if (!driver)
            return nullptr;
        auto* state = dynamic_cast<GState*>(driver->GetCurrentSettings());
        server_->Release(cookie);
        EXPECT_NE(state, nullptr);
        if (!state)
            return nullptr;
        MPersistentObject* job = state->FindByKey(keys::kJobSection);
        MPersistentObject* selection = state->FindByKey(keys::kWatermarkSelection);
        MPersistentObject* list = state->FindByKey(keys::kWatermarks);
        EXPECT_TRUE(job && selection && list);
        if (!job || !selection || !list)
            return state;
        SetValue(state, selection, keys::kWatermarkPlacement, placement);
        SetValue(state, selection, keys::kWatermarkType, 0);
        SetValue(state, job, keys::kWatermarkGrayscale, 0);
        if (auto* name = FindSetting<GStringAttribute>(selection, keys::kWatermarkName))
            name->SetValue(KvCString("Proof"));
        else
            selection->AddChild(new GStringAttribute("Proof", keys::kWatermarkName));
        auto* entry = new GAttributeComposite(380);
        entry->AddChild(new GStringAttribute("Proof", 384));
        entry->AddChild(new GStringAttribute("PROOF", 385));
        entry->AddChild(new GStringAttribute("Arial", 386));
        entry->AddChild(new GValueAttribute(0, 387));
        entry->AddChild(new GValueAttribute(1, 388)); // bold
        entry->AddChild(new GValueAttribute(40, 390));
        entry->AddChild(new GValueAttribute(1, 393)); // the rising diagonal
        entry->AddChild(new GValueAttribute(0, 394));
        entry->AddChild(new GValueAttribute(0, 398));
        entry->AddChild(new GValueAttribute(0, 399));
        entry->AddChild(new GValueAttribute(1, 400)); // blue
        entry->AddChild(new GValueAttribute(255, 403));
        list->AddChild(entry);
        MPersistentObject* document = state->FindByKey(keys::kDocumentSection);
        for (const auto& [key, value] : values)
            SetValue(state, document ? document : state, key, value);
        return state;
    }
    // A job of n pages, each with a rectangle whose left edge is 100 times its number.
    // beforePage, when given, runs before each page's start is asked for.
    void RunJob(Chain& chain, int pages, const std::function<void(int)>& beforePage = {}) {
        builder_->SetJobPeripheral(&chain);
        builder_->OnAttach();
        builder_->RequestDocument(u"Watermarked", u"LPT1:");
        ASSERT_EQ(builder_->StartJob(), 0);
        for (int page = 1; page <= pages; ++page) {
            if (beforePage)
                beforePage(page);
            builder_->RequestPageStart();
            const auto left = SHORT(100 * page);
            ASSERT_EQ(builder_->Submit(new GRectangleGraphic(
                          GShortRect{left, 100, SHORT(left + 50), 150}, nullptr, 0)),
                      0);
            ASSERT_EQ(builder_->Submit(builder_->MakePageEnd()), 0);
            fontsDuringJob_.push_back(builder_->WatermarkFontCount());
        }
        ASSERT_EQ(builder_->Submit(builder_->MakeDocumentEnd()), 0);
        EXPECT_EQ(builder_->GetJobState(), 0u);
    }

    HANDLE printer_ = nullptr;
    GDriverServer* server_ = nullptr;
    GDeviceJobBuilder* builder_ = nullptr;
    DWORD cookie_ = 0;
    std::vector<size_t> fontsDuringJob_;
};

// The left edge of a page's rectangle, -1 without one.
int LeftEdgeIn(const std::vector<GCountedPtr>& page) {
    for (const auto& member : page)
        if (auto* rectangle = As<GRectangleGraphic>(member))
            return rectangle->GetBounds().left;
    return -1;
}

const GTextStringGraphic* TextIn(const std::vector<GCountedPtr>& page) {
    for (const auto& member : page)
        if (auto* text = As<GTextStringGraphic>(member))
            return text;
    return nullptr;
}

std::u16string TextOf(const GTextStringGraphic& graphic) {
    std::u16string text;
    const GTextString* string = graphic.GetText();
    for (WORD i = 0; string && i < string->GetLength(); ++i)
        text += char16_t(string->GetCharAt(i));
    return text;
}

TEST_F(DeviceJobWatermarkTest, EveryPageEndBringsTheBuildersTextInTheOneFontOfTheDocument) {
    builder_->SetJobSettings(Settings(0, {}));
    Chain chain(builder_->GetJobConfiguration());
    chain.filters.emplace_back(new WGWatermarkFilter);
    RunJob(chain, 3);

    // Document start, then per page its start, its rectangle and {watermark, page end}.
    ASSERT_EQ(chain.seen.size(), 11u);
    EXPECT_NE(As<GDocumentStart>(chain.seen[0]), nullptr);
    EXPECT_NE(As<GDocumentEnd>(chain.seen[10]), nullptr);
    std::set<const GTextFontBody*> bodies;
    for (size_t page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        const GCountedPtr& end = chain.seen[3 + 3 * page];
        ASSERT_NE(As<GCommandComposite>(end), nullptr);
        const std::vector<GCountedPtr> members = Members(AsCommand(end.Get()));
        ASSERT_EQ(members.size(), 2u);
        EXPECT_NE(As<GPageEnd>(members[1]), nullptr) << "drawn over the page, then its end";
        auto* text = As<GTextStringGraphic>(members[0]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(TextOf(*text), u"PROOF");
        ASSERT_NE(text->GetFont(), nullptr);
        GTextFontBody* body = text->GetFont()->Body();
        ASSERT_NE(body, nullptr);
        bodies.insert(body);
        EXPECT_EQ(text->GetFont()->Owner(), builder_);
        EXPECT_EQ(body->Name(), KvCString("Arial"));
        EXPECT_EQ(body->Metrics().long1, 700) << "bold";
        // 40 points at the page's resolution: the character height.
        auto* media = MClassCast<GMedia>(
            As<GPageStart>(chain.seen[1 + 3 * page])->GetBody()->FindByKey(keys::kMedia));
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(body->Metrics().height, media->GetXResolution() * 40 / 72);
        // The rising diagonal of the paper, cut to whole degrees.
        const GShortPair paper = media->GetPaperSize();
        const float diagonal =
            float(LONG(std::atan(double(paper.y) / paper.x) * 180 / std::numbers::pi));
        auto* font = dynamic_cast<GWatermarkFont*>(text->GetFont());
        ASSERT_NE(font, nullptr);
        EXPECT_FLOAT_EQ(font->TextAngle(), diagonal);
        EXPECT_FLOAT_EQ(font->Escapement().Degrees(), 0) << "its glyphs come turned";
        // Blue alone at the default shade: (232, 232, 255) as the brush's paint.
        GGraphicBundle* bundle = text->GetBundle();
        ASSERT_NE(bundle, nullptr);
        ASSERT_NE(bundle->GetBrush(), nullptr);
        auto* paint = dynamic_cast<GColorPaint*>(bundle->GetBrush()->GetPaint());
        ASSERT_NE(paint, nullptr);
        auto* colour = dynamic_cast<GRGBColor*>(paint->GetColor());
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->GetRed(), 232);
        EXPECT_EQ(colour->GetGreen(), 232);
        EXPECT_EQ(colour->GetBlue(), 255);
        // The run climbs from left of the centre to right of it.
        const GTextEscapements* advances = text->GetEscapements();
        ASSERT_NE(advances, nullptr);
        const GShortPoint start = text->GetStartPosition();
        EXPECT_LT(start.x, paper.x / 2);
        EXPECT_GT(advances->XAdvance(0), 0);
        EXPECT_LT(advances->YAdvance(0), 0) << "y grows downwards";
    }
    EXPECT_EQ(bodies.size(), 1u) << "one font for the document";
    EXPECT_EQ(fontsDuringJob_, (std::vector<size_t>{1, 1, 1}));
    EXPECT_EQ(builder_->WatermarkFontCount(), 0u) << "given back at the document end";
    chain.seen.clear();
    builder_->OnDetach();
}

// A landscape page between portrait ones: each page's watermark climbs its own sheet's
// diagonal from a start left of that sheet's centre, in a font made for that sheet.
TEST_F(DeviceJobWatermarkTest, ALandscapePageGetsTheWatermarkOfItsOwnSheet) {
    builder_->SetJobSettings(Settings(0, {}));
    GState* settings = builder_->GetJobSettings();
    MPersistentObject* document = settings->FindByKey(keys::kDocumentSection);
    Chain chain(builder_->GetJobConfiguration());
    chain.filters.emplace_back(new WGWatermarkFilter);
    // The page's orientation, as the application changes it between pages.
    RunJob(chain, 3, [&](int number) {
        SetValue(settings, document ? document : settings, 265, SHORT(number == 2 ? 90 : 0));
    });

    ASSERT_EQ(chain.seen.size(), 11u);
    std::set<const GTextFontBody*> bodies;
    for (size_t number = 0; number < 3; ++number) {
        SCOPED_TRACE(number + 1);
        auto* media = MClassCast<GMedia>(
            As<GPageStart>(chain.seen[1 + 3 * number])->GetBody()->FindByKey(keys::kMedia));
        ASSERT_NE(media, nullptr);
        const GShortPair paper = media->GetPaperSize();
        EXPECT_EQ(paper.x < paper.y, number != 1) << "portrait, landscape, portrait";
        const GTextStringGraphic* text =
            TextIn(Members(AsCommand(chain.seen[3 + 3 * number].Get())));
        ASSERT_NE(text, nullptr);
        auto* font = dynamic_cast<GWatermarkFont*>(text->GetFont());
        ASSERT_NE(font, nullptr);
        bodies.insert(font->Body());
        const float diagonal =
            float(LONG(std::atan(double(paper.y) / paper.x) * 180 / std::numbers::pi));
        EXPECT_FLOAT_EQ(font->TextAngle(), diagonal);
        // The run's middle lies on the sheet's centre line, across it from its start.
        const GShortPoint start = text->GetStartPosition();
        EXPECT_LT(start.x, paper.x / 2);
        EXPECT_GT(start.y, paper.y / 2);
        EXPECT_LT(start.y, paper.y);
    }
    EXPECT_EQ(bodies.size(), 3u) << "a font for each change of sheet";
    EXPECT_EQ(fontsDuringJob_, (std::vector<size_t>{1, 1, 1})) << "the one before given back";
    EXPECT_EQ(builder_->WatermarkFontCount(), 0u);
    chain.seen.clear();
    builder_->OnDetach();
}

TEST_F(DeviceJobWatermarkTest, TheFirstPageOnlyLeavesTheLaterPageEndsAlone) {
    builder_->SetJobSettings(Settings(1, {}));
    Chain chain(builder_->GetJobConfiguration());
    chain.filters.emplace_back(new WGWatermarkFilter);
    RunJob(chain, 2);
    ASSERT_EQ(chain.seen.size(), 8u);
    EXPECT_NE(TextIn(Members(AsCommand(chain.seen[3].Get()))), nullptr);
    EXPECT_NE(As<GPageEnd>(chain.seen[6]), nullptr) << "page 2's end passes unchanged";
    EXPECT_EQ(builder_->WatermarkFontCount(), 0u);
    chain.seen.clear();
    builder_->OnDetach();
}

TEST_F(DeviceJobWatermarkTest, ReversedPagesSharingTheFontReplayWithItsBody) {
    builder_->SetJobSettings(Settings(0, {{keys::kReversePageOrder, 1}}));
    Chain chain(builder_->GetJobConfiguration());
    chain.filters.emplace_back(new WGWatermarkFilter);
    chain.filters.emplace_back(new GReverseFilter);
    RunJob(chain, 3);

    // Everything was held back until the document end brought the whole document.
    ASSERT_FALSE(chain.seen.empty());
    const std::vector<GCountedPtr> replay = Members(AsCommand(chain.seen.back().Get()));
    ASSERT_EQ(replay.size(), 5u);
    EXPECT_NE(As<GDocumentStart>(replay[0]), nullptr);
    EXPECT_NE(As<GDocumentEnd>(replay[4]), nullptr);
    std::vector<int> order;
    std::set<DWORD> entries;
    for (size_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(As<GCommandCompositeOnDisk>(replay[i]), nullptr) << "a stored page";
        const std::vector<GCountedPtr> page = Members(AsCommand(replay[i].Get()));
        order.push_back(LeftEdgeIn(page) / 100);
        const GTextStringGraphic* text = TextIn(page);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(TextOf(*text), u"PROOF");
        ASSERT_NE(text->GetFont(), nullptr);
        EXPECT_NE(dynamic_cast<GWatermarkFont*>(text->GetFont()), nullptr);
        EXPECT_EQ(text->GetFont()->Owner(), builder_) << "found again by the builder's id";
        const GTextFontBody* body = text->GetFont()->Body();
        ASSERT_NE(body, nullptr) << "read back from the page's font file";
        entries.insert(body->EntryId());
        EXPECT_EQ(body->Name(), KvCString("Arial"));
        EXPECT_EQ(body->Metrics().long1, 700);
        EXPECT_NE(body->Metrics().height, 0);
        // The font read back still has the machine's face: widths and glyphs.
        SHORT width = 0;
        EXPECT_TRUE(text->GetFont()->Width(u'P', width));
        EXPECT_GT(width, body->Metrics().height / 3);
        GGlyphCell cell;
        GByteBlock* bits = nullptr;
        EXPECT_GT(text->GetFont()->GlyphBitmap(u'P', 0, cell, bits), 0u);
        delete bits;
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(entries.size(), 1u) << "each page's body is the one entry of the font";
    EXPECT_EQ(builder_->WatermarkFontCount(), 0u);
    chain.seen.clear();
    builder_->OnDetach();
}

// The hooks on their own: a description without a height makes no font; a graphic needs a
// live handle and some text. The characters advance by the widths of the machine's face (as
// its font service answers them), and the run is centred with its base line the face's
// ascent below the top of its cell.
TEST_F(DeviceJobWatermarkTest, TheHooksMakeNothingTheyCannotDraw) {
    GWatermarkFontDescription description;
    description.text = KvWString(u"AB");
    description.faceName = KvWString(u"Arial");
    EXPECT_EQ(builder_->MakeWatermarkFont(description, GShortPair{2000, 1000}), 0u);
    description.height = -100;
    const DWORD font = builder_->MakeWatermarkFont(description, GShortPair{2000, 1000});
    ASSERT_NE(font, 0u);
    EXPECT_EQ(builder_->WatermarkFontCount(), 1u);

    // The machine's answers for the face at 100 pixels.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT face =
        CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(dc, face);
    INT widths[2] = {};
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetCharWidth32W(dc, u'A', u'B', widths));
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    SelectObject(dc, old);
    DeleteObject(face);
    DeleteDC(dc);
    ASSERT_NE(widths[0], 50) << "not the nominal advance of half the height";

    const GRGBColor red(255, 0, 0, 255);
    const GMedia media;
    struct Case {
        const char16_t* text;
        DWORD font;
        bool made;
    };
    const Case cases[] = {{u"AB", font, true}, {u"", font, false}, {u"AB", font + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const GCountedPtr graphic(builder_->MakeWatermarkGraphic(
            KvWString(c.text), c.font, GShortPair{2000, 1000}, red, media, 0));
        EXPECT_EQ(!graphic.IsNull(), c.made);
        if (auto* text = As<GTextStringGraphic>(graphic)) {
            EXPECT_EQ(text->GetEscapements()->XAdvance(0), widths[0]);
            EXPECT_EQ(text->GetEscapements()->YAdvance(0), 0) << "horizontal";
            EXPECT_NEAR(text->GetStartPosition().x, 1000 - (widths[0] + widths[1]) / 2, 1);
            EXPECT_EQ(text->GetStartPosition().y, 450 + metrics.tmAscent);
        }
    }
    builder_->ReleaseWatermarkFont(font);
    EXPECT_EQ(builder_->WatermarkFontCount(), 0u);
    EXPECT_EQ(builder_->MakeWatermarkGraphic(KvWString(u"AB"), font, GShortPair{2000, 1000}, red,
                                             media, 0),
              nullptr)
        << "a released handle draws nothing";
    builder_->ReleaseWatermarkFont(font);
}

// The font draws the machine's glyphs turned by the text's angle about their origin on the
// base line, so that every printer sets them upright: an "I" stands tall at 0 degrees, lies
// on its side reaching left of its origin at 90 (a run that climbs the page), and fills a
// square cell at 45; to the printers the font's text runs at no angle.
TEST_F(DeviceJobWatermarkTest, TheFontsGlyphsComeTurnedByTheTextsAngle) {
    struct Case {
        LONG degrees;
        bool tall;
        bool wide;
    };
    for (const Case& c : {Case{0, true, false}, Case{90, false, true}, Case{45, false, false}}) {
        SCOPED_TRACE(c.degrees);
        GWatermarkFontDescription description;
        description.faceName = KvWString(u"Arial");
        description.height = -200;
        description.angleMode = 4;
        description.angle = c.degrees;
        const DWORD font = builder_->MakeWatermarkFont(description, GShortPair{2000, 1000});
        const GCountedPtr graphic(builder_->MakeWatermarkGraphic(
            KvWString(u"I"), font, GShortPair{2000, 1000}, GRGBColor(0, 0, 0, 255), GMedia(), 0));
        auto* text = As<GTextStringGraphic>(graphic);
        ASSERT_NE(text, nullptr);
        auto* made = dynamic_cast<GWatermarkFont*>(text->GetFont());
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->TextAngle(), float(c.degrees));
        EXPECT_FLOAT_EQ(made->Escapement().Degrees(), 0);
        EXPECT_FLOAT_EQ(made->Orientation().Degrees(), 0);

        GGlyphCell cell;
        GByteBlock* bits = nullptr;
        const DWORD size = made->GlyphBitmap(u'I', 0, cell, bits);
        const std::unique_ptr<GByteBlock> owned(bits);
        ASSERT_GT(size, 0u);
        ASSERT_NE(owned, nullptr);
        // Rows padded to 32 bits, all of them there, some ink on them.
        const auto stride = size_t((cell.width + 31) / 32 * 4);
        EXPECT_EQ(size, stride * size_t(cell.height));
        bool inked = false;
        for (DWORD i = 0; i < size; ++i)
            inked = inked || owned->GetData()[i] != 0;
        EXPECT_TRUE(inked);
        EXPECT_EQ(cell.height > 3 * cell.width, c.tall) << cell.width << " x " << cell.height;
        EXPECT_EQ(cell.width > 3 * cell.height, c.wide) << cell.width << " x " << cell.height;
        if (c.degrees == 90) {
            EXPECT_LT(cell.xOrigin + cell.width, cell.width / 2) << "left of the origin";
        }
        if (c.degrees == 0) {
            EXPECT_GT(cell.yOrigin, 100) << "above the base line";
        }
        builder_->ReleaseWatermarkFont(font);
    }
}

// The angle modes of setting 393 on a paper of 2,000 x 1,000: atan(1/2) is 26.57 degrees,
// cut to 26, and 333 along the falling diagonal.
TEST(WatermarkPlacementTest, TheAngleFollowsThePapersProportions) {
    struct Case {
        LONG mode;
        LONG custom;
        float degrees;
    };
    const Case cases[] = {{1, 0, 26}, {3, 0, 333}, {2, 0, 90}, {4, 45, 45}, {0, 0, 0}, {9, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GWatermarkFontDescription description;
        description.angleMode = c.mode;
        description.angle = c.custom;
        EXPECT_FLOAT_EQ(watermark::AngleOf(description, GShortPair{2000, 1000}), c.degrees);
    }
    GWatermarkFontDescription rising;
    rising.angleMode = 1;
    EXPECT_FLOAT_EQ(watermark::AngleOf(rising, GShortPair{0, 1000}), 0) << "no paper width";
}

TEST(WatermarkPlacementTest, TheTextIsCentredOnThePaper) {
    // Four advances of 100 horizontally, cell 60 high: the run spans 200 either side of the
    // centre (1000, 500) and its cell starts 30 above it.
    const SHORT advances[] = {100, 100, 100, 100};
    GShortPoint positions[4];
    watermark::PlaceCentred(advances, 4, 60, 0, GShortPair{2000, 1000}, positions);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(positions[i].x, 800 + 100 * i);
        EXPECT_EQ(positions[i].y, 470);
    }
    // Vertical: the run climbs from 200 below the centre; the cell lies left of the line.
    watermark::PlaceCentred(advances, 4, 60, 90, GShortPair{2000, 1000}, positions);
    EXPECT_EQ(positions[0].x, 970);
    EXPECT_EQ(positions[0].y, 700);
    EXPECT_EQ(positions[3].y, 400);
    // A start beyond the 16-bit range stops at its end; the rest of the run is where it is.
    const SHORT wide[] = {32767, 32767, 32767};
    watermark::PlaceCentred(wide, 3, 0, 0, GShortPair{0, 0}, positions);
    EXPECT_EQ(positions[0].x, -32768);
    EXPECT_EQ(positions[2].x, 16384);
}

} // namespace
