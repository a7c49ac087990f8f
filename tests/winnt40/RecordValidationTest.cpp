// Which records the driver takes: whose private part it reads (the acceptance of a record
// handed in), which are whole records of its layout, and which public fields are valid.
#include "tests/winnt40/RecordTestSupport.h"

#include "winnt40/GDevMode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace recordtest;

// A record of this driver whose model sets 250 to 0 (the defaults have 4, and no public field
// carries it), and whose public part asks for 5 copies: a record read whole gives both, one
// read for its public fields only gives the copies alone.
std::vector<BYTE> WrittenRecord(TestOwner& owner) {
    GDevMode source(&owner, nullptr);
    SetValueOf(source.GetModel(), 250, 0);
    EXPECT_EQ(source.StoreModel(nullptr), 1);
    std::vector<BYTE> bytes(1172);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    source.WriteRecord(dm);
    dm->dmFields |= DM_COPIES;
    dm->dmCopies = 5;
    return bytes;
}

TEST(RecordAcceptance, APrivatePartIsReadOnlyWhenItIsThisDriversAndFitsTheRecord) {
    struct Case {
        const char* what;
        SHORT treeMode; // 940
        size_t offset;  // 0: as written
        WORD value;
        bool privatePart;
    };
    const Case cases[] = {
        {"as written", 1, 0, 0, true},
        {"a private part of 45 bytes", 1, 70, 45, false},
        {"another driver's tag", 1, 224, 'X', false},
        {"another version in tree mode", 1, 264, 51, true},
        {"another version outside it", 0, 264, 51, false},
        {"another record size outside tree mode", 0, 220, 1171, false},
        {"another header size outside tree mode", 0, 222, 45, false},
        {"another format outside tree mode", 0, 262, 3, false},
        {"another capacity outside tree mode", 0, 268, 900, false},
        {"another capacity in tree mode", 1, 268, 900, true},
        {"as written outside tree mode", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallPrinter printer(c.treeMode);
        TestOwner owner(printer.Parts(), BuiltInForms());
        std::vector<BYTE> bytes = WrittenRecord(owner);
        if (c.offset)
            PutWord(bytes.data(), c.offset, c.value);
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());

        GDevMode target(&owner, nullptr);
        EXPECT_EQ(target.MatchesPrivatePart(dm), c.privatePart ? 1 : 0);
        ASSERT_EQ(target.LoadFromRecord(dm), 1);
        EXPECT_EQ(ValueOr(target.GetModel(), 250, -1), c.privatePart ? 0 : 4);
        EXPECT_EQ(ValueOr(target.GetModel(), key::kCopies, 0), 5);
        // Either way the record is written anew from the model.
        EXPECT_EQ(target.GetBuffer()->dmCopies, 5);
        EXPECT_GT(target.GetPrivateWord(GDevModeBase::kLengthOffset), 0);
    }
    SmallPrinter printer;
    TestOwner owner(printer.Parts());
    GDevMode target(&owner, nullptr);
    EXPECT_EQ(target.LoadFromRecord(nullptr), 0);
    EXPECT_EQ(target.MatchesPrivatePart(nullptr), 0);
}

// A record whose private part is this driver's but whose model cannot be read falls back to
// the record object's own data, and failing that to the public fields.
TEST(RecordAcceptance, ADamagedModelGivesThePublicFields) {
    SmallPrinter printer;
    TestOwner owner(printer.Parts(), BuiltInForms());
    std::vector<BYTE> bytes = WrittenRecord(owner);
    for (size_t i = 270 + 2; i < 270 + 40; ++i)
        bytes[i] ^= 0x55;
    GDevMode target(&owner, nullptr);
    ASSERT_EQ(target.LoadFromRecord(reinterpret_cast<DEVMODEW*>(bytes.data())), 1);
    EXPECT_EQ(ValueOr(target.GetModel(), 250, -1), 4);
    EXPECT_EQ(ValueOr(target.GetModel(), key::kCopies, 0), 5);
    // The stamps came with the record.
    PutWord(bytes.data(), 256, 0x0102);
    PutWord(bytes.data(), 260, 0xFFC4);
    target.LoadFromRecord(reinterpret_cast<DEVMODEW*>(bytes.data()));
    EXPECT_EQ(target.GetDocumentStamp(), 0x0102u);
    SHORT zone = 0;
    target.GetTimeZoneStamp(zone);
    EXPECT_EQ(zone, -60);
}

TEST(RecordCompatibility, OnlyAWholeRecordOfTheDriversLayout) {
    SmallPrinter printer;
    TestOwner owner(printer.Parts());
    GDevMode record(&owner, nullptr);
    struct Case {
        size_t offset; // 0: as written
        WORD value;
        BOOL compatible;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{64, 0x0400, 0}, Case{68, 200, 0}, Case{70, 951, 0},
                          Case{220, 1171, 0}, Case{222, 45, 0}, Case{262, 3, 0}, Case{268, 900, 0},
                          Case{264, 51, 1}}) {
        std::vector<BYTE> bytes(1172);
        record.WriteRecord(reinterpret_cast<DEVMODEW*>(bytes.data()));
        if (c.offset)
            PutWord(bytes.data(), c.offset, c.value);
        EXPECT_EQ(record.IsCompatibleRecord(reinterpret_cast<DEVMODEW*>(bytes.data())),
                  c.compatible)
            << c.offset;
    }
    EXPECT_EQ(record.IsCompatibleRecord(nullptr), 0);
    // A record that says it is shorter is not read past its end.
    HeapRecord shortRecord(220);
    std::memcpy(shortRecord.data(), record.GetBuffer(), 220);
    shortRecord.get()->dmDriverExtra = 0;
    EXPECT_EQ(record.IsCompatibleRecord(shortRecord.get()), 0);
}

class RecordValidationTest : public ::testing::Test {
protected:
    // A valid record: the printer's defaults with a public part only.
    DEVMODEW Valid() {
        DEVMODEW dm = *record_.GetBuffer();
        dm.dmDriverExtra = 0;
        return dm;
    }
    BOOL Validate(const DEVMODEW& dm, DWORD& mask, BOOL checkAll = 1) {
        return record_.ValidatePublic(&dm, record_.GetModel(), checkAll, mask);
    }

    SmallPrinter printer_;
    TestOwner owner_{printer_.Parts(), BuiltInForms()};
    GDevMode record_{&owner_, nullptr};
};

TEST_F(RecordValidationTest, EachFieldIsCheckedAgainstThePrinter) {
    struct Case {
        const char* what;
        void (*change)(DEVMODEW&);
        DWORD mask;
    };
    const Case cases[] = {
        {"the defaults", [](DEVMODEW&) {}, 0},
        {"portrait", [](DEVMODEW& d) { d.dmFields |= DM_ORIENTATION, d.dmOrientation = 1; }, 0},
        {"orientation 3", [](DEVMODEW& d) { d.dmFields |= DM_ORIENTATION, d.dmOrientation = 3; },
         DM_ORIENTATION},
        {"a quality preset",
         [](DEVMODEW& d) { d.dmFields |= DM_PRINTQUALITY, d.dmPrintQuality = -2; }, 0},
        {"a quality preset not there",
         [](DEVMODEW& d) { d.dmFields |= DM_PRINTQUALITY, d.dmPrintQuality = -9; },
         DM_PRINTQUALITY},
        {"600 by 600",
         [](DEVMODEW& d) {
             d.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
             d.dmPrintQuality = d.dmYResolution = 600;
         },
         0},
        {"600 by 1200",
         [](DEVMODEW& d) {
             d.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
             d.dmPrintQuality = 600;
             d.dmYResolution = 1200;
         },
         DM_PRINTQUALITY | DM_YRESOLUTION},
        {"a width within the custom sizes",
         [](DEVMODEW& d) { d.dmFields |= DM_PAPERWIDTH, d.dmPaperWidth = 1000; }, 0},
        {"a width beyond the largest",
         [](DEVMODEW& d) { d.dmFields |= DM_PAPERWIDTH, d.dmPaperWidth = 2160; }, DM_PAPERWIDTH},
        {"a length below the smallest",
         [](DEVMODEW& d) { d.dmFields |= DM_PAPERLENGTH, d.dmPaperLength = 1269; }, DM_PAPERLENGTH},
        {"A4", [](DEVMODEW& d) { d.dmFields |= DM_PAPERSIZE, d.dmPaperSize = 9; }, 0},
        {"A4 landscape",
         [](DEVMODEW& d) {
             d.dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
             d.dmPaperSize = 9;
             d.dmOrientation = 2;
         },
         0},
        {"a paper the printer lacks",
         [](DEVMODEW& d) { d.dmFields |= DM_PAPERSIZE, d.dmPaperSize = 70; }, DM_PAPERSIZE},
        {"the multi-purpose tray",
         [](DEVMODEW& d) { d.dmFields |= DM_DEFAULTSOURCE, d.dmDefaultSource = 4; }, 0},
        {"a bin the printer lacks",
         [](DEVMODEW& d) { d.dmFields |= DM_DEFAULTSOURCE, d.dmDefaultSource = 99; },
         DM_DEFAULTSOURCE},
        {"the form source without forms assigned to trays",
         [](DEVMODEW& d) { d.dmFields |= DM_DEFAULTSOURCE, d.dmDefaultSource = 15; },
         DM_DEFAULTSOURCE},
        {"999 copies", [](DEVMODEW& d) { d.dmFields |= DM_COPIES, d.dmCopies = 999; }, 0},
        {"no copies", [](DEVMODEW& d) { d.dmFields |= DM_COPIES, d.dmCopies = 0; }, DM_COPIES},
        {"1000 copies", [](DEVMODEW& d) { d.dmFields |= DM_COPIES, d.dmCopies = 1000; }, DM_COPIES},
        {"colour 3", [](DEVMODEW& d) { d.dmColor = 3; }, DM_COLOR},
        {"duplex 2", [](DEVMODEW& d) { d.dmDuplex = 2; }, 0},
        {"duplex 4", [](DEVMODEW& d) { d.dmDuplex = 4; }, DM_DUPLEX},
        {"collated", [](DEVMODEW& d) { d.dmFields |= DM_COLLATE, d.dmCollate = 1; }, 0},
        {"collate 2", [](DEVMODEW& d) { d.dmFields |= DM_COLLATE, d.dmCollate = 2; }, DM_COLLATE},
        {"a form the printer prints", [](DEVMODEW& d) { std::copy_n(u"Legal", 6, d.dmFormName); },
         0},
        {"a form it does not", [](DEVMODEW& d) { std::copy_n(u"Tabloid", 8, d.dmFormName); },
         DM_FORMNAME},
        {"an unknown form", [](DEVMODEW& d) { std::copy_n(u"Poster", 7, d.dmFormName); },
         DM_FORMNAME},
        // Records before version 0x0400 have no collation or form to check.
        {"an older record",
         [](DEVMODEW& d) {
             d.dmSpecVersion = 0x0320;
             std::copy_n(u"Poster", 7, d.dmFormName);
             d.dmFields |= DM_COLLATE, d.dmCollate = 2;
         },
         0},
    };
    for (const Case& c : cases) {
        DEVMODEW dm = Valid();
        c.change(dm);
        DWORD mask = 0xFFFFFFFF;
        EXPECT_EQ(Validate(dm, mask), c.mask == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(mask, c.mask) << c.what;
    }
}

TEST_F(RecordValidationTest, PrinterDependentChecks) {
    DWORD mask = 0;
    // Without collation, a collated record is invalid.
    printer_.Set(key::kCollation, 0);
    DEVMODEW dm = Valid();
    dm.dmFields |= DM_COLLATE;
    dm.dmCollate = 1;
    EXPECT_EQ(Validate(dm, mask), 0);
    EXPECT_EQ(mask, DWORD(DM_COLLATE));
    // Collation on offer, but not switched on in the installable options (no hard disk):
    // the mismatch the job check names.
    printer_.Set(key::kCollation, 1);
    owner_.installedOptions.reset(Group(key::kInstalledOptions, {Value(key::kPrinterCollates, 0)}));
    EXPECT_EQ(Validate(dm, mask), 0);
    EXPECT_EQ(mask, DWORD(DM_COLLATE));
    SetValueOf(owner_.installedOptions.get(), key::kPrinterCollates, 1);
    EXPECT_EQ(Validate(dm, mask), 1);

    // A duplex range that allows none.
    auto* range = new GRangeAttribute(0, 0, 1, 0, key::kDuplexRange);
    printer_.Configuration().ReplaceChildByKey(key::kDuplexRange, range);
    delete range;
    dm = Valid();
    dm.dmDuplex = DMDUP_VERTICAL;
    EXPECT_EQ(Validate(dm, mask), 0);
    EXPECT_EQ(mask, DWORD(DM_DUPLEX));

    // A paper only the wider look-up knows, which 915 allows.
    owner_.widerPapers = 70;
    dm = Valid();
    dm.dmFields |= DM_PAPERSIZE;
    dm.dmPaperSize = 70;
    EXPECT_EQ(Validate(dm, mask), 0);
    printer_.Set(key::kPaperOverride, 1);
    EXPECT_EQ(Validate(dm, mask), 1);

    // Without custom-size limits a width is valid up to 32,767.
    printer_.Remove(key::kPaperSizes);
    dm = Valid();
    dm.dmFields &= ~DWORD(DM_FORMNAME);
    dm.dmFields |= DM_PAPERWIDTH;
    dm.dmPaperWidth = 30000;
    EXPECT_EQ(Validate(dm, mask), 1);
    dm.dmPaperWidth = -1;
    EXPECT_EQ(Validate(dm, mask), 0);
}

TEST_F(RecordValidationTest, TheChecksStopAtTheFirstFailureUnlessAllAreAsked) {
    DEVMODEW dm = Valid();
    dm.dmFields |= DM_ORIENTATION;
    dm.dmOrientation = 3;
    dm.dmColor = 3;
    DWORD mask = 0;
    EXPECT_EQ(Validate(dm, mask, 0), 0);
    EXPECT_EQ(mask, DWORD(DM_ORIENTATION));
    EXPECT_EQ(Validate(dm, mask, 1), 0);
    EXPECT_EQ(mask, DWORD(DM_ORIENTATION | DM_COLOR));
}

TEST_F(RecordValidationTest, RecordsTooOldOrTooShortAreInvalidWithoutAMask) {
    DWORD mask = 0;
    DEVMODEW dm = Valid();
    dm.dmSpecVersion = 0x0300;
    EXPECT_EQ(Validate(dm, mask), 0);
    EXPECT_EQ(mask, 0u);
    dm = Valid();
    dm.dmSize = 60;
    EXPECT_EQ(Validate(dm, mask), 0);
    EXPECT_EQ(mask, 0u);
    // A record of 96 bytes holds no colour or duplex field: their bits count for nothing.
    HeapRecord shortRecord(96);
    std::memcpy(shortRecord.data(), record_.GetBuffer(), 96);
    shortRecord.get()->dmSize = 96;
    shortRecord.get()->dmDriverExtra = 0;
    EXPECT_EQ(record_.ValidatePublic(shortRecord.get(), record_.GetModel(), 1, mask), 1);
}

} // namespace
