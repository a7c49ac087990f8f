#include "host/pipeline/RecordDamage.h"

#include "platform/kernel/Unicode.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDevMode.h"

#include <cstddef>
#include <cstdio>

namespace {

// The record as the driver's view reads it: only when the bytes hold its size fields and as
// many bytes as those say, else null.
const DEVMODEW* Whole(const std::vector<uint8_t>& record) {
    constexpr size_t kSizeFieldsEnd = offsetof(DEVMODEW, dmFields);
    if (record.size() < kSizeFieldsEnd)
        return nullptr;
    const auto word = [&record](size_t at) { return size_t(record[at] | record[at + 1] << 8); };
    if (word(offsetof(DEVMODEW, dmSize)) + word(offsetof(DEVMODEW, dmDriverExtra)) > record.size())
        return nullptr;
    return reinterpret_cast<const DEVMODEW*>(record.data());
}

// The name of the driver of the printer of that name; empty when the printer cannot be
// opened.
std::u16string DriverOf(const std::string& printer) {
    std::u16string name = platform::Unicode::fromUtf8(printer);
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr))
        return {};
    std::u16string driver;
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(handle, 2, info.data(), needed, &needed))
        if (const LPWSTR named = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDriverName)
            driver = named;
    ClosePrinter(handle);
    return driver;
}

} // namespace

namespace {

// recordVerdict, with the verdict's reason alone (reason, when given) where the driver reads
// only the public fields of a document's record; empty when it reads the record whole.
std::string recordVerdict(const std::vector<uint8_t>& record, const std::string& file,
                          const std::u16string& driver, bool asDefault, bool& taken,
                          std::string* reason) {
    taken = true;
    const DEVMODEW* whole = Whole(record);
    if (!whole)
        return {};
    using Kind = GDevMode::Verdict::Kind;
    const GDevMode::Verdict verdict =
        GDevMode::Judge(whole, KvWString(driver.data(), uint32_t(driver.size())));
    const std::string named = "'" + file + "'";
    switch (verdict.kind) {
    case Kind::kTaken:
        return {};
    case Kind::kDamaged:
        taken = false;
        return named + " is damaged: " + verdict.why;
    case Kind::kNoSettings:
    case Kind::kForeignPart:
    case Kind::kUnreadable:
        break;
    }
    if (asDefault) {
        // The printer would hand the record to every application, and the driver gives its
        // defaults in its place.
        taken = false;
        return named + " cannot be the printer's default: " + verdict.Reason();
    }
    if (reason)
        *reason = verdict.Reason();
    return named + ": " + verdict.Reason() +
           "; the driver reads only its public fields, and the other settings are the printer's";
}

} // namespace

std::string recordVerdict(const std::vector<uint8_t>& record, const std::string& file,
                          const std::u16string& driver, bool asDefault, bool& taken) {
    return recordVerdict(record, file, driver, asDefault, taken, nullptr);
}

bool judgeDocumentRecord(const std::string& file, const std::optional<std::vector<uint8_t>>& record,
                         const std::string& printer, std::string& said, std::string& reason) {
    said.clear();
    reason.clear();
    const std::u16string driver = record ? DriverOf(printer) : std::u16string();
    if (driver.empty())
        return true;
    bool taken = true;
    said = recordVerdict(*record, file, driver, false, taken, &reason);
    return taken;
}

bool takeDocumentRecord(const std::string& command, const std::string& file,
                        const std::optional<std::vector<uint8_t>>& record,
                        const std::string& printer) {
    std::string said, reason;
    const bool taken = judgeDocumentRecord(file, record, printer, said, reason);
    if (!said.empty())
        std::fprintf(stderr, "tarnhost %s: %s\n", command.c_str(), said.c_str());
    return taken;
}
