// The settings record's bytes: a fresh record, the names in it, copies and comparison, the
// minimal private header, storing the model and reading it back in each of its forms, and the
// records handed in whose private part must not be read.
#include "tests/winnt40/RecordTestSupport.h"

#include "platform/store/Machine.h"
#include "winnt40/GDevMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace recordtest;

class RecordFormatTest : public ::testing::Test {
protected:
    // Settings an older version of the driver kept (12 copies, 250 at 0) in the class
    // library's form, which the older records compress; empty when they cannot be had.
    std::string OlderSettingsForm() {
        Owned older(owner_.GetDefaultSettings());
        if (!older)
            return {};
        SetValueOf(older.get(), key::kCopies, 12);
        SetValueOf(older.get(), 250, 0);
        return ClassLibraryForm(*older);
    }

    SmallPrinter printer_;
    TestOwner owner_{printer_.Parts(), BuiltInForms()};
};

// Wide text as the record holds it, little-endian UTF-16.
void PutWide(std::vector<BYTE>& bytes, size_t offset, const char16_t* text) {
    for (size_t i = 0; text[i]; ++i)
        PutWord(bytes.data(), offset + 2 * i, WORD(text[i]));
}

TEST_F(RecordFormatTest, AFreshRecordHasTheLayoutOfTheDriver) {
    std::vector<BYTE> expected(1172, 0);
    PutWide(expected, 0, u"Colour Laser");
    PutWord(expected.data(), 64, 0x0401); // dmSpecVersion
    PutWord(expected.data(), 66, 24);     // dmDriverVersion
    PutWord(expected.data(), 68, 220);    // dmSize
    PutWord(expected.data(), 70, 952);    // dmDriverExtra
    // dmFields: the form name, colour and duplex; no paper size, no orientation.
    PutWord(expected.data(), 72, 0x1800);
    PutWord(expected.data(), 74, 0x0001);
    PutWord(expected.data(), 78, 1);   // dmPaperSize
    PutWord(expected.data(), 84, 100); // dmScale
    PutWord(expected.data(), 92, 2);   // dmColor
    PutWord(expected.data(), 94, 1);   // dmDuplex
    PutWide(expected, 102, u"Letter");
    PutWord(expected.data(), 220, 1172);
    PutWord(expected.data(), 222, 46);
    const std::string tag = "Tarn ColorLaser 5600 VQL";
    std::copy(tag.begin(), tag.end(), expected.begin() + 224);
    PutWord(expected.data(), 262, 4);
    PutWord(expected.data(), 264, 50);
    PutWord(expected.data(), 268, 902);

    GDevMode record(&owner_, nullptr);
    std::vector<BYTE> written(1172, 0xEE);
    ASSERT_EQ(record.WriteRecord(reinterpret_cast<DEVMODEW*>(written.data())), 1);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(record.IsLoadedFromPrinter(), 0);
    // No model is stored yet; the object holds the printer's defaults.
    ASSERT_NE(record.GetModel(), nullptr);
    EXPECT_EQ(ValueOr(record.GetModel(), key::kPaper, 0), kA4);
    EXPECT_EQ(record.WriteRecord(nullptr), 0);
}

TEST_F(RecordFormatTest, LongNamesAreCutToTheirFields) {
    owner_.printerName = KvWString("Colour laser on the third floor, east wing");
    owner_.driverName = KvWString("Tarn ColorLaser 5600 VQL (third floor, east)");
    GDevMode record(&owner_, nullptr);

    EXPECT_EQ(record.GetDeviceName(), KvWString("Colour laser on the third floor"));
    EXPECT_EQ(record.GetBuffer()->dmDeviceName[31], 0);
    // The tag takes 32 characters; its last byte becomes 0 when the record is copied out.
    const auto* own = reinterpret_cast<const BYTE*>(record.GetBuffer());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(own + 224), 32),
              "Tarn ColorLaser 5600 VQL (third ");
    std::vector<BYTE> out(1172);
    record.WriteRecord(reinterpret_cast<DEVMODEW*>(out.data()));
    EXPECT_EQ(out[255], 0);
    EXPECT_EQ(own[255], 0);
    EXPECT_EQ(record.GetDriverTag(), KvCString("Tarn ColorLaser 5600 VQL (third"));

    // A record that a fresh object of the same driver wrote is still this driver's, although
    // the fresh object's tag has all 32 characters.
    ASSERT_EQ(record.StoreModel(record.GetModel()), 1);
    record.WriteRecord(reinterpret_cast<DEVMODEW*>(out.data()));
    GDevMode other(&owner_, nullptr);
    EXPECT_NE(reinterpret_cast<const BYTE*>(other.GetBuffer())[255], 0);
    EXPECT_EQ(other.MatchesPrivatePart(reinterpret_cast<DEVMODEW*>(out.data())), 1);

    // A new owner's names replace the old ones.
    TestOwner renamed(printer_.Parts());
    renamed.printerName = KvWString("Reception");
    renamed.driverName = KvWString("Other");
    record.SetOwner(&renamed);
    EXPECT_EQ(record.GetDeviceName(), KvWString("Reception"));
    EXPECT_EQ(record.GetDriverTag(), KvCString("Other"));
}

TEST_F(RecordFormatTest, CopiesAreAlikeAndOneByteMakesRecordsDiffer) {
    GDevMode record(&owner_, nullptr);
    SetValueOf(record.GetModel(), key::kCopies, 3);
    ASSERT_EQ(record.StoreModel(nullptr), 1);

    GDevMode copy(record);
    ASSERT_NE(copy.GetModel(), record.GetModel());
    EXPECT_TRUE(copy.GetModel()->IsSameContents(record.GetModel()));
    EXPECT_EQ(copy.SameRecord(record.GetBuffer()), 1);

    std::vector<BYTE> out(1172);
    record.WriteRecord(reinterpret_cast<DEVMODEW*>(out.data()));
    EXPECT_EQ(record.SameRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
    out[270 + 5] ^= 1;
    EXPECT_EQ(record.SameRecord(reinterpret_cast<DEVMODEW*>(out.data())), 0);
    out[270 + 5] ^= 1;
    PutWord(out.data(), 70, 951);
    EXPECT_EQ(record.SameRecord(reinterpret_cast<DEVMODEW*>(out.data())), 0);
    EXPECT_EQ(record.SameRecord(nullptr), 0);

    // An assignment takes the record, not the model.
    GDevMode other(&owner_, nullptr);
    other.AssignFrom(record);
    EXPECT_EQ(other.SameRecord(record.GetBuffer()), 1);
    EXPECT_EQ(ValueOr(other.GetModel(), key::kCopies, 0), 1);
}

TEST_F(RecordFormatTest, StampsLiveInThePrivateHeader) {
    GDevMode record(&owner_, nullptr);
    record.SetDocumentStamp(0x12345678);
    EXPECT_EQ(record.SetTimeZoneStamp(-300), -300);
    const auto* bytes = reinterpret_cast<const BYTE*>(record.GetBuffer());
    EXPECT_EQ(Word(bytes, 256), 0x5678);
    EXPECT_EQ(Word(bytes, 258), 0x1234);
    EXPECT_EQ(SHORT(Word(bytes, 260)), -300);
    SHORT zone = 0;
    record.GetTimeZoneStamp(zone);
    EXPECT_EQ(zone, -300);
    EXPECT_EQ(record.GetDocumentStamp(), 0x12345678u);
}

// Mode 0x100A: the private part shrinks to "QTQT" and its size, where the caller's buffer (of
// the size the driver reported) holds it.
TEST(MinimalHeader, IsStampedOnlyWhereTheBufferHoldsIt) {
    struct Case {
        WORD size;
        DWORD buffer;
        BOOL stamped;
        WORD driverExtra;
    };
    const Case cases[] = {
        {220, 1172, 1, 952},  // the public part this driver writes
        {1100, 1252, 1, 152}, // a public part of 1,100 bytes or more: at least 152
        {1172, 1324, 1, 152}, // no wrap-around past 1,172
        {1100, 1172, 0, 0},   // the reported size does not hold it
        {220, 220, 0, 0},     // records cut to their public part
        {65535, 1172, 0, 0},
    };
    for (const Case& c : cases) {
        HeapRecord record(c.buffer);
        std::memset(record.data(), 0x5A, c.buffer);
        record.get()->dmSize = c.size;
        record.get()->dmDriverExtra = 0;
        EXPECT_EQ(GDevModeRecord::StampMinimalHeader(record.get(), c.buffer), c.stamped)
            << c.size << " in " << c.buffer;
        if (!c.stamped) {
            EXPECT_EQ(record.get()->dmDriverExtra, 0) << c.size;
            EXPECT_EQ(record.data()[c.buffer - 1], 0x5A);
            continue;
        }
        EXPECT_EQ(record.get()->dmDriverExtra, c.driverExtra) << c.size;
        const BYTE* header = record.data() + c.size;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 4), "QTQT");
        EXPECT_EQ(Word(header, 4), 152);
        EXPECT_EQ(std::count(header + 6, header + 152, 0), 146);
    }
    EXPECT_EQ(GDevModeRecord::StampMinimalHeader(nullptr, 1172), 0);
}

// A record in the minimal form carries no model: it gives its public fields only.
TEST_F(RecordFormatTest, AMinimalRecordGivesItsPublicFieldsOnly) {
    GDevMode record(&owner_, nullptr);
    std::vector<BYTE> out(1172);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    record.WriteRecord(dm);
    dm->dmFields |= DM_COPIES;
    dm->dmCopies = 4;
    ASSERT_EQ(GDevModeRecord::StampMinimalHeader(dm, 1172), 1);
    EXPECT_EQ(record.MatchesPrivatePart(dm), 0);
    EXPECT_EQ(record.LoadFromRecord(dm), 1);
    EXPECT_EQ(ValueOr(record.GetModel(), key::kCopies, 0), 4);
}

// Model to record to model, in both forms the configuration may choose.
TEST(RecordStorage, TheModelComesBackFromTheRecord) {
    for (SHORT tree : {SHORT(1), SHORT(0)}) {
        SCOPED_TRACE(tree ? "tagged settings tree" : "class library");
        SmallPrinter printer(tree);
        TestOwner owner(printer.Parts(), BuiltInForms());
        GDevMode written(&owner, nullptr);
        MPersistentObject* model = written.GetModel();
        SetValueOf(model, key::kCopies, 7);
        SetValueOf(model, key::kAngle, 90);
        SetValueOf(model, key::kDuplex, 1);
        SetValueOf(model, 250, 0);
        ASSERT_EQ(written.StoreModel(nullptr), 1);
        const WORD length = written.GetPrivateWord(GDevModeBase::kLengthOffset);
        EXPECT_GT(length, 0);
        EXPECT_LE(length, 902);
        std::vector<BYTE> out(1172);
        ASSERT_EQ(written.WriteRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
        if (!tree) {
            // The class library's form of a record is portable text.
            const std::string data(
                reinterpret_cast<const char*>(out.data()) + GDevModeBase::kDataOffset, length);
            EXPECT_EQ(Inflated(data), ClassLibraryForm(*model));
        }

        GDevMode read(&owner, nullptr);
        ASSERT_EQ(read.LoadFromRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
        EXPECT_EQ(ValueOr(read.GetModel(), key::kCopies, 0), 7);
        EXPECT_EQ(ValueOr(read.GetModel(), key::kAngle, 0), 90);
        EXPECT_EQ(ValueOr(read.GetModel(), key::kDuplex, 0), 1);
        // 250 has no public field: only the private part brings it back.
        EXPECT_EQ(ValueOr(read.GetModel(), 250, -1), 0);
        EXPECT_EQ(read.GetBuffer()->dmCopies, 7);
        EXPECT_EQ(read.GetBuffer()->dmOrientation, DMORIENT_LANDSCAPE);
        EXPECT_EQ(owner.carryOvers, 0);
    }
}

// A model that does not fit the record leaves record and model as they were.
TEST_F(RecordFormatTest, AModelTooLargeForTheRecordChangesNothing) {
    GDevMode record(&owner_, nullptr);
    ASSERT_EQ(record.StoreModel(nullptr), 1);
    const std::vector<BYTE> before(reinterpret_cast<const BYTE*>(record.GetBuffer()),
                                   reinterpret_cast<const BYTE*>(record.GetBuffer()) + 1172);

    // More than 4,096 bytes serialised, and (from random text) more than 902 compressed.
    Owned large(record.GetModel()->CloneTree());
    SetValueOf(large.get(), key::kCopies, 9);
    for (uint32_t k = 5000; k < 5400; ++k)
        large->AddChild(Value(k, SHORT(k)));
    Owned incompressible(record.GetModel()->CloneTree());
    SetValueOf(incompressible.get(), key::kCopies, 9);
    std::mt19937 random(7);
    std::string noise(1500, ' ');
    for (char& c : noise)
        c = char('!' + random() % 90);
    incompressible->AddChild(Text(6000, noise.c_str()));

    for (MPersistentObject* model : {large.get(), incompressible.get()}) {
        EXPECT_EQ(record.StoreModel(model), 0);
        EXPECT_TRUE(std::equal(before.begin(), before.end(),
                               reinterpret_cast<const BYTE*>(record.GetBuffer())));
        EXPECT_EQ(ValueOr(record.GetModel(), key::kCopies, 0), 1);
    }
}

// The printer's stored default record, and the older forms of its model: the class library's
// persistence compressed with zlib or with LZW, converted into the current model.
class PrinterRecordTest : public RecordFormatTest {
protected:
    void SetUp() override {
        machine::reset();
        DRIVER_INFO_2W driver{3,
                              Name(u"Tarn ColorLaser 5600 VQL"),
                              nullptr,
                              Name(u"\\drivers\\TARNUI.DLL"),
                              Name(u"\\drivers\\TCL5600V.DAT"),
                              Name(u"\\drivers\\TARNUI.DLL")};
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    }
    void TearDown() override {
        if (printer_)
            ClosePrinter(printer_);
        machine::reset();
    }

    LPWSTR Name(const char16_t* text) {
        names_.emplace_back(text);
        return names_.back().data();
    }

    // Adds the printer with that default record.
    void AddPrinter(DEVMODEW* record) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = Name(u"Colour Laser");
        info.pPortName = Name(u"LPT1:");
        info.pDriverName = Name(u"Tarn ColorLaser 5600 VQL");
        info.pDevMode = record;
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer_, nullptr);
    }

    // A record of this driver whose data area holds data.
    std::vector<BYTE> RecordWith(const std::string& data) {
        GDevMode record(&owner_, nullptr);
        std::vector<BYTE> bytes(1172);
        record.WriteRecord(reinterpret_cast<DEVMODEW*>(bytes.data()));
        PutData(bytes.data(), data);
        return bytes;
    }

    std::vector<std::u16string> names_;
    HANDLE printer_ = nullptr;
};

TEST_F(PrinterRecordTest, OlderFormsOfTheStoredRecordAreConverted) {
    const std::string form = OlderSettingsForm();
    ASSERT_FALSE(form.empty());

    for (bool lzw : {false, true}) {
        SCOPED_TRACE(lzw ? "LZW" : "zlib");
        TearDown();
        SetUp();
        std::vector<BYTE> stored = RecordWith(lzw ? Lzw(form) : Zlib(form));
        AddPrinter(reinterpret_cast<DEVMODEW*>(stored.data()));
        owner_.carryOvers = 0;

        GDevMode record(&owner_, printer_);
        EXPECT_EQ(record.IsLoadedFromPrinter(), 1);
        EXPECT_EQ(ValueOr(record.GetModel(), key::kCopies, 0), 12);
        EXPECT_EQ(ValueOr(record.GetModel(), 250, -1), 0);
        EXPECT_EQ(owner_.carryOvers, 1);
    }
}

// A record an application kept from an older version of the driver holds its model in an
// older form: handed back, it gives its settings, converted into the current model, as the
// printer's stored record does; not only its public fields.
TEST_F(RecordFormatTest, OlderFormsOfARecordHandedInAreConverted) {
    const std::string form = OlderSettingsForm();
    ASSERT_FALSE(form.empty());

    for (bool lzw : {false, true}) {
        SCOPED_TRACE(lzw ? "LZW" : "zlib");
        std::vector<BYTE> kept(1172);
        GDevMode(&owner_, nullptr).WriteRecord(reinterpret_cast<DEVMODEW*>(kept.data()));
        PutData(kept.data(), lzw ? Lzw(form) : Zlib(form));
        PutWord(kept.data(), 264, 40);
        owner_.carryOvers = 0;

        GDevMode record(&owner_, nullptr);
        ASSERT_EQ(record.LoadFromRecord(reinterpret_cast<DEVMODEW*>(kept.data())), 1);
        EXPECT_EQ(ValueOr(record.GetModel(), key::kCopies, 0), 12);
        EXPECT_EQ(ValueOr(record.GetModel(), 250, -1), 0);
        EXPECT_EQ(owner_.carryOvers, 1);
        // The record is written anew in the current form, from the converted model.
        std::vector<BYTE> written(1172);
        record.WriteRecord(reinterpret_cast<DEVMODEW*>(written.data()));
        EXPECT_EQ(Word(written.data(), 264), 50);
        GDevMode again(&owner_, nullptr);
        ASSERT_EQ(again.LoadFromRecord(reinterpret_cast<DEVMODEW*>(written.data())), 1);
        EXPECT_EQ(ValueOr(again.GetModel(), 250, -1), 0);
    }
}

// The one verdict on a record, by which every road that takes one acts: this driver's record
// is taken whatever form its settings are in, for the verdict reads them in the driver's own
// order (not by their first bytes), and only when a model comes out; a record without a
// private part carries no settings; a private part the driver would not read is another
// driver's; what the driver would read past is damage. Each record lies on the heap with
// exactly the bytes its sizes give it.
TEST_F(RecordFormatTest, TheOneVerdictOnARecordReadsItsSettingsAsTheDriverDoes) {
    using Kind = GDevMode::Verdict::Kind;
    const std::string older = OlderSettingsForm();
    ASSERT_FALSE(older.empty());
    const std::string none = Zlib(std::string(300, '?'));
    ASSERT_FALSE(none.empty());
    using Bytes = std::vector<BYTE>;
    const auto sizes = [](Bytes& r, WORD size, WORD extra) {
        PutWord(r.data(), 68, size);
        PutWord(r.data(), 70, extra);
        r.resize(size_t(size) + extra);
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
        Kind kind;
        const char* why; // a part of it
    } cases[] = {
        {"as written", [](Bytes&) {}, Kind::kTaken, ""},
        // A length of 0 reads no settings: those that are there are lost, as a length that cuts
        // them short loses them, and without any the printer's own stand in.
        {"a compressed length of 0", [](Bytes& r) { PutWord(r.data(), 266, 0); }, Kind::kUnreadable,
         "its compressed length of 0 cuts its settings short: they end after "},
        {"no settings",
         [](Bytes& r) {
             PutWord(r.data(), 266, 0);
             std::fill(r.begin() + 270, r.end(), BYTE{0});
         },
         Kind::kNoSettings, "its settings are empty (their compressed length is 0)"},
        {"older settings, zlib", [&](Bytes& r) { PutData(r.data(), Zlib(older)); }, Kind::kTaken,
         ""},
        {"older settings, LZW", [&](Bytes& r) { PutData(r.data(), Lzw(older)); }, Kind::kTaken, ""},
        {"another version of the settings", [](Bytes& r) { PutWord(r.data(), 264, 51); },
         Kind::kTaken, ""},
        {"settings that are none", [&](Bytes& r) { PutData(r.data(), none); }, Kind::kUnreadable,
         "cannot be read: they inflate, but into no settings the driver reads"},
        // zlib's head, but neither zlib's data nor the older form.
        {"settings that do not inflate",
         [](Bytes& r) { PutData(r.data(), "\x78\x9c no zlib's data"); }, Kind::kUnreadable,
         "its settings (17 bytes) cannot be read: they do not inflate"},
        {"settings longer than their room", [](Bytes& r) { PutWord(r.data(), 266, 903); },
         Kind::kUnreadable, "its settings would be 903 bytes, more than the 902"},
        {"the public part alone", [&](Bytes& r) { sizes(r, 220, 0); }, Kind::kNoSettings,
         "it is not a record of this driver (version 1025, 220 + 0 bytes; this driver's "
         "are 1025, 220 + 952 and format 4)"},
        {"the minimal header",
         [](Bytes& r) {
             GDevModeRecord::StampMinimalHeader(reinterpret_cast<DEVMODEW*>(r.data()), 1172);
         },
         Kind::kNoSettings, "220 + 952 bytes, format 0;"},
        {"another driver's tag", [](Bytes& r) { r[228] = 'X'; }, Kind::kForeignPart,
         "its driver tag is 'TarnXColorLaser 5600 VQL'"},
        {"a private part after a shorter public part", [&](Bytes& r) { sizes(r, 200, 952); },
         Kind::kForeignPart, "it follows a public part of 200 bytes, not 220"},
        {"a private part of 45 bytes", [&](Bytes& r) { sizes(r, 220, 45); }, Kind::kForeignPart,
         "it is 45 bytes, fewer than this driver's header of 46"},
        {"a private part cut after its data",
         [&](Bytes& r) { sizes(r, 220, WORD(50 + Word(r.data(), 266))); }, Kind::kDamaged,
         "its private part's size is "},
        {"the capacity", [](Bytes& r) { PutWord(r.data(), 268, 900); }, Kind::kDamaged,
         "its settings capacity is 900, not 902"},
        {"copies out of range without a private part",
         [&](Bytes& r) {
             sizes(r, 220, 0);
             reinterpret_cast<DEVMODEW*>(r.data())->dmFields |= DM_COPIES;
             PutWord(r.data(), 86, 0);
         },
         Kind::kDamaged, "its copies is 0, out of its range 1 to 32767"},
        // Each field of the private header, named as itself: the sizes and the format the
        // reader needs, the stamps and the settings' version (read past by a tree) it does not.
        {"the record size", [](Bytes& r) { PutWord(r.data(), 220, 1171); }, Kind::kDamaged,
         "its record size is 1171, not 1172"},
        {"the header size", [](Bytes& r) { PutWord(r.data(), 222, 47); }, Kind::kDamaged,
         "its private header size is 47, not 46"},
        {"the format 5", [](Bytes& r) { PutWord(r.data(), 262, 5); }, Kind::kDamaged,
         "its format is 5, not 4"},
        {"the format 65535", [](Bytes& r) { PutWord(r.data(), 262, 65535); }, Kind::kDamaged,
         "its format is 65535, not 4"},
        {"the version 49", [](Bytes& r) { PutWord(r.data(), 264, 49); }, Kind::kTaken, ""},
        {"the version 65535", [](Bytes& r) { PutWord(r.data(), 264, 65535); }, Kind::kTaken, ""},
        {"the stamps",
         [](Bytes& r) {
             PutWord(r.data(), 256, 0xBEEF);
             PutWord(r.data(), 260, 0x8000);
         },
         Kind::kTaken, ""},
        // The compressed length against the settings that follow it.
        {"a compressed length past the settings' end",
         [](Bytes& r) { PutWord(r.data(), 266, WORD(Word(r.data(), 266) + 5)); }, Kind::kDamaged,
         "but its settings end after "},
        {"a compressed length past the older settings' end",
         [&](Bytes& r) {
             PutData(r.data(), Lzw(older));
             PutWord(r.data(), 266, WORD(Word(r.data(), 266) + 1));
         },
         Kind::kDamaged, "but its settings end after "},
        {"a compressed length that cuts the settings short",
         [](Bytes& r) { PutWord(r.data(), 266, WORD(Word(r.data(), 266) - 5)); }, Kind::kUnreadable,
         "cuts its settings short: they end after "},
        {"a compressed length of 1", [](Bytes& r) { PutWord(r.data(), 266, 1); }, Kind::kUnreadable,
         "its compressed length of 1 cuts its settings short"},
        // The public fields the driver reads, each by what it can hold.
        {"print quality -5",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_PRINTQUALITY;
             dm->dmPrintQuality = -5;
         },
         Kind::kDamaged,
         "its print quality is -5, neither a resolution nor a quality preset (-4 to -1)"},
        {"print quality 0",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_PRINTQUALITY;
             dm->dmPrintQuality = 0;
         },
         Kind::kDamaged, "its print quality is 0, neither a resolution nor a quality preset"},
        {"print quality -4",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_PRINTQUALITY;
             dm->dmPrintQuality = -4;
         },
         Kind::kTaken, ""},
        {"print quality -1",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_PRINTQUALITY;
             dm->dmPrintQuality = -1;
         },
         Kind::kTaken, ""},
        {"a paper width of 0",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_PAPERWIDTH;
             dm->dmPaperWidth = 0;
         },
         Kind::kDamaged, "its paper width is 0, out of its range 1 to 32767"},
        {"a paper length of -1",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_PAPERLENGTH;
             dm->dmPaperLength = -1;
         },
         Kind::kDamaged, "its paper length is -1, out of its range 1 to 32767"},
        {"a default source of 0",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_DEFAULTSOURCE;
             dm->dmDefaultSource = 0;
         },
         Kind::kDamaged, "its default source is 0, out of its range 1 to 32767"},
        {"a colour matching method of 0",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_ICMMETHOD;
             dm->dmICMMethod = 0;
         },
         Kind::kDamaged,
         "its colour matching method is 0, neither 1 to 4 nor an application's own from 256"},
        {"a colour matching intent of 5",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_ICMINTENT;
             dm->dmICMIntent = 5;
         },
         Kind::kDamaged, "its colour matching intent is 5"},
        {"an application's own colour matching intent",
         [](Bytes& r) {
             auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
             dm->dmFields |= DM_ICMINTENT;
             dm->dmICMIntent = 256;
         },
         Kind::kTaken, ""},
    };
    GDevMode source(&owner_, nullptr);
    ASSERT_EQ(source.StoreModel(nullptr), 1);
    Bytes written(1172);
    source.WriteRecord(reinterpret_cast<DEVMODEW*>(written.data()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = written;
        c.change(bytes);
        HeapRecord record(bytes.size());
        std::memcpy(record.data(), bytes.data(), bytes.size());
        const GDevMode::Verdict verdict = GDevMode::Judge(record.get(), owner_.GetDriverName());
        EXPECT_EQ(verdict.kind, c.kind) << verdict.why;
        EXPECT_NE(verdict.why.find(c.why), std::string::npos) << verdict.why;
        EXPECT_EQ(verdict.why.empty(), c.kind == Kind::kTaken) << verdict.why;
    }
}

TEST_F(PrinterRecordTest, OnlyARecordOfThisDriverIsTakenFromThePrinter) {
    struct Case {
        const char* what;
        size_t offset;
        WORD value;
        BOOL taken;
    };
    const Case cases[] = {
        {"as written", 0, 0, 1},
        {"another version of the record", 64, 0x0400, 0},
        {"another public size", 68, 200, 0},
        {"another private size", 70, 900, 0},
        {"another format", 262, 3, 0},
        // Its settings would be this printer's though another driver's printer chose them.
        {"another driver's record", 224, 0x5858, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        GDevMode source(&owner_, nullptr);
        SetValueOf(source.GetModel(), key::kCopies, 3);
        ASSERT_EQ(source.StoreModel(nullptr), 1);
        std::vector<BYTE> stored(1172);
        source.WriteRecord(reinterpret_cast<DEVMODEW*>(stored.data()));
        if (c.offset)
            PutWord(stored.data(), c.offset, c.value);
        AddPrinter(reinterpret_cast<DEVMODEW*>(stored.data()));

        GDevMode record(&owner_, printer_);
        EXPECT_EQ(record.IsLoadedFromPrinter(), c.taken);
        EXPECT_EQ(ValueOr(record.GetModel(), key::kCopies, 0), c.taken ? 3 : 1);
    }
}

// Records handed in whose private part does not lie within their sizes, or claims more data
// than it may hold, give their public fields only; nothing outside them is read (each lies
// on the heap with exactly the bytes its sizes say).
TEST_F(RecordFormatTest, APrivatePartOutsideTheRecordIsNotRead) {
    GDevMode source(&owner_, nullptr);
    SetValueOf(source.GetModel(), 250, 0);
    ASSERT_EQ(source.StoreModel(nullptr), 1);
    std::vector<BYTE> whole(1172);
    auto* dm = reinterpret_cast<DEVMODEW*>(whole.data());
    source.WriteRecord(dm);
    dm->dmFields |= DM_COPIES;
    dm->dmCopies = 5;
    const WORD length = Word(whole.data(), 266);

    struct Case {
        const char* what;
        WORD size;
        WORD driverExtra;
        WORD length;
        bool privatePart;
    };
    const Case cases[] = {
        {"as written", 220, 952, length, true},
        {"a private part of 45 bytes", 220, 45, length, false},
        {"a private part without its data", 220, WORD(49 + length), length, false},
        {"just its data", 220, WORD(50 + length), length, true},
        {"a short public part", 100, 952, length, false},
        {"a longer public part", 300, 952, length, false},
        {"more data than the capacity", 220, 952, 903, false},
        {"a length of 65535", 220, 952, 65535, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeapRecord record(size_t(c.size) + c.driverExtra);
        std::memcpy(record.data(), whole.data(), std::min<size_t>(record.size, whole.size()));
        record.get()->dmSize = c.size;
        record.get()->dmDriverExtra = c.driverExtra;
        if (record.size >= 268)
            PutWord(record.data(), 266, c.length);

        GDevMode target(&owner_, nullptr);
        ASSERT_EQ(target.LoadFromRecord(record.get()), 1);
        EXPECT_EQ(ValueOr(target.GetModel(), 250, -1), c.privatePart ? 0 : 4);
        if (c.size >= 220) {
            EXPECT_EQ(ValueOr(target.GetModel(), key::kCopies, 0), 5);
        }
    }
}

// A model inflates to at most 4,096 bytes: more is refused, and the record falls back to its
// public fields.
TEST_F(RecordFormatTest, InflationStopsAtTheModelsSize) {
    GDevMode target(&owner_, nullptr);
    std::vector<BYTE> bytes(1172);
    target.WriteRecord(reinterpret_cast<DEVMODEW*>(bytes.data()));
    for (size_t size : {size_t(4097), size_t(15000)}) {
        PutData(bytes.data(), Zlib(std::string(size, 'A')));
        EXPECT_EQ(target.MatchesPrivatePart(reinterpret_cast<DEVMODEW*>(bytes.data())), 1);
        EXPECT_EQ(target.UncompressModel(reinterpret_cast<DEVMODEW*>(bytes.data()), 0), nullptr);
        ASSERT_EQ(target.LoadFromRecord(reinterpret_cast<DEVMODEW*>(bytes.data())), 1);
        EXPECT_EQ(ValueOr(target.GetModel(), 250, -1), 4);
    }
}

} // namespace
