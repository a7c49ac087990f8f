/*
 * Tests the tables that turn media type names, paper size ids and tray ids into codes, and
 * GetExtensionValue. GetExtensionValue answers a value id from a given state, the current
 * command's body, the job's settings or the output driver. Each case in the last test builds a Job
 * at a chosen command and lets its arrange step place attributes in one of those sources. It then
 * checks the returned status, and checks the code written to out only when the status is 0. On any
 * other status, out must keep its sentinel.
 */
#include "model/peripherals/ExtensionValues.h"

#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(MediaTypeCode, MatchesWholeNamesExactly) {
    const std::vector<std::pair<const char*, WORD>> cases = {
        {"Plain", 89},       {"Preprinted", 90}, {"Letterhead", 88},  {"Transparency", 94},
        {"Prepunched", 91},  {"Labels", 87},     {"Bond", 84},        {"Recycled", 92},
        {"Color", 86},       {"Card Stock", 85}, {"Rough", 93},       {"Vellum", 95},
        {"Heavy", 96},       {"Glossy", 97},     {"Gloss", 97},       {"28lb Type1", 98},
        {"28 lb Type1", 98}, {"28lb Type2", 99}, {"28 lb Type2", 99}, {"Envelope", 100},
        {"glossy", 83},      {"", 83},           {"Plain ", 83},      {"Plai", 83},
        {"Card  Stock", 83}, {"Envelopes", 83},
    };
    // Matching is exact and case-sensitive. Lowercase "glossy", a trailing space, a cut-short
    // name, a doubled space, a plural and empty text all fall to 83. Both "Gloss" and "Glossy"
    // give 97, and the spellings with and without the space before "lb" share a code.
    for (const auto& [name, code] : cases)
        EXPECT_EQ(MediaTypeCode(KvCString(name)), code) << '"' << name << '"';
}

TEST(PaperSizeCode, MapsTheKnownSizesAndEverythingElseTo59) {
    const std::vector<std::pair<SHORT, WORD>> cases = {
        {1, 31},  {6, 32},  {8, 40},  {13, 42}, {14, 43}, {15, 41}, {16, 44}, {17, 34}, {21, 35},
        {22, 36}, {23, 33}, {27, 37}, {39, 38}, {40, 39}, {41, 47}, {42, 48}, {43, 50}, {44, 49},
        {55, 46}, {18, 59}, {19, 59}, {20, 59}, {0, 59},  {-1, 59}, {2, 59},  {56, 59}, {16384, 59},
    };
    // Any id missing from the table maps to 59. That covers zero, negatives, the gap from 18 to
    // 20, 2, 56 and large ids such as 16384.
    for (const auto& [id, code] : cases)
        EXPECT_EQ(PaperSizeCode(id), code) << id;
}

TEST(TrayCode, MapsTheKnownTraysAndKeepsTheOthers) {
    const std::vector<std::pair<WORD, WORD>> cases = {
        {1, 116},  {2, 126},  {3, 117},  {4, 127},  {5, 128},  {6, 115},  {13, 118},
        {18, 114}, {19, 113}, {20, 119}, {21, 120}, {22, 121}, {23, 122}, {24, 123},
        {25, 124}, {26, 125}, {7, 7},    {0, 0},    {27, 27},  {12, 12},  {1000, 1000},
    };
    // Ids not in the table pass through as themselves. For example, 7 stays 7 while 1 becomes 116,
    // and 0, 12, 27 and 1000 come back unchanged.
    for (const auto& [id, code] : cases)
        EXPECT_EQ(TrayCode(id), code) << id;
}

// An object of an output driver's class.
class DriverOfClass : public MPersistentObject {
public:
    // The driver reports whatever class id it is built with, so a case can supply a driver of any
    // class. createSameKind and duplicate keep that id.
    explicit DriverOfClass(KvClassId id) : id_(id) {}
    DriverOfClass* createSameKind() const override { return new DriverOfClass(id_); }
    DriverOfClass* duplicate() const override { return new DriverOfClass(*this); }
    KvClassId classId() const override { return id_; }

private:
    KvClassId id_;
};

// Selects the command the job is at. kOther builds an abort command, and kNoCommand leaves the job
// with no command at all.
enum class At { kDocumentStart, kPageStart, kPageEnd, kOther, kNoCommand };

// One job: its current settings, the current command with its body, and a settings state
// the caller may give instead.
struct Job {
    explicit Job(At at) {
        switch (at) {
        case At::kDocumentStart:
            command = std::make_unique<GDocumentStart>();
            break;
        case At::kPageStart:
            command = std::make_unique<GPageStart>();
            break;
        case At::kPageEnd:
            command = std::make_unique<GPageEnd>();
            break;
        case At::kOther:
            command = std::make_unique<GJobAbort>();
            // This is the only branch that gives the command a body. Cases at a document start,
            // page start or page end call Body() without setting one, so they rely on those
            // commands already holding a body.
            command->SetBody(new GState);
            break;
        case At::kNoCommand:
            break;
        }
    }

    // Answers null when there is no command. The static_cast takes the body to be a GState.
    GState* Body() { return command ? static_cast<GState*>(command->GetBody()) : nullptr; }

    // The settings are keyed 360 and the given state 0. given reaches the lookup only when
    // giveState is set, which lets a case show a given state taking precedence over the settings
    // and the command body.
    GState settings{360};
    std::unique_ptr<GCommand> command;
    GState given{0};
    std::unique_ptr<MPersistentObject> driver;
    bool giveState = false;
};

// The int is narrowed to SHORT. Values such as 2400, 600 and -1 fit in that range.
void Value(GState* in, uint32_t key, int value) {
    in->AddChild(new GValueAttribute(SHORT(value), key));
}

void Text(GState* in, uint32_t key, const char* text) {
    in->AddChild(new GStringAttribute(text, key));
}

// A nested section of key outer holding value at key inner.
void Nested(GState* in, uint32_t outer, std::initializer_list<std::pair<uint32_t, int>> values) {
    auto* section = new GState(outer);
    for (const auto& [key, value] : values)
        Value(section, key, value);
    in->AddChild(section);
}

// Only the paper id, rotation and type vary between media. The fixed measures give the expected
// answers for ids 60 to 67: width 5100, height 6600, printable 4800 by 6300, left margin 120 and
// top margin 90. From these, the right margin is 5100 - 4800 - 120 = 180 and the bottom margin is
// 6600 - 6300 - 90 = 210.
GMedia* Media(SHORT id, LONG rotation, const char* type) {
    auto* media = new GMedia(KvCString("A4"), {5100, 6600}, {4800, 6300}, {120, 90}, rotation,
                             WORD(id), 600, 600, 259, 0, KvCString(), KvCString(type));
    return media;
}

// code is compared only when status is 0. For a nonzero status the test expects out to be left
// unwritten.
struct Case {
    const char* name;
    WORD valueId;
    At at;
    std::function<void(Job&)> arrange;
    WORD status;
    WORD code = 0;
};

TEST(GetExtensionValue, AnswersEveryValueIdFromItsSource) {
    const std::vector<Case> cases = {
        // 10: the output driver.
        {"XL driver", 10, At::kOther, [](Job& j) { j.driver.reset(new DriverOfClass(767)); }, 0,
         12},
        {"VQL driver", 10, At::kOther, [](Job& j) { j.driver.reset(new DriverOfClass(788)); }, 0,
         11},
        {"another driver", 10, At::kOther,
         [](Job& j) { j.driver.reset(new DriverOfClass(768)); }, 1},
        {"no driver", 10, At::kOther, [](Job&) {}, 1},
        // 30: the paper size, from 260 or the start's media.
        {"paper of a given state", 30, At::kDocumentStart,
         [](Job& j) {
             // The given state wins over the start's media. Its 260 of 1 answers PaperSizeCode(1)
             // = 31, where the media's paper 8 would have given 40.
             j.giveState = true;
             Value(&j.given, 260, 1);
             j.Body()->AddChild(Media(8, 0, ""));
         },
         0, 31},
        {"paper at a page end", 30, At::kPageEnd, [](Job& j) { Value(&j.settings, 260, 23); }, 0,
         33},
        {"paper of the start's media", 30, At::kDocumentStart,
         [](Job& j) {
             // At a document start, the media in the command's body comes ahead of the settings'
             // 260. Paper 8 answers 40, not the 33 that 23 would give. At a page end the settings'
             // 23 is used, giving 33.
             j.Body()->AddChild(Media(8, 0, ""));
             Value(&j.settings, 260, 23);
         },
         0, 40},
        {"page start without media", 30, At::kPageStart,
         [](Job& j) { Value(&j.settings, 260, 23); }, 1},
        {"paper at another command", 30, At::kOther, [](Job& j) { Value(&j.settings, 260, 1); },
         1},
        {"no command", 30, At::kNoCommand, [](Job& j) { Value(&j.settings, 260, 1); }, 1},
        // 60 to 67: the media's measures, pattern 1.
        {"paper width", 60, At::kDocumentStart, [](Job& j) { j.Body()->AddChild(Media(9, 0, "")); },
         0, 5100},
        {"paper height", 61, At::kPageStart, [](Job& j) { j.Body()->AddChild(Media(9, 0, "")); },
         0, 6600},
        {"printable width", 62, At::kPageEnd, [](Job& j) { j.settings.AddChild(Media(9, 0, "")); },
         0, 4800},
        {"printable height", 63, At::kPageEnd,
         [](Job& j) { j.settings.AddChild(Media(9, 0, "")); }, 0, 6300},
        {"top margin", 64, At::kPageEnd, [](Job& j) { j.settings.AddChild(Media(9, 0, "")); }, 0,
         90},
        {"bottom margin", 65, At::kPageEnd, [](Job& j) { j.settings.AddChild(Media(9, 0, "")); },
         0, 210},
        {"left margin", 66, At::kPageEnd, [](Job& j) { j.settings.AddChild(Media(9, 0, "")); }, 0,
         120},
        {"right margin", 67, At::kPageEnd, [](Job& j) { j.settings.AddChild(Media(9, 0, "")); },
         0, 180},
        {"media of a page end's body", 60, At::kPageEnd,
         [](Job& j) { j.Body()->AddChild(Media(9, 0, "")); }, 1},
        // 70: the rotation.
        {"rotation of a given state", 70, At::kOther,
         [](Job& j) {
             // A given rotation of 90 answers 72. The neighbouring cases show 0, 180 and 270
             // answering 71, 73 and 74, 45 passing through as itself, and -1 making the lookup
             // fail with status 1.
             j.giveState = true;
             Value(&j.given, 265, 90);
         },
         0, 72},
        {"rotation of the start's media", 70, At::kPageStart,
         [](Job& j) { j.Body()->AddChild(Media(9, 270, "")); }, 0, 74},
        {"rotation 0", 70, At::kPageEnd, [](Job& j) { Value(&j.settings, 265, 0); }, 0, 71},
        {"rotation 180", 70, At::kPageEnd, [](Job& j) { Value(&j.settings, 265, 180); }, 0, 73},
        {"rotation -1", 70, At::kPageEnd, [](Job& j) { Value(&j.settings, 265, -1); }, 1},
        {"rotation 45", 70, At::kPageEnd, [](Job& j) { Value(&j.settings, 265, 45); }, 0, 45},
        // 80 to 82: media types.
        {"media type of a given state", 80, At::kDocumentStart,
         [](Job& j) {
             // The given state's text under 261 goes through MediaTypeCode, so "Glossy" answers
             // 97. The lowercase page-end case falls to the default 83.
             j.giveState = true;
             Text(&j.given, 261, "Glossy");
         },
         0, 97},
        {"media type of the start's media", 80, At::kDocumentStart,
         [](Job& j) { j.Body()->AddChild(Media(9, 0, "Gloss")); }, 0, 97},
        {"media type at a page end", 80, At::kPageEnd, [](Job& j) { Text(&j.settings, 261, "glossy"); },
         0, 83},
        {"other pages' media type", 81, At::kPageStart,
         [](Job& j) { Text(&j.settings, 262, "28 lb Type2"); }, 0, 99},
        {"back cover's media type", 82, At::kDocumentStart,
         [](Job& j) { Text(&j.settings, 973, "Envelope"); }, 0, 100},
        {"a value where a text belongs", 82, At::kDocumentStart,
         [](Job& j) { Value(&j.settings, 973, 1); }, 1},
        // 110 to 112: trays.
        {"tray of a page start's body", 110, At::kPageStart,
         [](Job& j) {
             // At a page start, the body's tray 21 wins over the settings' 1 and answers
             // TrayCode(21) = 120.
             Value(j.Body(), 258, 21);
             Value(&j.settings, 258, 1);
         },
         0, 120},
        {"tray at a document start", 110, At::kDocumentStart,
         [](Job& j) {
             // At a document start, the settings' tray 7 is used rather than the body's 1, and 7
             // passes through TrayCode unchanged. Under another command the tray lookup fails.
             Value(j.Body(), 258, 1);
             Value(&j.settings, 258, 7);
         },
         0, 7},
        {"tray at a page end", 110, At::kPageEnd, [](Job& j) { Value(&j.settings, 258, 1); }, 0,
         116},
        {"tray at another command", 110, At::kOther, [](Job& j) { Value(&j.settings, 258, 1); },
         1},
        {"other pages' tray", 111, At::kPageEnd, [](Job& j) { Value(&j.settings, 263, 26); }, 0,
         125},
        {"back cover's tray", 112, At::kDocumentStart,
         [](Job& j) { Value(&j.settings, 921, 19); }, 0, 113},
        // 130: output bin, pattern 2.
        {"bin 4", 130, At::kDocumentStart, [](Job& j) { Value(j.Body(), 248, 4); }, 0, 149},
        {"bin 13", 130, At::kPageStart, [](Job& j) { Value(&j.settings, 248, 13); }, 0, 137},
        {"bin 24", 130, At::kPageEnd, [](Job& j) { Value(&j.settings, 248, 24); }, 0, 148},
        {"bin 25", 130, At::kPageEnd, [](Job& j) { Value(&j.settings, 248, 25); }, 0, 25},
        {"bin 6", 130, At::kPageEnd, [](Job& j) { Value(&j.settings, 248, 6); }, 0, 136},
        {"bin from a page start's body", 130, At::kPageStart,
         [](Job& j) { Value(j.Body(), 248, 4); }, 1},
        // 150, 160, 165.
        {"duplex 1", 150, At::kPageStart, [](Job& j) { Value(j.Body(), 253, 1); }, 0, 152},
        {"duplex 2", 150, At::kPageEnd, [](Job& j) { Value(&j.settings, 253, 2); }, 0, 153},
        {"duplex 0", 150, At::kDocumentStart, [](Job& j) { Value(j.Body(), 253, 0); }, 0, 0},
        {"booklet 2", 160, At::kDocumentStart, [](Job& j) { Value(j.Body(), 279, 2); }, 0, 162},
        {"booklet paper", 165, At::kPageStart, [](Job& j) { Value(&j.settings, 280, 21); }, 0,
         35},
        // 170, 180: inside the layout section 329.
        {"pages per sheet 1", 170, At::kDocumentStart,
         [](Job& j) { Nested(j.Body(), 329, {{266, 1}}); }, 0, 0},
        {"pages per sheet 16", 170, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 329, {{266, 16}}); }, 0, 176},
        {"layout without pages per sheet", 170, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 329, {{268, 1}}); }, 1},
        {"page order 3", 180, At::kDocumentStart,
         [](Job& j) { Nested(j.Body(), 329, {{268, 3}}); }, 0, 184},
        // 190, 191: stapling.
        {"stapling", 190, At::kDocumentStart, [](Job& j) { Value(j.Body(), 278, 1); }, 0, 1},
        {"staple option 7", 191, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 278, {{289, 7}}); }, 0, 199},
        {"staple option 8", 191, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 278, {{289, 8}}); }, 0, 8},
        // 200: resolution.
        {"300 by 300, 1", 200, At::kDocumentStart,
         [](Job& j) { Nested(j.Body(), 249, {{323, 300}, {324, 300}, {325, 1}}); }, 0, 201},
        {"600 by 600, 1", 200, At::kPageStart,
         [](Job& j) { Nested(j.Body(), 249, {{323, 600}, {324, 600}, {325, 1}}); }, 0, 202},
        {"600 by 600, 2", 200, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 249, {{323, 600}, {324, 600}, {325, 2}}); }, 0, 204},
        {"600 by 600, 3", 200, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 249, {{323, 600}, {324, 600}, {325, 3}}); }, 0, 600},
        {"1200 by 1200", 200, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 249, {{323, 1200}, {324, 1200}, {325, 7}}); }, 0, 203},
        {"without a third value", 200, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 249, {{323, 300}, {324, 300}}); }, 1},
        // 210: edge to edge.
        {"not offered", 210, At::kDocumentStart, [](Job& j) { Value(j.Body(), 442, 1); }, 0, 211},
        {"not available", 210, At::kDocumentStart,
         [](Job& j) {
             // When the options section 365 holds 444 as -1, edge to edge counts as not available.
             // That answers 211, the same as the case with no section at all.
             Nested(&j.settings, 365, {{444, -1}});
             Value(j.Body(), 442, 1);
         },
         0, 211},
        {"available and on", 210, At::kDocumentStart,
         [](Job& j) {
             // With 444 at 1, the 442 value from the body answers as itself.
             Nested(&j.settings, 365, {{444, 1}});
             Value(j.Body(), 442, 1);
         },
         0, 1},
        {"available, any preset", 210, At::kPageStart,
         [](Job& j) {
             // Here 442 comes from the settings at a page start. Its -1 answers 211, and when 442
             // is absent the lookup fails with status 1.
             Nested(&j.settings, 365, {{444, 1}});
             Value(&j.settings, 442, -1);
         },
         0, 211},
        {"available, no choice", 210, At::kPageStart,
         [](Job& j) { Nested(&j.settings, 365, {{444, 1}}); }, 1},
        // 220 to 240, 265: values and flags, pattern 2.
        {"other size on", 220, At::kDocumentStart, [](Job& j) { Value(j.Body(), 270, 1); }, 0, 1},
        {"other size 2", 220, At::kDocumentStart, [](Job& j) { Value(j.Body(), 270, 2); }, 0, 0},
        {"fit", 224, At::kPageEnd, [](Job& j) { Value(&j.settings, 271, 1); }, 0, 1},
        {"scale", 230, At::kPageEnd, [](Job& j) { Value(&j.settings, 269, 150); }, 0, 150},
        {"copies", 240, At::kPageStart, [](Job& j) { Value(&j.settings, 291, 3); }, 0, 3},
        {"toner saving", 265, At::kDocumentStart, [](Job& j) { Value(j.Body(), 252, 1); }, 0, 1},
        // 245: collated copies, always answered.
        {"collate in a given state", 245, At::kOther,
         [](Job& j) {
             // A given 292 of 1 answers 1, and 2 answers 0. Without a given state, the settings'
             // 247 above 1 counts as collated at a page end. At a document start a 247 of 1
             // answers 0, and under another command the setting is not used and the answer is 0.
             // Even with no setting at all the status is 0.
             j.giveState = true;
             Value(&j.given, 292, 1);
         },
         0, 1},
        {"collate 2 in a given state", 245, At::kOther,
         [](Job& j) {
             j.giveState = true;
             Value(&j.given, 292, 2);
         },
         0, 0},
        {"whole-document copies", 245, At::kPageEnd, [](Job& j) { Value(&j.settings, 247, 2); },
         0, 1},
        {"one whole-document copy", 245, At::kDocumentStart,
         [](Job& j) { Value(&j.settings, 247, 1); }, 0, 0},
        {"collate at another command", 245, At::kOther,
         [](Job& j) { Value(&j.settings, 247, 5); }, 0, 0},
        {"collate without a setting", 245, At::kPageStart, [](Job&) {}, 0, 0},
        // 250: target paper, pattern 3.
        {"target paper", 250, At::kPageEnd, [](Job& j) { Value(&j.settings, 272, 55); }, 0, 46},
        // 260 to 264: installable options.
        {"hard disk", 260, At::kOther, [](Job& j) { Nested(&j.settings, 365, {{239, 1}}); }, 0, 1},
        {"hard disk 2", 260, At::kOther, [](Job& j) { Nested(&j.settings, 365, {{239, 2}}); }, 0,
         0},
        {"duplex unit in a given state", 261, At::kOther,
         [](Job& j) {
             // The given state's options section wins over the one in the settings: 308 of 1
             // answers 1 even though the settings hold 0.
             j.giveState = true;
             Nested(&j.given, 365, {{308, 1}});
             Nested(&j.settings, 365, {{308, 0}});
         },
         0, 1},
        {"memory", 262, At::kNoCommand, [](Job& j) { Nested(&j.settings, 365, {{925, 128}}); }, 0,
         128},
        {"work area", 263, At::kPageEnd, [](Job& j) { Nested(&j.settings, 365, {{307, 2400}}); },
         0, 2400},
        {"collating printer", 264, At::kPageEnd,
         [](Job& j) { Nested(&j.settings, 365, {{310, 1}}); }, 0, 1},
        {"no options section", 264, At::kPageEnd, [](Job& j) { Value(&j.settings, 310, 1); }, 1},
        // Value ids without a getter.
        {"value id 11", 11, At::kDocumentStart, [](Job&) {}, 3},
        {"value id 68", 68, At::kDocumentStart, [](Job&) {}, 3},
        {"value id 0", 0, At::kDocumentStart, [](Job&) {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", value id " + std::to_string(c.valueId));
        // A fresh Job for each case keeps one case's attributes out of the next.
        Job job(c.at);
        c.arrange(job);
        // The context borrows raw pointers from job, which owns them and outlives the call.
        const GJobContext context{&job.settings, job.command.get(), job.driver.get()};
        // 0xBEEF marks out as unwritten, so a failing lookup that still writes to out is caught by
        // the check below.
        WORD out = 0xBEEF;
        EXPECT_EQ(GetExtensionValue(c.valueId, job.giveState ? &job.given : nullptr, context, out),
                  c.status);
        EXPECT_EQ(out, c.status == 0 ? c.code : WORD(0xBEEF));
    }
}

} // namespace
