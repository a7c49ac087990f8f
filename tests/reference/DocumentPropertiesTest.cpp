// The document properties without a user interface and the record conversion, on the reference
// printer: the record sizes they answer, the records they write, and the conversion modes with
// their failures.
#include "tests/reference/UIDriverFixture.h"

#include "model/ModelKeys.h"
#include "winnt40/GRecordView.h"

#include <cstring>

namespace {

using namespace uidrivertest;

// Fixture whose helpers call the document properties entry for the printer "Office" through the
// administrator handle, with no window.
class DocumentPropertiesTest : public ReferenceDriverTest {
protected:
    // Forwards the output record, input record and mode bits unchanged. The LONG it returns is
    // either a record size or IDOK, depending on the mode the test passes.
    LONG Properties(GUIDriver& driver, DEVMODEW* output, DEVMODEW* input, DWORD mode) {
        return driver.DocumentPropertiesEntry(nullptr, admin_, kOffice.data(), output, input, mode);
    }

    // A whole record of this driver for the printer, with the copies given.
    std::vector<BYTE> DriverRecord(GUIDriver& driver, SHORT copies) {
        // First asks for the defaults with kCopy and no input. Then it passes a separate copy of
        // that record, with dmCopies changed, as the input of kCopy | kModify. The returned record
        // therefore holds the given copies merged into this driver's full layout.
        std::vector<BYTE> record = RecordBuffer();
        EXPECT_EQ(Properties(driver, AsRecord(record), nullptr, GUIDriver::kCopy), IDOK);
        std::vector<BYTE> changed = record;
        AsRecord(changed)->dmCopies = copies;
        EXPECT_EQ(Properties(driver, AsRecord(record), AsRecord(changed),
                             GUIDriver::kCopy | GUIDriver::kModify),
                  IDOK);
        return record;
    }

    // The printer name given to every call; each written record is expected to carry it back in
    // dmDeviceName.
    std::u16string kOffice = u"Office";
};

// Mode 0 returns the size even when an output buffer is given, and a null output with kCopy does
// the same. The 1172 bytes are the 220 public bytes plus the 952 private ones, as the dmSize and
// dmDriverExtra checks elsewhere show.
TEST_F(DocumentPropertiesTest, ModeZeroAndANullOutputAskForTheRecordSize) {
    GUIDriver& driver = MakeDriver(admin_);
    std::vector<BYTE> out = RecordBuffer();
    EXPECT_EQ(Properties(driver, AsRecord(out), nullptr, 0), 1172);
    EXPECT_EQ(Properties(driver, nullptr, nullptr, GUIDriver::kCopy), 1172);
    EXPECT_EQ(driver.DocumentProperties(nullptr, admin_, kOffice.data(), nullptr, nullptr,
                                        GUIDriver::kCopy),
              1172)
        << "the no-user-interface road answers the same";
    EXPECT_EQ(driver.AdvancedDocumentProperties(nullptr, admin_, kOffice.data(), nullptr, nullptr),
              1172);

    // An application whose flags ask for the public part only, where that is allowed.
    driver.TakeApplicationFlags(0x40100);
    // After those flags are taken, only the 220-byte public part is announced.
    EXPECT_EQ(Properties(driver, nullptr, nullptr, 0), 220);
    const DWORD no = 0;
    // Writing 0 to that user value and taking the same flags again brings the answer back to the
    // full 1172.
    SetRegistryValue(HKEY_CURRENT_USER, u"SOFTWARE\\Marrowind\\Tarn FA Drivers",
                     u"EnableDevmodeAppflag", REG_DWORD, &no, sizeof no);
    driver.TakeApplicationFlags(0x40100);
    EXPECT_EQ(Properties(driver, nullptr, nullptr, 0), 1172);
}

// kCopy alone writes the driver's defaults: copies 1, the printer's name and the full private
// part, even though the input holds 3 copies.
TEST_F(DocumentPropertiesTest, CopyWithoutModifyWritesTheDefaultsWhateverTheInput) {
    GUIDriver& driver = MakeDriver(admin_);
    std::vector<BYTE> input = DriverRecord(driver, 3);
    ASSERT_EQ(AsRecord(input)->dmCopies, 3);

    std::vector<BYTE> out = RecordBuffer();
    EXPECT_EQ(Properties(driver, AsRecord(out), AsRecord(input), GUIDriver::kCopy), IDOK);
    EXPECT_EQ(AsRecord(out)->dmCopies, 1);
    EXPECT_EQ(std::u16string(AsRecord(out)->dmDeviceName), u"Office");
    EXPECT_EQ(AsRecord(out)->dmDriverExtra, 952);

    // Adding kModify merges the input, so the 3 copies reach the output.
    EXPECT_EQ(
        Properties(driver, AsRecord(out), AsRecord(input), GUIDriver::kCopy | GUIDriver::kModify),
        IDOK);
    EXPECT_EQ(AsRecord(out)->dmCopies, 3);
    // Modify alone loads the record and writes nothing.
    std::vector<BYTE> untouched = RecordBuffer();
    EXPECT_EQ(Properties(driver, AsRecord(untouched), AsRecord(input), GUIDriver::kModify), IDOK);
    // A dmSize still 0 shows that the output buffer was not touched.
    EXPECT_EQ(AsRecord(untouched)->dmSize, 0);
}

// Flags 0x100 alone make the driver write public-only records.
TEST_F(DocumentPropertiesTest, PublicOnlyRecordsEndAfterThePublicPart) {
    GUIDriver& driver = MakeDriver(admin_);
    driver.TakeApplicationFlags(0x100);
    // The buffer is 200 bytes longer than the public part and filled with 0xA5. A single write
    // past sizeof(DEVMODEW) would change the first guard byte.
    std::vector<BYTE> out(sizeof(DEVMODEW) + 200, 0xA5);
    EXPECT_EQ(Properties(driver, AsRecord(out), nullptr, GUIDriver::kCopy), IDOK);
    EXPECT_EQ(AsRecord(out)->dmSize, 220);
    EXPECT_EQ(AsRecord(out)->dmDriverExtra, 0);
    EXPECT_EQ(out[sizeof(DEVMODEW)], 0xA5) << "nothing after the public part";

    // The minimal private head does not reach past the 220 bytes the caller was told of.
    EXPECT_EQ(Properties(driver, AsRecord(out), nullptr, GUIDriver::kMinimalMode), IDOK);
    EXPECT_EQ(AsRecord(out)->dmDriverExtra, 0);
    EXPECT_EQ(out[sizeof(DEVMODEW)], 0xA5);
}

// Traces the minimal mode over a full 1172-byte buffer filled with 0xA5. The header keeps the full
// sizes (220 and 952) and the input's 2 copies. Only a short private head is written: "QTQT" at
// offset 220, then bytes 152 and 0, then zeros through offset 371.
TEST_F(DocumentPropertiesTest, Mode100AWritesTheMinimalPrivateHead) {
    GUIDriver& driver = MakeDriver(admin_);
    std::vector<BYTE> input = DriverRecord(driver, 2);
    std::vector<BYTE> out(1172, 0xA5);
    EXPECT_EQ(Properties(driver, AsRecord(out), AsRecord(input), GUIDriver::kMinimalMode), IDOK);
    const DEVMODEW& dm = *AsRecord(out);
    EXPECT_EQ(dm.dmSize, 220);
    EXPECT_EQ(dm.dmDriverExtra, 952);
    EXPECT_EQ(dm.dmCopies, 2) << "the input was loaded and written";
    // Offset 220 is the first byte after the public part, which equals dmSize.
    EXPECT_EQ(std::memcmp(out.data() + 220, "QTQT", 4), 0);
    EXPECT_EQ(out[224], 152);
    EXPECT_EQ(out[225], 0);
    // ASSERT stops at the first nonzero byte, and streaming i names its offset.
    for (size_t i = 226; i < 372; ++i)
        ASSERT_EQ(out[i], 0) << i;

    // Such a record carries no model: read back, only its public fields count.
    GUIDriver& reader = MakeDriver(admin_);
    EXPECT_EQ(reader.LoadSettings(AsRecord(out)), 1);
    EXPECT_EQ(ValueOr(reader.GetRecordObject()->GetModel(), keys::kCopies, 0), 2);
}

// One row of ConvertDevMode's table. mode is passed through as is, size is the starting *size,
// sizeAfter is what *size must hold afterwards, and lastError is checked only when result is 0.
// For example, DriverDefault starts at 1200 and ends at 1172, while ShortBuffer starts at 100,
// fails with ERROR_INSUFFICIENT_BUFFER and still reports 1172.
struct ConversionCase {
    const char* name;
    DWORD mode;
    // The input: none, this driver's record (with 3 copies), the same with another driver's
    // tag, or a record of the public part only.
    enum Input { kNone, kOwn, kOtherTag, kPublicOnly } input;
    bool outputIsOwnRecord;
    LONG size;
    const char16_t* printer;
    BOOL result;
    DWORD lastError;
    LONG sizeAfter;
    SHORT copiesWritten; // -1: no record written
};

class ConvertDevModeTest : public DocumentPropertiesTest,
                           public ::testing::WithParamInterface<ConversionCase> {};

// The caller's last error, which a failure that names none of its own leaves as it was.
constexpr DWORD kUntouched = 0x12345678;

// The driver under test has no handle of its own and works from the printer name. A second driver
// with the administrator handle builds the input records.
TEST_P(ConvertDevModeTest, AnswersAsItsModeSays) {
    const ConversionCase& c = GetParam();
    GUIDriver& driver = MakeDriver(nullptr);
    GUIDriver& maker = MakeDriver(admin_);
    std::vector<BYTE> own = DriverRecord(maker, 3);
    // The tag overwrite below writes 21 bytes from offset 224, so the record must be longer than
    // 245 bytes.
    ASSERT_GT(own.size(), 224u + 21u) << "a record with its private part";
    std::vector<BYTE> otherTag = own;
    // Only the tag bytes differ; dmDriverExtra still claims the private part.
    std::memcpy(otherTag.data() + 224, "Someone Else's Driver", 21);
    std::vector<BYTE> publicOnly = own;
    // The private bytes are still present, but dmDriverExtra 0 marks the record as public only.
    AsRecord(publicOnly)->dmDriverExtra = 0;
    DEVMODEW* input = c.input == ConversionCase::kOwn          ? AsRecord(own)
                      : c.input == ConversionCase::kOtherTag   ? AsRecord(otherTag)
                      : c.input == ConversionCase::kPublicOnly ? AsRecord(publicOnly)
                                                               : nullptr;
    // Without an own-record output, the output is 1172 zero bytes. With one, it is this driver's
    // record holding 1 copy, so written copies show as a change from 1.
    std::vector<BYTE> out(1172);
    if (c.outputIsOwnRecord)
        out = DriverRecord(maker, 1);
    // Kept to prove, for rows with copiesWritten -1, that not one byte changed.
    std::vector<BYTE> before = out;
    LONG size = c.size;
    std::u16string printer = c.printer;
    // Rows whose failure sets no error of its own, such as UnknownMode, expect this sentinel back.
    SetLastError(kUntouched);
    EXPECT_EQ(driver.ConvertDevMode(printer.data(), input, AsRecord(out), &size, c.mode), c.result);
    if (!c.result) {
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    EXPECT_EQ(size, c.sizeAfter);
    if (c.copiesWritten < 0) {
        EXPECT_EQ(out, before) << "nothing written";
    } else {
        EXPECT_EQ(AsRecord(out)->dmCopies, c.copiesWritten);
        EXPECT_EQ(AsRecord(out)->dmDriverExtra, 952);
        EXPECT_EQ(std::u16string(AsRecord(out)->dmDeviceName), u"Office");
    }
    // The printer handle the call opened must not outlive the call.
    EXPECT_EQ(driver.GetPrinterHandle(), nullptr) << "the handle it opened is closed";
}

// CDM_CONVERT asks for two records of this driver's layout; one with another driver's tag has
// it, and gives only its public fields.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConvertDevModeTest,
    ::testing::Values(ConversionCase{"ConvertOwnRecords", 1, ConversionCase::kOwn, true, 1172,
                                     u"Office", 1, kUntouched, 1172, 3},
                      ConversionCase{"ConvertIntoAnEmptyBuffer", 1, ConversionCase::kOwn, false,
                                     1172, u"Office", 0, ERROR_INVALID_PARAMETER, 1172, -1},
                      ConversionCase{"ConvertWithoutInput", 1, ConversionCase::kNone, true, 1172,
                                     u"Office", 0, ERROR_INVALID_PARAMETER, 1172, -1},
                      ConversionCase{"ConvertAnotherDriversTag", 1, ConversionCase::kOtherTag, true,
                                     1172, u"Office", 1, kUntouched, 1172, 3},
                      ConversionCase{"ConvertAForeignRecord", 1, ConversionCase::kPublicOnly, true,
                                     1172, u"Office", 0, ERROR_INVALID_PARAMETER, 1172, -1},
                      ConversionCase{"Convert351", 2, ConversionCase::kOwn, false, 1172, u"Office",
                                     1, kUntouched, 1172, 3},
                      ConversionCase{"Convert351WithoutInput", 2, ConversionCase::kNone, false,
                                     1172, u"Office", 1, kUntouched, 1172, 1},
                      ConversionCase{"DriverDefault", 4, ConversionCase::kOwn, false, 1200,
                                     u"Office", 1, kUntouched, 1172, 1},
                      ConversionCase{"ShortBuffer", 4, ConversionCase::kNone, false, 100, u"Office",
                                     0, ERROR_INSUFFICIENT_BUFFER, 1172, -1},
                      ConversionCase{"UnknownMode", 8, ConversionCase::kOwn, false, 1172, u"Office",
                                     0, kUntouched, 1172, -1},
                      ConversionCase{"UnknownPrinter", 4, ConversionCase::kNone, false, 1172,
                                     u"Nowhere", 0, DWORD(ERROR_INVALID_PRINTER_NAME), 1172, -1}),
    [](const auto& test) { return std::string(test.param.name); });

// A record with 4 copies is loaded and stored as the printer's default. A driver without a handle,
// converting in kDriverDefault mode with no input, must then give 4 copies both in the record it
// writes and in its loaded model.
TEST_F(DocumentPropertiesTest, TheDriverDefaultIsThePrintersStoredRecord) {
    GUIDriver& maker = MakeDriver(admin_);
    std::vector<BYTE> stored = DriverRecord(maker, 4);
    ASSERT_EQ(maker.LoadSettings(AsRecord(stored)), 1);
    ASSERT_EQ(maker.WritePrinterDefaultRecord(), 1);

    GUIDriver& driver = MakeDriver(nullptr);
    std::vector<BYTE> out = RecordBuffer();
    LONG size = 1172;
    std::u16string printer = u"Office";
    ASSERT_EQ(driver.ConvertDevMode(printer.data(), nullptr, AsRecord(out), &size,
                                    GUIDriver::kDriverDefault),
              1);
    EXPECT_EQ(AsRecord(out)->dmCopies, 4);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), 4)
        << "the stored record's model, not the defaults";
}

} // namespace
