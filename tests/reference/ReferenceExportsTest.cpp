// The exported calls on a printer of the reference driver, installed as the host program's
// `printer add` installs it: the driver server restores the driver data file into the
// per-printer object, which answers from the printer's model.
#include "tests/reference/UIDriverFixture.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"
#include "winnt40/nt40qddi.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace uidrivertest;

class ReferenceExportsTest : public ReferenceDriverTest {
protected:
    void SetUp() override {
        ReferenceDriverTest::SetUp();
        ASSERT_NE(GDriverServer::Create(), nullptr);
    }
    std::u16string office_ = u"Office";
};

TEST_F(ReferenceExportsTest, TheCallsAnswerFromThePrintersModel) {
    for (const ReferenceDriver& reference : kReferenceDrivers) {
        SCOPED_TRACE(reference.driverName);
        std::u16string name = u"Colour " + Widened(reference.dataFile);
        HANDLE printer = AddReferencePrinter(name.c_str(), reference);
        ASSERT_NE(printer, nullptr);

        // The resolutions of the printer's configuration.
        LONG resolutions[8] = {};
        EXPECT_EQ(DrvDeviceCapabilities(printer, name.data(), 13, resolutions, nullptr), 3u);
        EXPECT_EQ(resolutions[0], 600);
        EXPECT_EQ(resolutions[2], 1200);
        EXPECT_EQ(DrvDeviceCapabilities(printer, name.data(), 32, nullptr, nullptr), 1u);
        WORD bins[8] = {};
        EXPECT_EQ(DrvDeviceCapabilities(printer, name.data(), 6, bins, nullptr), 3u)
            << "the installed trays and the automatic source";

        // The record: its size, and the record itself with this driver's tag.
        EXPECT_EQ(DrvDocumentProperties(nullptr, printer, name.data(), nullptr, nullptr, 0), 1172);
        std::vector<BYTE> record = RecordBuffer();
        EXPECT_EQ(DrvDocumentProperties(nullptr, printer, name.data(), AsRecord(record), nullptr,
                                        GUIDriver::kCopy),
                  IDOK);
        EXPECT_EQ(std::u16string(AsRecord(record)->dmDeviceName), name);
        EXPECT_EQ(AsRecord(record)->dmDriverExtra, 952);
        EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(record.data() + 224),
                               reference.driverName, 32),
                  0);
        EXPECT_EQ(AsRecord(record)->dmPrintQuality, 600);

        // The conversion opens the printer by its name.
        std::vector<BYTE> converted = RecordBuffer();
        LONG size = LONG(converted.size());
        EXPECT_EQ(DrvConvertDevMode(name.data(), AsRecord(record), AsRecord(converted), &size, 2),
                  TRUE);
        EXPECT_EQ(std::memcmp(converted.data(), record.data(), 220), 0);
        ClosePrinter(printer);
    }
}

// A conversion that fails without an error of its own leaves the caller's last error, even
// though finding the printer's object talks to the spooler on the way.
TEST_F(ReferenceExportsTest, AnUnknownConversionModeLeavesTheCallersLastError) {
    std::vector<BYTE> record = RecordBuffer();
    LONG size = LONG(record.size());
    for (DWORD mode : {0u, 3u, 8u}) {
        SCOPED_TRACE(mode);
        SetLastError(1234);
        EXPECT_EQ(DrvConvertDevMode(office_.data(), nullptr, AsRecord(record), &size, mode), FALSE);
        EXPECT_EQ(GetLastError(), 1234u);
    }
    // An error of its own is still told.
    size = 100;
    SetLastError(1234);
    EXPECT_EQ(DrvConvertDevMode(office_.data(), nullptr, AsRecord(record), &size, 4), FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 1172);
}

// A stream of calls for one printer is served by the parked object.
TEST_F(ReferenceExportsTest, ConsecutiveCallsAnswerAlike) {
    WORD papers[32] = {};
    const DWORD first = DrvDeviceCapabilities(admin_, office_.data(), 2, papers, nullptr);
    ASSERT_GT(first, 1u);
    EXPECT_EQ(papers[first - 1], 256);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DrvDeviceCapabilities(admin_, office_.data(), 2, nullptr, nullptr), first);
    // A call through a handle that may only use the printer answers the same.
    EXPECT_EQ(DrvDeviceCapabilities(user_, office_.data(), 2, nullptr, nullptr), first);
}

// The printer as a user adds it: the host program installs the reference driver into the
// machine's store, and a process on that store asks the exported calls.
TEST(ReferenceExportsHost, APrinterTheHostProgramAddedAnswersTheExportedCalls) {
    TempDir dir;
    const std::string store = dir.file("machine.db");
    const std::string command = testBinaryDir() + "/tarnhost --store '" + store +
                                "' printer add Colour --driver '" + kVqlDriver.driverName +
                                "' --port LPT1: 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    machine::reset();
    ASSERT_TRUE(machine::useStore(store));
    machine::setMessageBoxEcho(false);
    ASSERT_NE(GUIOSFactory::Create(), nullptr);
    ASSERT_NE(GDriverServer::Create(), nullptr);
    std::u16string name = u"Colour";
    HANDLE printer = OpenPrinterWith(name.c_str(), PRINTER_ACCESS_USE);
    ASSERT_NE(printer, nullptr);

    LONG resolutions[8] = {};
    EXPECT_EQ(DrvDeviceCapabilities(printer, name.data(), 13, resolutions, nullptr), 3u);
    EXPECT_EQ(resolutions[0], 600);
    EXPECT_EQ(DrvDeviceCapabilities(printer, name.data(), 8, nullptr, nullptr), 220u);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer, name.data(), nullptr, nullptr, 0), 1172);
    std::vector<BYTE> record = RecordBuffer();
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer, name.data(), AsRecord(record), nullptr,
                                    GUIDriver::kCopy),
              IDOK);
    EXPECT_EQ(std::u16string(AsRecord(record)->dmDeviceName), name);
    EXPECT_EQ(AsRecord(record)->dmDriverExtra, 952);

    ClosePrinter(printer);
    delete GDriverServer::Instance();
    delete GOSFactory::Instance();
    machine::reset();
}

} // namespace
