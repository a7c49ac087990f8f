/*
 * Tests the PFM import. It covers which damaged files are rejected and whether they still count as
 * recognized, and how the character set and the selection text choose the code list of the record.
 * It also covers the fallback to the text after "~XL~" when the first selection is unusable, where
 * the extension is looked for, and the layout of the record a DIMM stores. Each test builds a PFM
 * with PfmFile and writes it into the picked folder. It then runs GPfmFontImport, mostly through
 * the fixture's Run, and inspects Record, Mode, SelectionText and Name.
 */
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/GFontSelectionCheck.h"

#include "tests/fonts/storage/PfmTestSupport.h"

#include <functional>

namespace {

using PfmImportTest = ImportTest;

// The record holds a little-endian 16-bit count at offset 24, followed by that many little-endian
// 16-bit codes starting at offset 26.
std::vector<WORD> Codes(const GPfmFontImport& import) {
    const BYTE* record = import.Record();
    std::vector<WORD> codes;
    for (size_t i = 0; i < size_t(record[24] | record[25] << 8); ++i)
        codes.push_back(WORD(record[26 + 2 * i] | record[27 + 2 * i] << 8));
    return codes;
}

TEST_F(PfmImportTest, FilesThatCannotBeUsedFailWithOrWithoutTheirFaceName) {
    const Bytes good = PfmFile{}.Build();
    // A file under 117 bytes is rejected, and in the default file the extension begins at 117,
    // with its driver-information offset 22 bytes in.
    const size_t extension = 117;
    // The selection's offset is stored 8 bytes into the driver information, which is what the
    // "selection past the end" case overwrites.
    const uint32_t driverInfo = Get32(good, extension + 22);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool recognized;
    };
    // Damage to the face name leaves the file unrecognized, while damage further on leaves it
    // recognized. Either way the import returns 0 and keeps no record.
    const Case cases[] = {
        {"shorter than 117 bytes", [](Bytes& b) { b.resize(116); }, false},
        {"64,535 bytes", [](Bytes& b) { b.resize(64535); }, false},
        {"face past the end", [](Bytes& b) { Put32(b, 105, uint32_t(b.size())); }, false},
        {"face without its zero byte",
         [](Bytes& b) {
             b.pop_back(); // the selection's zero
             // The face now starts 3 bytes before the end, so it runs to the end of the file with
             // no zero byte.
             Put32(b, 105, uint32_t(b.size() - 3));
         },
         false},
        {"width table past the end",
         [](Bytes& b) {
             // With bit 0 of byte 90 set, a width table is read, bounded by the characters in
             // bytes 95 and 96. Here 0 to 255 makes it run past the end.
             b[90] |= 1;
             b[95] = 0;
             b[96] = 255;
         },
         true},
        {"last character before the first",
         [](Bytes& b) {
             // A last character below the first is rejected, not taken as a negative-length table.
             b[90] |= 1;
             b[95] = 100;
             b[96] = 99;
         },
         true},
        {"driver information past the end",
         [&](Bytes& b) { Put32(b, extension + 22, uint32_t(b.size() - 11)); }, true},
        {"selection past the end", [&](Bytes& b) { Put32(b, driverInfo + 8, uint32_t(b.size())); },
         true},
        {"selection without its zero byte", [](Bytes& b) { b.pop_back(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        int result = -1;
        auto import = Run(bytes, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(import->IsRecognized(), c.recognized);
        EXPECT_EQ(import->Record(), nullptr);
    }
    // The undamaged file imports with result 1, so each failure above comes from its damage alone.
    int result = 0;
    Run(good, result);
    EXPECT_EQ(result, 1);
}

TEST_F(PfmImportTest, CharacterSetAndSymbolSetGiveTheCodes) {
    struct Case {
        uint8_t charSet;
        std::string selection;
        int mode;
        std::string selecting;
        std::vector<WORD> codes;
    };
    // A text beginning with "!" gives mode 1, where the selection is what follows the second "!",
    // up to a third "!" or the end. Otherwise mode 0 keeps the whole text. The code list depends
    // on both the character set byte and the symbol set named in the text.
    const Case cases[] = {
        {204, "\x1B(9R\x1B(s0p10h0s0b3T", 0, "\x1B(9R\x1B(s0p10h0s0b3T", {209}},
        {204, "\x1B(19U\x1B(s0p10h0s0b3T", 0, "\x1B(19U\x1B(s0p10h0s0b3T", {210, 209}},
        {0, "\x1B(19U\x1B(s1p", 0, "\x1B(19U\x1B(s1p", {210}},
        {238, "\x1B(s0p10h", 0, "\x1B(s0p10h", {208}},     // no designation
        {99, "\x1B(579L", 0, "\x1B(579L", {6, 210}},       // an unknown character set: 210
        {222, "\x1B(9r\x1B(s", 0, "\x1B(9r\x1B(s", {201}}, // lower case names none
        {204, "!R!SETF 9R!x!", 1, "SETF 9R", {209, 207}},  // between the 2nd and 3rd "!"
        {204, "!A!x19U!tail", 1, "x19U", {210, 209}},      // one character, then the set
        {2, "!!x5T", 1, "x5T", {212, 5}},                  // to the end without a third
        {162, "!!", 1, "", {212, 207}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        PfmFile pfm;
        pfm.charSet = c.charSet;
        pfm.selection = c.selection;
        int result = 0;
        auto import = Run(pfm.Build(), result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(import->Mode(), c.mode);
        // Both sides pass through KvWString, so the expected text is widened the same way as the
        // imported one.
        EXPECT_EQ(Std(import->SelectionText()), Std(KvWString(c.selecting.c_str())));
        EXPECT_EQ(Codes(*import), c.codes);
    }
}

TEST_F(PfmImportTest, AnUnusableSelectionFallsBackToTheTextAfterXl) {
    struct Case {
        std::string selection, xl;
        int result, mode;
        std::string selecting;
    };
    // When the first selection is refused, the text after "~XL~" is tried. If that fails too, the
    // import returns 0 with mode 3 and reports the file as recognized.
    const Case cases[] = {
        {"\x1B(10U", "!a!b!", 1, 0, "\x1B(10U"}, // usable: the fallback is not read
        {"\x1B(1", "\x1B(10U\x1B(s3T", 1, 0, "\x1B(10U\x1B(s3T"}, // shorter than four
        {"x(10U", "!a!bold!", 1, 1, "bold"},                      // no escape first
        {"\x1B)10U", "!one", 0, 3, ""},                           // "!" text without a second "!"
        {"\x1Bx", "", 0, 3, ""},                                  // no "~XL~"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xl);
        PfmFile pfm;
        pfm.selection = c.selection;
        pfm.xlSelection = c.xl;
        int result = -1;
        auto import = Run(pfm.Build(), result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(import->Mode(), c.mode);
        if (result) {
            EXPECT_EQ(Std(import->SelectionText()), Std(KvWString(c.selecting.c_str())));
        } else {
            EXPECT_TRUE(import->IsRecognized());
            // The status text names the picked file inside brackets.
            EXPECT_EQ(Std(import->StatusText()), u" ( " + Windows(files_.file("FONT.PFM")) + u")");
        }
    }
    // "~XL~" must follow the first text's zero byte at once.
    PfmFile pfm;
    pfm.selection = "bad";
    Bytes bytes = pfm.Build();
    // The extra byte before "~XL~" hides the fallback, so the unusable "bad" makes the import
    // fail.
    bytes.insert(bytes.end(), {'x', '~', 'X', 'L', '~', '!', '!', 'a', 0});
    int result = -1;
    Run(bytes, result);
    EXPECT_EQ(result, 0);
}

// A printer whose driver object refuses escape sequences: the "~XL~" text serves.
class DelimitedOnlyPrinter : public TestPrinter, public GFontSelectionCheck {
public:
    using TestPrinter::TestPrinter;
    // Records every text it is asked about, and accepts only non-empty texts that do not start
    // with an escape.
    bool IsUsableFontSelection(const KvCString& text) override {
        asked.emplace_back(text.data(), text.length());
        return text.length() && text.data()[0] != '\x1B';
    }
    std::vector<std::string> asked;
};

TEST_F(PfmImportTest, ThePrinterObjectSaysWhetherASelectionIsUsable) {
    DelimitedOnlyPrinter printer(u"Office");
    PfmFile pfm;
    pfm.xlSelection = "!S!12!";
    GPfmFontImport import(Kv(Picked(pfm.Build())), printer);
    ASSERT_EQ(import.Import(), 1);
    EXPECT_EQ(import.Mode(), 1);
    EXPECT_EQ(Std(import.SelectionText()), u"12");
    // The escape selection is asked about first and refused. The whole "~XL~" text is asked next,
    // and its part between the second and third "!" becomes the selection.
    EXPECT_EQ(printer.asked, (std::vector<std::string>{pfm.selection, "!S!12!"}));
}

TEST_F(PfmImportTest, TheExtensionFollowsTheWidthTableOnlyForVariablePitchPrinterFonts) {
    struct Case {
        std::string device;
        uint8_t pitch, first, last;
    };
    // Where the width table is read, it starts at 117 and holds last − first + 2 two-byte entries.
    // For 32 to 126 that puts the extension at 117 + 2 × 96 = 309, the same as 121 + 2 × 94.
    const Case cases[] = {
        {"PostScript", 0x31, 32, 255}, // PostScript: at 117 whatever the pitch
        {"VQL", 0x31, 32, 126},        // at 121 + 2 x (126 - 32)
        {"VQL", 0x31, 65, 65},         // at 121
        {"VQL", 0x30, 32, 255},        // fixed pitch: at 117
    };
    for (const Case& c : cases) {
        PfmFile pfm;
        pfm.device = c.device;
        pfm.pitchAndFamily = c.pitch;
        pfm.firstChar = c.first;
        pfm.lastChar = c.last;
        int result = 0;
        Run(pfm.Build(), result);
        EXPECT_EQ(result, 1) << c.device << " " << int(c.pitch) << " " << int(c.last);
    }
    // The same PostScript file under another device name is read at the width table's end.
    PfmFile pfm;
    pfm.device = "PostScript";
    pfm.pitchAndFamily = 0x31;
    Bytes bytes = pfm.Build();
    // The device name's offset is stored at 101. Changing its tenth byte means the name no longer
    // reads as "PostScript", and no extension is found after the width table.
    bytes[Get32(bytes, 101) + 9] = 'u';
    int result = 1;
    Run(bytes, result);
    EXPECT_EQ(result, 0);
}

TEST_F(PfmImportTest, TheRecordHoldsTheFontsFieldsNameAndSelection) {
    PfmFile pfm;
    pfm.face = "Garamond";
    pfm.weight = 700;
    pfm.italic = 1;
    pfm.charSet = 204;
    pfm.pixHeight = 0x1234;
    pfm.pitchAndFamily = 0x21;
    pfm.device = "PostScript";
    pfm.selection = "\x1B(19U\x1B(s1p#HEIGHTv1s3b4197T";
    int result = 0;
    auto import = Run(pfm.Build(), result);
    ASSERT_EQ(result, 1);
    const BYTE* r = import->Record();
    const size_t fixed = 26 + 2 * 2, name = 9, selection = pfm.selection.size() + 1;
    ASSERT_EQ(import->RecordSize(), 28 + 2 * 2 + name + selection);
    const Bytes record(r, r + import->RecordSize());
    // The record starts with its own size, followed by the name's length and offset at 4 and 6 and
    // the selection's length and offset at 10 and 12. After those come weight, italic, pitch and
    // family, a character-set byte and the pixel height.
    EXPECT_EQ(Get32(record, 0), import->RecordSize());
    EXPECT_EQ(Get16(record, 4), name);
    EXPECT_EQ(Get32(record, 6), fixed);
    EXPECT_EQ(Get16(record, 10), selection);
    EXPECT_EQ(Get32(record, 12), fixed + name);
    EXPECT_EQ(Get16(record, 16), 700u);
    EXPECT_EQ(Get16(record, 18), 1u);
    EXPECT_EQ(record[20], 0x21);
    EXPECT_EQ(record[21], 2);
    EXPECT_EQ(Get16(record, 22), 0x1234u);
    EXPECT_EQ(Codes(*import), (std::vector<WORD>{210, 209}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + fixed)), "Garamond");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + fixed + name)), pfm.selection);
    // Weight 700 and italic add the " -Bd -It" suffixes to the listed name only; the record keeps
    // the bare face.
    EXPECT_EQ(Std(import->Name()), u"Garamond -Bd -It");
}

TEST_F(PfmImportTest, ABoldItalicFontIsListedWithItsSuffixesAndWrittenWithout) {
    PfmFile pfm;
    pfm.face = "Garamond";
    pfm.weight = 800;
    pfm.italic = 1;
    int result = 0;
    auto import = Run(pfm.Build(), result);
    ASSERT_EQ(result, 1);
    GFontDimmFile dimm(6, Printer());
    // Weight 800 also gets the "-Bd" suffix.
    ASSERT_TRUE(dimm.AddEntry(import->Name(), import->SelectionText(), import->Record(),
                              import->RecordSize()));
    EXPECT_TRUE(dimm.Contains(u"Garamond -Bd -It"));
    ASSERT_TRUE(dimm.Commit());
    const Bytes file = ReadBytes(platform::WinPath::toPosix(Std(dimm.Path())));
    const std::string text(file.begin(), file.end());
    // The file stores the face with its zero byte and without the suffixes, so the reread must
    // build them again from the stored fields.
    EXPECT_NE(text.find(std::string("Garamond\0", 9)), std::string::npos);
    EXPECT_EQ(text.find("-Bd"), std::string::npos);
    // The device is marked in use before the DIMM is read again from the committed file.
    SetMassStorageDeviceState(Printer(), 6, kMassStorageInUse);
    GFontDimmFile reread(6, Printer());
    EXPECT_TRUE(reread.Contains(u"Garamond -Bd -It"));
}

TEST_F(PfmImportTest, TheFaceNameIsInTheAnsiCodePage) {
    struct Case {
        UINT codePage; // 0: the default machine
        const char16_t* name;
    } cases[] = {
        {0, u"\u0428\u0440\u0438\u0444\u0442"},    // Шрифт
        {1252, u"\u00D8\u00F0\u00E8\u00F4\u00F2"}, // the same bytes in Latin letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        if (c.codePage) {
            // The code page changes only for the second case, so the default machine's case has to
            // run first.
            ASSERT_TRUE(machine::setAnsiCodePage(c.codePage));
        }
        PfmFile pfm;
        // These five bytes are all 0x80 or above, so the name the import shows depends on the
        // machine's ANSI code page.
        pfm.face = "\xD8\xF0\xE8\xF4\xF2";
        int result = 0;
        auto import = Run(pfm.Build(), result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(Std(import->Name()), c.name);
        // The record keeps the file's bytes whatever the machine.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(import->Record() + 28)), pfm.face);
    }
}

} // namespace
