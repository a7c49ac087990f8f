/*
 * Tests the print spooler layer, running every test twice, on an in-memory store and on a store in
 * a file under a temporary directory. SetUp registers a driver and adds the printer "Office" with
 * a DEVMODE carrying 40 extra driver bytes, keeping admin_, the handle AddPrinterW returns; the
 * other handles come from OpenPrinterW and are refused writes here. The tests follow the
 * size-first protocol of the Get functions, replacing a printer record, printer data and its
 * registry view, name limits taken from registry keys, forms with their positions and flags, and
 * the removal of a driver's forms with its last printer.
 */
#include "platform/store/Spooler.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test runs on a store in memory and on a store in a temporary file.
class SpoolerTest : public ::testing::TestWithParam<bool> {
protected:
    // A true parameter moves the machine to a file store in a fresh temporary directory; false
    // keeps the in-memory store just reset.
    void SetUp() override {
        machine::reset();
        if (GetParam()) {
            dir_ = std::make_unique<TempDir>();
            std::string error;
            ASSERT_TRUE(machine::useStore(dir_->file("machine.db"), &error)) << error;
        }
        // Fields in order: version 3, name, no environment, driver path, data file, config file.
        DRIVER_INFO_2W driver{3,
                              name(u"Tarn Colour"),
                              nullptr,
                              name(u"\\drivers\\TARNDRV.DLL"),
                              name(u"\\drivers\\TARNMODEL.DAT"),
                              name(u"\\drivers\\TARNUI.DLL")};
        // The driver must exist first, or AddPrinterW fails with ERROR_UNKNOWN_PRINTER_DRIVER as a
        // later test shows.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
        // The public DEVMODEW followed by 40 private driver bytes, which dmDriverExtra counts.
        devMode_.resize(sizeof(DEVMODEW) + 40);
        auto* dm = reinterpret_cast<DEVMODEW*>(devMode_.data());
        // 14 bytes copies "Office" and its terminator: 7 units times 2.
        std::memcpy(dm->dmDeviceName, u"Office", 14);
        dm->dmSize = sizeof(DEVMODEW);
        dm->dmDriverExtra = 40;
        // 9 matches A4 by the rule that form position p is paper id p + 1, with A4 at position 8.
        dm->dmPaperSize = 9;
        // Marks the last extra byte, so a copy that loses the driver bytes fails the memcmp on the
        // whole buffer.
        devMode_.back() = 0x5A;
        PRINTER_INFO_2W info{};
        info.pPrinterName = name(u"Office");
        info.pPortName = name(u"LPT1:");
        info.pDriverName = name(u"Tarn Colour");
        info.pDevMode = dm;
        // admin_ is the handle returned by AddPrinterW; tests use it wherever writes must succeed.
        admin_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(admin_, nullptr);
    }
    void TearDown() override {
        ClosePrinter(admin_);
        machine::reset();
    }

    // names_ is a deque, so earlier strings stay where they are as more are added and every
    // pointer given to the API lives as long as the fixture.
    LPWSTR name(const char16_t* text) {
        names_.emplace_back(text);
        return names_.back().data();
    }

    // Opened by lowercase name, which finds "Office" ignoring case; on failure the EXPECT reports
    // it and nullptr is returned.
    HANDLE openReader() {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(name(u"office"), &h, nullptr));
        return h;
    }

    // The two-call protocol: size query, then the data.
    template <class Get>
    std::vector<uint8_t> twoCalls(Get get) {
        DWORD needed = 0;
        EXPECT_FALSE(get(nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<uint8_t> buffer(needed);
        DWORD again = 0;
        EXPECT_TRUE(get(buffer.data(), needed, &again));
        EXPECT_EQ(again, needed);
        return buffer;
    }

    std::unique_ptr<TempDir> dir_;
    std::deque<std::u16string> names_; // stays where it is as names are added
    std::vector<uint8_t> devMode_;
    HANDLE admin_ = nullptr;
};

// Checks that level 2 comes back whole through the two-call protocol and that other levels are
// refused.
TEST_P(SpoolerTest, GetPrinterAnswersSizeFirstThenTheRecord) {
    HANDLE reader = openReader();
    std::vector<uint8_t> buffer = twoCalls(
        [&](LPBYTE b, DWORD n, LPDWORD needed) { return GetPrinterW(reader, 2, b, n, needed); });
    // The record sits at the start of the buffer, with its strings and DEVMODE placed after it in
    // the same buffer.
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    EXPECT_EQ(info->pServerName, nullptr);
    EXPECT_EQ(std::u16string(info->pPrinterName), u"Office");
    EXPECT_EQ(std::u16string(info->pPortName), u"LPT1:");
    EXPECT_EQ(std::u16string(info->pDriverName), u"Tarn Colour");
    ASSERT_NE(info->pDevMode, nullptr);
    // Compares all sizeof(DEVMODEW) + 40 bytes, so the extra driver bytes and their end marker
    // must survive.
    EXPECT_EQ(std::memcmp(info->pDevMode, devMode_.data(), devMode_.size()), 0);
    EXPECT_NE(info->pSecurityDescriptor, nullptr);
    // A printer added with no server name is local.
    EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_LOCAL);
    // Every pointer lies inside the caller's buffer.
    auto inside = [&](const void* p) {
        auto* b = static_cast<const uint8_t*>(p);
        return b >= buffer.data() && b < buffer.data() + buffer.size();
    };
    EXPECT_TRUE(inside(info->pPrinterName) && inside(info->pDevMode) && inside(info->pParameters));
    DWORD needed = 0;
    // Level 1 is not served by GetPrinterW here and fails with ERROR_INVALID_LEVEL.
    EXPECT_FALSE(GetPrinterW(reader, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    ClosePrinter(reader);
}

// Replaces the printer's DEVMODE through level 2 and checks that only an all-access handle may do
// so.
TEST_P(SpoolerTest, SetPrinterReplacesTheDefaultRecordAndNeedsAllAccess) {
    std::vector<uint8_t> buffer = twoCalls(
        [&](LPBYTE b, DWORD n, LPDWORD needed) { return GetPrinterW(admin_, 2, b, n, needed); });
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // Zero-filled, so dmDriverExtra is 0: the new DEVMODE has no extra driver bytes.
    std::vector<uint8_t> replacement(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(replacement.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmPaperSize = 1;
    info->pDevMode = dm;
    info->pSecurityDescriptor = nullptr; // left as it is

    HANDLE reader = openReader();
    // The read handle is refused; the same record through admin_ is taken.
    EXPECT_FALSE(SetPrinterW(reader, 2, buffer.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetPrinterW(admin_, 2, buffer.data(), 0));

    std::vector<uint8_t> after = twoCalls(
        [&](LPBYTE b, DWORD n, LPDWORD needed) { return GetPrinterW(reader, 2, b, n, needed); });
    auto* read = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
    EXPECT_EQ(read->pDevMode->dmPaperSize, 1);
    // The record shrinks by exactly the 40 extra bytes dropped; every other part keeps its size.
    EXPECT_EQ(after.size(), buffer.size() - 40); // the old driver extra is gone
    // The null passed in kept the existing descriptor rather than removing it.
    EXPECT_NE(read->pSecurityDescriptor, nullptr);
    ClosePrinter(reader);
}

// Stores string, DWORD and binary printer data, then reads them through a read handle with the
// size protocol.
TEST_P(SpoolerTest, PrinterDataWithItsSizeProtocolAndAccess) {
    std::u16string text = u"TarnNRA"; // stored without its terminator
    DWORD dword = 6400;
    const BYTE blob[] = {1, 2, 3};
    // 14 bytes is 7 units with no terminator.
    EXPECT_EQ(SetPrinterDataW(admin_, name(u"RegistryAgentName"), REG_SZ,
                              reinterpret_cast<LPBYTE>(text.data()), 14),
              ERROR_SUCCESS);
    EXPECT_EQ(SetPrinterDataW(admin_, name(u"TarnrdbUpdateRequest"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&dword), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(SetPrinterDataW(admin_, name(u"PHD1-DEVICE-MEMORY"), REG_BINARY,
                              const_cast<LPBYTE>(blob), 3),
              ERROR_SUCCESS);

    HANDLE reader = openReader();
    // A read handle cannot set printer data.
    EXPECT_EQ(SetPrinterDataW(reader, name(u"RegWriteTestStr"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&dword), 4),
              ERROR_ACCESS_DENIED);
    // A null buffer of size 0 fails with ERROR_MORE_DATA but reports the type and the 14 bytes
    // needed; the name matches ignoring case.
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(reader, name(u"registryagentname"), &type, nullptr, 0, &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(needed, 14u);
    // needed / 2 + 3 = 10 zeroed units: only 7 are read, so the zeros after them end the string.
    std::vector<char16_t> read(needed / 2 + 3, u'\0'); // the caller's own room for a zero
    EXPECT_EQ(GetPrinterDataW(reader, name(u"RegistryAgentName"), &type,
                              reinterpret_cast<LPBYTE>(read.data()), needed, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(read.data()), u"TarnNRA");
    DWORD value = 0;
    EXPECT_EQ(GetPrinterDataW(reader, name(u"TarnrdbUpdateRequest"), &type,
                              reinterpret_cast<LPBYTE>(&value), 4, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 6400u);
    BYTE small[2];
    // 2 bytes against a 3-byte blob: ERROR_MORE_DATA with needed set to 3.
    EXPECT_EQ(GetPrinterDataW(reader, name(u"PHD1-DEVICE-MEMORY"), &type, small, 2, &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(needed, 3u);
    EXPECT_EQ(GetPrinterDataW(reader, name(u"Missing"), &type, small, 2, &needed),
              ERROR_FILE_NOT_FOUND);
    ClosePrinter(reader);
}

// Printer data is stored as values under the printer's PrinterDriverData key, so registry and
// spooler calls see the same values.
TEST_P(SpoolerTest, PrinterDataIsAlsoTheRegistrysView) {
    DWORD dword = 1;
    EXPECT_EQ(SetPrinterDataW(admin_, name(u"TarnrdbUpdateRequest"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&dword), 4),
              ERROR_SUCCESS);
    HKEY data;
    // The printer's key is given as "OFFICE"; registry names match ignoring case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"System\\CurrentControlSet\\Control\\Print\\Printers\\OFFICE\\"
                            u"PrinterDriverData",
                            0, KEY_ALL_ACCESS, &data),
              ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(data, u"TarnrdbUpdateRequest", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // The registry agent answers through the registry; the driver reads printer data.
    const char16_t model[] = u"QCL 2200";
    // sizeof model counts the terminator, so the value is stored terminated.
    ASSERT_EQ(RegSetValueExW(data, u"MODEL_NAME", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                             sizeof model),
              ERROR_SUCCESS);
    char16_t read[16];
    DWORD type = 0, needed = 0;
    // Written through the registry, read back as printer data.
    EXPECT_EQ(GetPrinterDataW(admin_, name(u"MODEL_NAME"), &type, reinterpret_cast<LPBYTE>(read),
                              sizeof read, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(read), u"QCL 2200");
    RegCloseKey(data);
}

// Covers the driver record, failed opens and adds, printer name limits, printers on a server and
// handles after deletion.
TEST_P(SpoolerTest, DriverDataFileAndPrinterNames) {
    HANDLE reader = openReader();
    // Level 2 driver record for the reader's printer, with no environment given.
    std::vector<uint8_t> buffer = twoCalls([&](LPBYTE b, DWORD n, LPDWORD needed) {
        return GetPrinterDriverW(reader, nullptr, 2, b, n, needed);
    });
    auto* driver = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    EXPECT_EQ(driver->cVersion, 3u);
    EXPECT_EQ(std::u16string(driver->pName), u"Tarn Colour");
    EXPECT_EQ(std::u16string(driver->pDataFile), u"\\drivers\\TARNMODEL.DAT");
    EXPECT_EQ(std::u16string(driver->pConfigFile), u"\\drivers\\TARNUI.DLL");
    ClosePrinter(reader);

    // Preset to non-null so the test can see a failed open clear it.
    HANDLE none = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenPrinterW(name(u"Nowhere"), &none, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(none, nullptr);
    PRINTER_INFO_2W info{};
    info.pPrinterName = name(u"OFFICE");
    info.pPortName = name(u"LPT2:");
    info.pDriverName = name(u"Tarn Colour");
    // "OFFICE" is the existing "Office" ignoring case.
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
    info.pDriverName = name(u"No Such Driver");
    info.pPrinterName = name(u"Other");
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    // A printer is a key of the registry: its name, server included, follows the key limit.
    info.pDriverName = name(u"Tarn Colour");
    // A printer's name is a registry key, so 255 units is the limit.
    std::u16string longest(255, u'p'), tooLong(256, u'p');
    info.pPrinterName = tooLong.data();
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    info.pPrinterName = longest.data();
    // With a server the full name is "\\S\" plus 255 units, 259 in all, over the limit.
    EXPECT_EQ(AddPrinterW(name(u"\\\\S"), 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // Without a server the same 255-unit name fits.
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(added, nullptr);
    // A 16384-unit value name exceeds the 16383 limit; one unit shorter is accepted.
    std::u16string valueName(16384, u'n');
    DWORD one = 1;
    EXPECT_EQ(
        SetPrinterDataW(added, valueName.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
        static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    valueName.pop_back();
    EXPECT_EQ(
        SetPrinterDataW(added, valueName.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
        static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(DeletePrinter(added));
    ClosePrinter(added);
    info.pDriverName = name(u"No Such Driver");
    info.pPrinterName = name(u"Other");

    // A printer on a server carries the server's name.
    info.pDriverName = name(u"Tarn Colour");
    // Adds "Other" on a server; the handle is closed and reopened by its full name below.
    HANDLE remote = AddPrinterW(name(u"\\\\PRINTSRV"), 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(remote, nullptr);
    ClosePrinter(remote);
    // Server and printer name given in lowercase; both match ignoring case.
    ASSERT_TRUE(OpenPrinterW(name(u"\\\\printsrv\\other"), &remote, nullptr));
    buffer = twoCalls(
        [&](LPBYTE b, DWORD n, LPDWORD needed) { return GetPrinterW(remote, 2, b, n, needed); });
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // Both names come back in the case they were added with; the printer name includes the server.
    EXPECT_EQ(std::u16string(p->pServerName), u"\\\\PRINTSRV");
    EXPECT_EQ(std::u16string(p->pPrinterName), u"\\\\PRINTSRV\\Other");
    EXPECT_FALSE(DeletePrinter(remote)); // a reader cannot delete
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(remote);
    // After deletion admin_ is no longer a valid handle.
    EXPECT_TRUE(DeletePrinter(admin_));
    EXPECT_FALSE(GetPrinterW(admin_, 2, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A value never handed out as a handle is refused.
    EXPECT_FALSE(ClosePrinter(reinterpret_cast<HANDLE>(12345)));
}

// Lists the forms through the two-call protocol of EnumFormsW, returning names in position order
// and, when asked, their flags in the same order.
std::vector<std::u16string> formNames(HANDLE printer, std::vector<DWORD>* flags = nullptr) {
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumFormsW(printer, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<uint8_t> buffer(needed);
    // returned holds the number of FORM_INFO_1W records at the front of the buffer.
    EXPECT_TRUE(EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned));
    std::vector<std::u16string> names;
    auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        names.push_back(forms[i].pName);
        if (flags)
            flags->push_back(forms[i].Flags);
    }
    return names;
}

// Checks the built-in forms and where added and deleted forms appear.
TEST_P(SpoolerTest, FormPositionsFollowAddingAndDeleting) {
    std::vector<DWORD> flags;
    std::vector<std::u16string> names = formNames(admin_, &flags);
    // A new machine has 68 built-in forms.
    ASSERT_EQ(names.size(), 68u);
    // Position p is paper id p + 1.
    EXPECT_EQ(names[0], u"Letter");
    EXPECT_EQ(names[8], u"A4");
    // Position 19 holds paper id 20.
    EXPECT_EQ(names[19], u"Envelope #10");
    EXPECT_EQ(names[67], u"A3 Extra Transverse");
    EXPECT_EQ(flags[0], FORM_BUILTIN);

    // Fields: flags, name, size and imageable area, in thousandths of a millimetre.
    FORM_INFO_1W custom{FORM_USER, name(u"Custom 1"), {100000, 150000}, {0, 0, 100000, 150000}};
    FORM_INFO_1W printerForm{
        FORM_PRINTER, name(u"Tarn Banner"), {210000, 900000}, {0, 0, 210000, 900000}};
    // Added forms follow the built-in ones in the order added: positions 68 and 69.
    ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&custom)));
    ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&printerForm)));
    flags.clear();
    names = formNames(admin_, &flags);
    ASSERT_EQ(names.size(), 70u);
    EXPECT_EQ(names[68], u"Custom 1");
    EXPECT_EQ(flags[68], FORM_USER);
    EXPECT_EQ(names[69], u"Tarn Banner");
    EXPECT_EQ(flags[69], FORM_PRINTER);

    // Names are unique ignoring case.
    custom.pName = name(u"CUSTOM 1");
    EXPECT_FALSE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&custom)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    custom.pName = name(u"letter");
    // A built-in name also clashes, compared ignoring case.
    EXPECT_FALSE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&custom)));

    // Deleting a form moves those after it up.
    ASSERT_TRUE(DeleteFormW(admin_, name(u"custom 1")));
    names = formNames(admin_);
    ASSERT_EQ(names.size(), 69u);
    EXPECT_EQ(names[68], u"Tarn Banner");
    // A form already deleted is an invalid name.
    EXPECT_FALSE(DeleteFormW(admin_, name(u"Custom 1")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
    // Built-in forms cannot be deleted and fail with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(DeleteFormW(admin_, name(u"A4")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Reads and changes forms through a server handle and a printer handle.
TEST_P(SpoolerTest, GetAndSetForm) {
    HANDLE server = nullptr;
    // A null name opens the server; admin_ later reads the same forms.
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr)); // the forms are the machine's
    std::vector<uint8_t> buffer = twoCalls([&](LPBYTE b, DWORD n, LPDWORD needed) {
        return GetFormW(server, name(u"a4"), 1, b, n, needed);
    });
    auto* a4 = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    EXPECT_EQ(std::u16string(a4->pName), u"A4");
    EXPECT_EQ(a4->Size.cx, 210000);
    EXPECT_EQ(a4->Size.cy, 297000);
    EXPECT_EQ(a4->ImageableArea.right, 210000);
    EXPECT_EQ(a4->Flags, FORM_BUILTIN);
    // Built-in forms cannot be changed either.
    EXPECT_FALSE(SetFormW(server, name(u"A4"), 1, buffer.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    FORM_INFO_1W custom{FORM_USER, name(u"Wide"), {300000, 100000}, {0, 0, 300000, 100000}};
    ASSERT_TRUE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&custom)));
    custom.Size = {310000, 110000};
    custom.ImageableArea = {1000, 1000, 309000, 109000};
    // Changed by name in other case; reading through admin_ shows the new size.
    ASSERT_TRUE(SetFormW(server, name(u"WIDE"), 1, reinterpret_cast<LPBYTE>(&custom)));
    buffer = twoCalls([&](LPBYTE b, DWORD n, LPDWORD needed) {
        return GetFormW(admin_, name(u"Wide"), 1, b, n, needed);
    });
    auto* wide = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    EXPECT_EQ(wide->Size.cx, 310000);
    EXPECT_EQ(wide->ImageableArea.left, 1000);

    DWORD needed = 0;
    EXPECT_FALSE(GetFormW(server, name(u"Nope"), 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
    custom.pName = name(u"Empty");
    // A zero width is refused with ERROR_INVALID_FORM_SIZE.
    custom.Size = {0, 10};
    EXPECT_FALSE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&custom)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));
    ClosePrinter(server);
}

// The forms a printer's set-up adds belong to the printer: they go when the last printer of
// its driver goes, while a person's forms, and another driver's, stay.
TEST_P(SpoolerTest, APrintersOwnFormsGoWithTheLastPrinterOfItsDriver) {
    DRIVER_INFO_2W otherDriver{3,
                               name(u"Other Colour"),
                               nullptr,
                               name(u"\\drivers\\OTHER.DLL"),
                               name(u"\\drivers\\OTHER.DAT"),
                               name(u"\\drivers\\OTHERUI.DLL")};
    // A second driver, so forms of another driver can be checked as staying.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&otherDriver)));
    // Adds a printer on LPT1: with the given driver and returns its handle, nullptr on failure.
    auto add = [&](const char16_t* printer, const char16_t* driver) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = name(printer);
        info.pPortName = name(u"LPT1:");
        info.pDriverName = name(driver);
        return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    };
    HANDLE lab = add(u"Lab", u"Tarn Colour");
    HANDLE other = add(u"Elsewhere", u"Other Colour");
    ASSERT_NE(lab, nullptr);
    ASSERT_NE(other, nullptr);
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    // Every form gets the same size; only the flags and the handle used to add it change.
    auto addForm = [&](HANDLE through, DWORD flags, const char16_t* form) {
        FORM_INFO_1W info{flags, name(form), {210000, 900000}, {0, 0, 210000, 900000}};
        return AddFormW(through, 1, reinterpret_cast<LPBYTE>(&info)) != FALSE;
    };
    ASSERT_TRUE(addForm(admin_, FORM_PRINTER, u"Tarn Banner"));     // Office's set-up
    ASSERT_TRUE(addForm(admin_, FORM_PRINTER, u"Tarn Gone"));       // removed by a person
    ASSERT_TRUE(addForm(admin_, FORM_USER, u"Custom 1"));           // a custom size
    ASSERT_TRUE(addForm(server, FORM_PRINTER, u"Person's Banner")); // tarnhost form add
    ASSERT_TRUE(addForm(other, FORM_PRINTER, u"Other Banner"));     // another driver's
    // A printer form removed through the server; it is not counted at the end.
    ASSERT_TRUE(DeleteFormW(server, name(u"Tarn Gone")));
    auto has = [&](const char16_t* form) {
        const std::vector<std::u16string> names = formNames(server);
        return std::find(names.begin(), names.end(), form) != names.end();
    };

    // Lab has Office's driver: its set-up found Office's forms there and added none.
    ASSERT_TRUE(DeletePrinter(admin_));
    EXPECT_TRUE(has(u"Tarn Banner")) << "Lab still prints on it";
    ASSERT_TRUE(DeletePrinter(lab));
    // Lab was the last printer of its driver, so the printer form added through admin_ is gone;
    // the user form, the form added through the server, and the other driver's form stay.
    EXPECT_FALSE(has(u"Tarn Banner"));
    EXPECT_TRUE(has(u"Custom 1"));
    EXPECT_TRUE(has(u"Person's Banner"));
    EXPECT_TRUE(has(u"Other Banner"));
    ASSERT_TRUE(DeletePrinter(other));
    // "Elsewhere" was the last printer of the other driver, so its form goes too.
    EXPECT_FALSE(has(u"Other Banner"));
    EXPECT_TRUE(has(u"Person's Banner"));
    // 68 built-in forms plus "Custom 1" and "Person's Banner" make 70.
    EXPECT_EQ(formNames(server).size(), 70u) << "the built-in forms and the person's two";
    ClosePrinter(lab);
    ClosePrinter(other);
    ClosePrinter(server);
}

// false runs on the in-memory store and true on the file store; the names "Memory" and "File"
// label each run.
INSTANTIATE_TEST_SUITE_P(Stores, SpoolerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& test) {
                             return test.param ? "File" : "Memory";
                         });

} // namespace
