/*
 * Lists, for a printer and a settings record, the settings its driver changed while reading the
 * record, each with its cause in words. recordFits builds the printer's driver inside the host's
 * process through InProcessDriver, has it load the record, and walks the fitted settings that the
 * record object reports. Repeats of a setting are merged by name, and Explain words each cause. It
 * names devices through DeviceShown, Shown and HoldsPart, and papers through PaperName. Entries
 * whose final value equals the asked value are dropped at the end.
 */
#include "host/pipeline/RecordChanges.h"

#include "host/pipeline/JobFilters.h"
#include "host/pipeline/JobSettings.h"
#include "kv/KvCString.h"
#include "model/GBin.h"
#include "model/GConfiguration.h"
#include "model/GDisplayString.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/Crt.h"
#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GDisplayStringLoader.h"
#include "winnt40/services/GPrinterKey.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstdio>

namespace {

using setting_rules::BookletBlock;
using setting_rules::FittedSetting;
using setting_rules::MissingDevice;
using setting_rules::TwoSidedBlock;

// The driver of the printer made in the host's process, as a job makes it, for as long as the
// object lives: the record is read again there, where what the rules changed can be asked.
class InProcessDriver {
public:
    // Each step that fails returns at once and leaves the later members at their defaults, so the
    // destructor undoes only what was done. The locale saved first is restored even when the
    // switch to ".ACP" fails.
    explicit InProcessDriver(const std::string& printer) {
        if (const char* before = crt_setlocale(CRT_LC_CTYPE, nullptr))
            locale_ = before;
        if (!crt_setlocale(CRT_LC_CTYPE, ".ACP"))
            return;
        // The factory, and likewise the server below, is owned and deleted later only when none
        // existed before and Create succeeded. One that already existed is left to whoever made
        // it.
        ownsFactory_ = GOSFactory::Instance() == nullptr;
        if (!GDeviceJobBuilder::OSFactory::Create()) {
            ownsFactory_ = false;
            return;
        }
        ownsServer_ = GDriverServer::Instance() == nullptr;
        GDriverServer* server = GDriverServer::Create();
        if (!server) {
            ownsServer_ = false;
            return;
        }
        std::u16string name = hostjob::Utf16(printer);
        if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
            printer_ = nullptr;
            return;
        }
        // Lookup fills cookie_, which the destructor releases. driver_ stays null when the object
        // found is not a GUIDriver.
        driver_ = dynamic_cast<GUIDriver*>(server->Lookup(
            new GPrinterKey(printer_, KvWString(name.data(), uint32_t(name.size())), 0), cookie_));
    }
    // Teardown runs in the reverse order of setup: the cookie before the printer handle, the
    // server before the factory, and the locale last.
    ~InProcessDriver() {
        if (cookie_)
            GDriverServer::Instance()->Release(cookie_);
        if (printer_)
            ClosePrinter(printer_);
        if (ownsServer_)
            delete GDriverServer::Instance();
        if (ownsFactory_)
            delete GOSFactory::Instance();
        if (!locale_.empty())
            crt_setlocale(CRT_LC_CTYPE, locale_.c_str());
    }
    InProcessDriver(const InProcessDriver&) = delete;
    InProcessDriver& operator=(const InProcessDriver&) = delete;

    GUIDriver* Driver() const { return driver_; }

private:
    // Stays empty when the current LC_CTYPE could not be read, and then nothing is restored.
    std::string locale_;
    bool ownsFactory_ = false;
    bool ownsServer_ = false;
    HANDLE printer_ = nullptr;
    DWORD cookie_ = 0;
    GUIDriver* driver_ = nullptr;
};

// The number of a tray or bin as the settings keep it (the installed options' rule's).
bool HoldsPart(const GPaperHandlingDevice& device, SHORT number) {
    // Trays match by their tray id and bins by the setting number made from their bin id. The
    // first match in any model ends the search, so a device with no models holds nothing.
    std::vector<WORD> models;
    device.ListModels(models);
    for (WORD id : models)
        for (MPersistentObject* part : ChildrenOf(device.GetModel(id))) {
            if (const auto* tray = MClassCast<GTray>(part);
                tray && SHORT(tray->GetTrayId()) == number)
                return true;
            if (const auto* bin = MClassCast<GBin>(part);
                bin && SHORT(GBin::SettingNumber(bin->GetBinId())) == number)
                return true;
        }
    return false;
}

// The device as the device sheet lists it: its display string, else its name.
std::string Shown(GUIDriver& driver, const GPaperHandlingDevice& device) {
    KvWString text;
    HMODULE library = driver.LoadResourceLibrary();
    GDisplayStringLoader(library, &device.GetDisplayString()).LoadText(text);
    // The resource library is freed whether or not the text loaded. A null library is still handed
    // to the loader.
    if (library)
        FreeLibrary(library);
    // An empty display string falls back to the device's code-page name, converted to UTF-8.
    if (text.length() == 0)
        return hostjob::CodePageToUtf8(device.GetName());
    return hostjob::Utf8(std::u16string_view(text.data(), text.length()));
}

// The optional device of the kind that holds the tray or bin, or the one of that name, as the
// device sheet shows it; empty when the printer has none.
std::string DeviceShown(GUIDriver& driver, LONG kind, SHORT part, const char* named) {
    GConfiguration* configuration = driver.GetConfiguration();
    // A driver without a configuration, or a configuration without the devices key, yields no
    // children and so an empty result.
    MPersistentObject* devices =
        configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr;
    for (MPersistentObject* child : ChildrenOf(devices)) {
        const auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (!device || !device->IsOptional() || device->GetKind() != kind)
            continue;
        // When named is given, the device is matched by name and part is ignored (the stapler
        // passes 0); otherwise it is matched by the tray or bin number in part. The first optional
        // device of the kind that matches wins.
        if (named ? device->GetName() == KvCString(named) : HoldsPart(*device, part))
            return Shown(driver, *device);
    }
    return {};
}

std::string NotInstalled(const std::string& device, const std::string& shown) {
    // For example, "the paper feeder" with shown "Feeder 2" gives "the paper feeder (Feeder 2) is
    // not installed"; an empty shown drops the parentheses.
    return device + (shown.empty() ? "" : " (" + shown + ")") + " is not installed";
}

// The name the capabilities give the paper of a media id, or its id.
std::string PaperName(GUIDriver& driver, SHORT media) {
    WORD number = WORD(media);
    // ToExternalId converts number in place. A media id with no external id is told by its decimal
    // number, so 257 gives "257".
    if (!driver.ToExternalId(number))
        return std::to_string(media);
    // The first call, with null buffers, only counts the papers. The second fills fixed-width
    // slots of kPaperNameLength characters, so paper i's name starts at i * kPaperNameLength.
    const DWORD count = driver.EnumPapers(nullptr, nullptr, nullptr);
    std::vector<WCHAR> names(size_t(count) * GUIDriver::kPaperNameLength, 0);
    std::vector<WORD> numbers(count, 0);
    driver.EnumPapers(names.data(), numbers.data(), nullptr);
    for (DWORD i = 0; i < count; ++i) {
        if (numbers[i] != number)
            continue;
        const WCHAR* name = names.data() + size_t(i) * GUIDriver::kPaperNameLength;
        size_t length = 0;
        // A name that fills its whole slot has no terminator, so the length is capped at the slot
        // width.
        while (length < GUIDriver::kPaperNameLength && name[length])
            ++length;
        // A matching paper with an empty name is skipped; when no other match follows, the id's
        // number is used.
        if (length)
            return hostjob::Utf8(std::u16string_view(name, length));
    }
    return std::to_string(media);
}

// The public fields that choose the paper.
const std::vector<std::string> kPaperFields = {"paper-size", "form-name", "paper-length",
                                               "paper-width"};

// The cause of a change, and the public fields it rests on.
void Explain(GUIDriver& driver, MPersistentObject* settings, const FittedSetting& fitted,
             RecordFit& fit) {
    using Rule = FittedSetting::Rule;
    // Each case sets cause and, where the cause rests on public fields, reads. A missing-device
    // value not listed here returns with cause left empty.
    switch (fitted.rule) {
    case Rule::kInstalledOptions:
        switch (fitted.missing) {
        case MissingDevice::kDuplexUnit:
            fit.cause = "the duplex unit is not installed";
            return;
        case MissingDevice::kStapler:
            fit.cause = NotInstalled("the stapling finisher",
                                     DeviceShown(driver, GPaperHandlingDevice::kOutputDevice, 0,
                                                 setting_rules::kStaplingFinisher));
            return;
        case MissingDevice::kCollation:
            fit.cause = "collation by the printer is not installed";
            return;
        case MissingDevice::kOutputBin:
            fit.cause = NotInstalled(
                "the output accessory",
                DeviceShown(driver, GPaperHandlingDevice::kOutputDevice, fitted.asked, nullptr));
            return;
        case MissingDevice::kPaperSource:
            fit.cause = NotInstalled(
                "the paper feeder",
                DeviceShown(driver, GPaperHandlingDevice::kInputDevice, fitted.asked, nullptr));
            return;
        case MissingDevice::kHardDisk:
            fit.cause = "the hard disk is not installed";
            return;
        case MissingDevice::kEdgeToEdge:
            fit.cause = "the printer offers no edge-to-edge printing";
            return;
        }
        return;
    case Rule::kTwoSided:
        if (fitted.twoSided == TwoSidedBlock::kMediaType) {
            // The media type's current value is named in parentheses only when the settings hold
            // that attribute.
            const auto* type = FindSetting<GStringAttribute>(settings, keys::kMediaType);
            fit.cause =
                "the media type" +
                (type ? " (" + hostjob::CodePageToUtf8(type->GetValue()) + ")" : std::string()) +
                " is not printed on both sides";
            fit.reads = {"default-source", "media-type"};
            return;
        }
        // Otherwise the printed paper blocks two-sided printing, and the paper fields are the ones
        // a --set would change to move it.
        fit.cause =
            "the printer does not print " +
            PaperName(driver,
                      setting_rules::PrintedPaper(setting_rules::SettingsTreeView(settings))) +
            " on both sides";
        fit.reads = kPaperFields;
        return;
    case Rule::kBooklet:
        switch (fitted.booklet) {
        case BookletBlock::kNoDuplexUnit:
            fit.cause = "a booklet needs the duplex unit, which is not installed";
            return;
        case BookletBlock::kOneSided:
            // Two-sided printing may have gone off on the paper or the media type first.
            fit.cause = "a booklet is printed on both sides";
            fit.reads = kPaperFields;
            fit.reads.insert(fit.reads.end(), {"duplex", "default-source", "media-type"});
            return;
        case BookletBlock::kScaled:
            fit.cause = "a booklet is printed at full size";
            fit.reads = {"scale"};
            return;
        case BookletBlock::kStapled:
            fit.cause = "a booklet is not stapled";
            return;
        case BookletBlock::kSeveralPagesPerSheet:
            fit.cause = "a booklet has one page a side";
            return;
        case BookletBlock::kOtherPaper:
            fit.cause = "a booklet is printed on its document's paper";
            return;
        // kPaper and kNone share the wording below. kPaper says the paper allows no booklet at
        // all; for kNone the wording turns on whether the changed setting is the booklet paper
        // itself.
        case BookletBlock::kPaper:
        case BookletBlock::kNone:
            break;
        }
        {
            const std::string paper =
                PaperName(driver, setting_rules::SettingsTreeView(settings).Read(keys::kPaperSize));
            fit.cause = fitted.booklet == BookletBlock::kPaper ? "no booklet is made of " + paper
                        : fitted.key == keys::kBookletPaper
                            ? "the printer makes a booklet of " + paper +
                                  " with that binding on other sheet paper"
                            : "the printer makes no booklet of " + paper + " with that binding";
        }
        fit.reads = kPaperFields;
        return;
    }
}

} // namespace

std::vector<RecordFit> recordFits(const std::string& printer, const std::vector<uint8_t>& record) {
    std::vector<RecordFit> fits;
    // What the driver tells the debugger of the printer (a stored record it does not take), the
    // module tells once it reads the record.
    const platform::DebugCapture quiet(true);
    // The driver lives only as long as in, so every call to it, Explain's included, happens before
    // this function returns.
    const InProcessDriver in(printer);
    GUIDriver* driver = in.Driver();
    // No driver, or a record the driver will not load, gives an empty list, the same as a record
    // in which nothing changed.
    if (!driver || !driver->LoadSettings(reinterpret_cast<const DEVMODEW*>(record.data())))
        return fits;
    GDevMode* read = driver->GetRecordObject();
    if (!read)
        return fits;
    for (const FittedSetting& fitted : read->Fitted()) {
        // A setting two rules changed is told once: from what the record asked to what is kept.
        const hostjob::SettingName* named = hostjob::FindSetting(fitted.key);
        // A key without a public name is named by its decimal number.
        const std::string name = named ? named->name : std::to_string(fitted.key);
        const auto same = [&name](const RecordFit& fit) { return fit.name == name; };
        // The first entry keeps its asked value, cause and reads, and only now moves to the later
        // rule's value. A source asked as 3, changed to 2 and then to 1, is told as 3 to 1.
        if (auto told = std::find_if(fits.begin(), fits.end(), same); told != fits.end()) {
            told->now = fitted.now;
            continue;
        }
        RecordFit fit;
        fit.name = name;
        // Two-sided printing goes into the job's settings when --set, but an application's
        // record carries it in dmDuplex.
        fit.field = named && named->field         ? named->field
                    : fitted.key == keys::kDuplex ? DWORD(DM_DUPLEX)
                                                  : 0;
        fit.asked = fitted.asked;
        fit.now = fitted.now;
        // Explain reads the record object's settings tree to word the cause, such as the media
        // type or the paper size.
        Explain(*driver, read->GetModel(), fitted, fit);
        fits.push_back(fit);
    }
    // This is done last, after merging, so a setting the rules moved away and back again, such as
    // 1 to 2 to 1, counts as no change. erase_if keeps the rest in order.
    std::erase_if(fits, [](const RecordFit& fit) { return fit.asked == fit.now; });
    return fits;
}
