// A text graphic spooled with its page and read back after the job's font database was
// written beside the page and read again finds its font's body there.
#include "fonts/GCommandCompositeOnDisk.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/WinPath.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

KvWString WindowsName(const std::string& path) {
    const std::u16string name = platform::WinPath::fromPosix(path);
    return KvWString(name.data(), uint32_t(name.size()));
}

// The spool body that names the page's font file and the builder whose database reads it.
GState* SpoolBody(const std::string& fontFile, const char* builderId) {
    auto* body = new GState(0);
    body->AddChild(new GStringAttribute(fontFile.c_str(), keys::kSpoolFontFile));
    body->AddChild(new GStringAttribute(builderId, keys::kSpoolBuilderId));
    return body;
}

TEST(SpooledTextTest, ThreePagesSharingOneFontReplayLastToFirstWithTheirBody) {
    TempDir dir;
    LiveBuilders live;
    FontTestBuilder builder(0x2A);
    live.Add(builder);
    GTextMetrics metrics = AsciiMetrics();
    metrics.height = 240;
    auto font = std::make_unique<TestTextFont>(
        new TestTextFontBody(metrics, "Spooled", new TestWidthSource), &builder);
    const DWORD entryId = font->Body()->EntryId();
    const std::vector<WCHAR> chars{u'p', u'g'};
    const GShortPoint positions[] = {{0, 0}, {12, 0}};

    const int pages = 3;
    std::vector<std::unique_ptr<GCommandCompositeOnDisk>> spools;
    for (int page = 1; page <= pages; ++page) {
        const std::string name = dir.file(std::to_string(page) + ".rpg");
        const std::string fontFile = dir.file(std::to_string(page) + ".rft");
        auto spool = std::make_unique<GCommandCompositeOnDisk>(WindowsName(name),
                                                               SpoolBody(fontFile, "2a"), 0, 0);
        spool->Append(GCountedPtr(new GTextStringGraphic(new TestTextFont(*font), chars.data(), 0,
                                                         16, positions, 2, nullptr)));
        spool->Close();
        ASSERT_EQ(builder.Database().AddFontFile(WindowsName(fontFile)), 1) << page;
        spools.push_back(std::move(spool));
    }
    // The job's own handle goes: only the font files keep the body now.
    font.reset();
    const int madeBefore = TestTextFontBody::made;

    for (int page = pages; page >= 1; --page) {
        SCOPED_TRACE(page);
        std::unique_ptr<MChildIterator> members(spools[size_t(page - 1)]->NewChildIterator());
        ASSERT_TRUE(members->Advance());
        auto* graphic = dynamic_cast<GTextStringGraphic*>(members->Current());
        ASSERT_NE(graphic, nullptr);
        ASSERT_NE(graphic->GetFont(), nullptr);
        GTextFontBody* body = graphic->GetFont()->Body();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->EntryId(), entryId);
        EXPECT_EQ(body->Name(), KvCString("Spooled"));
        EXPECT_EQ(body->Metrics().height, 240);
        EXPECT_EQ(graphic->GetFont()->Owner(), &builder);
        EXPECT_EQ(graphic->GetText()->GetCharAt(1), u'g');
        EXPECT_EQ(graphic->GetEscapements()->XAdvance(0), 12);
        EXPECT_FALSE(members->Advance());
    }
    // Each page's body was read from its own font file.
    EXPECT_EQ(TestTextFontBody::made - madeBefore, pages);
}

} // namespace
