/*
 * Fills a printer's device section through its printer data in two passes around the agent's
 * request cycle. Run finds the device section and walks it with Phase0, which dispatches on each
 * attribute's key and class to write placeholders, recursing through DevicePhase0 into the
 * section's children. It then raises the update flag, has the provider send both requests, and on
 * success walks the section again with Phase1 to read the answers back into the settings.
 * settings_ points at the settings only during Run, so IndexesOf can find the index ranges; every
 * return path of Run clears it. Child results are merged with Combine, and the section's query
 * status records whether the whole read succeeded.
 */
#include "winnt40/services/GNRAQueryReader.h"

#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/registry/Registry.h"
#include "platform/store/Spooler.h"
#include "winnt40/services/GDriverObjectBase.h"
#include "winnt40/services/GNRAProvider.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The status of a device section read from the printer.
constexpr SHORT kStatusRead = 2;
constexpr SHORT kStatusNotRead = 1;
// Bytes of memory the driver's work area takes per unit of the memory range.
constexpr DWORD kMemoryUnit = 10486;
// A disk the printer reports as a hard disk.
constexpr DWORD kHardDisk = 3;
// A text the agent never overwrote still reads back as this single space.
constexpr char16_t kTextPlaceholder[] = u" ";

// Replaces the first %d of the pattern with the decimal index, e.g. (u"PHD%d-MODEL", 2) gives
// u"PHD2-MODEL"; the digits are ASCII, so widening each char to char16_t is exact.
std::u16string Indexed(const char16_t* pattern, int index) {
    std::u16string name = pattern;
    const std::string digits = std::to_string(index);
    const size_t at = name.find(u"%d");
    return name.replace(at, 2, std::u16string(digits.begin(), digits.end()));
}

// Each byte is cast to unsigned char before std::tolower, because passing a negative char is
// undefined; models and names are compared through this case folding.
std::string Lower(const KvCString& text) {
    std::string lower(text.data(), text.length());
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The combination of the phases of several attributes: a code other than 0 and 6 wins (the
// first such); 0 beats 6.
WORD Combine(WORD sofar, WORD next) {
    // Folding 6, 0, 1, 8 gives 6, then 0 (0 beats 6), then 1, then stays 1; folding 0 then 6 stays
    // 0.
    if (sofar != GNRAQueryReader::kSuccess && sofar != GNRAQueryReader::kNoReader)
        return sofar;
    if (next != GNRAQueryReader::kNoReader)
        return next;
    return sofar;
}

// The input index of a tray id; 0 for an id the printer does not report.
int InputIndexOfTray(WORD id) {
    // A tray whose id maps to 0 makes TraysReported reject its model.
    switch (id) {
    case 1:
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
    case 13:
        return 5;
    case 5:
        return 4;
    case 6:
        return 1;
    case 20:
        return 6;
    default:
        // Ids 21 to 26 map to inputs 7 to 12, e.g. 23 gives 9.
        return id >= 21 && id <= 26 ? id - 14 : 0;
    }
}

} // namespace

GNRAQueryReader::GNRAQueryReader(GNRAProvider& provider, const char* requestName,
                                 GDriverObjectBase& driver, DWORD argument)
    : GDeviceQueryReaderBase(0, 0, driver.GetPrinterName()),
      requestName_(requestName ? requestName : ""), argument_(argument), provider_(provider) {
    // printerName_ is set by the base constructor and copied into a writable buffer, since
    // OpenPrinterW takes a non-const name.
    std::u16string name(printerName_.data(), printerName_.length());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // With printer_ null every read and write of printer data answers false, so a run writes
    // nothing and reads nothing.
    if (!OpenPrinterW(name.data(), &printer_, &defaults))
        printer_ = nullptr;
    // These writes run on every construction, before any Run, so the update flag starts at 0 for
    // each reader.
    WriteText(u"RegistryAgentName", kAgentName);
    WriteNumber(u"TarnrdbUpdateRequest", 0);
    KvCString model;
    // HasModelName answers from this, so a model reported in an earlier cycle counts before Run.
    if (ReadText(u"MODEL_NAME", model))
        firstString_ = model;
}

GNRAQueryReader::~GNRAQueryReader() {
    if (printer_)
        ClosePrinter(printer_);
}

// --- Printer data -------------------------------------------------------------------------------

bool GNRAQueryReader::WriteNumber(const std::u16string& name, DWORD value) {
    std::u16string valueName = name;
    return printer_ &&
           SetPrinterDataW(printer_, valueName.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value),
                           sizeof value) == ERROR_SUCCESS;
}

bool GNRAQueryReader::WriteText(const std::u16string& name, const std::u16string& text) {
    // The size counts only the characters, so the text is stored without a terminating null; the
    // placeholder takes 2 bytes.
    std::u16string valueName = name, bytes = text;
    return printer_ && SetPrinterDataW(printer_, valueName.data(), REG_SZ,
                                       reinterpret_cast<BYTE*>(bytes.data()),
                                       DWORD(bytes.size() * sizeof(char16_t))) == ERROR_SUCCESS;
}

bool GNRAQueryReader::WriteBlock(const std::u16string& name, const std::vector<BYTE>& block) {
    std::u16string valueName = name;
    std::vector<BYTE> bytes = block;
    return printer_ && SetPrinterDataW(printer_, valueName.data(), REG_BINARY, bytes.data(),
                                       DWORD(bytes.size())) == ERROR_SUCCESS;
}

bool GNRAQueryReader::ReadNumber(const std::u16string& name, DWORD& value) {
    if (!printer_)
        return false;
    std::u16string valueName = name;
    DWORD type = 0, needed = 0, read = 0;
    // Only a value exactly four bytes long counts: a longer one fails through the error code, a
    // shorter one through the size check.
    if (GetPrinterDataW(printer_, valueName.data(), &type, reinterpret_cast<BYTE*>(&read),
                        sizeof read, &needed) != ERROR_SUCCESS ||
        needed != sizeof read)
        return false;
    value = read;
    return true;
}

bool GNRAQueryReader::AnsweredNumber(const std::u16string& name, DWORD& value) {
    // A number still at 6400 after the cycle was not overwritten by the agent and is rejected,
    // though ReadNumber itself succeeded.
    return ReadNumber(name, value) && value != kNumberPlaceholder;
}

bool GNRAQueryReader::ReadText(const std::u16string& name, KvCString& text) {
    if (!printer_)
        return false;
    std::u16string valueName = name;
    DWORD type = 0, needed = 0;
    // This first call only sizes the value, so its error is ignored; needed stays 0 when the value
    // is missing.
    GetPrinterDataW(printer_, valueName.data(), &type, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<char16_t> buffer(needed / sizeof(char16_t) + 1, 0);
    if (GetPrinterDataW(printer_, valueName.data(), &type, reinterpret_cast<BYTE*>(buffer.data()),
                        needed, &needed) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    std::u16string read(buffer.data(), needed / sizeof(char16_t));
    // Trailing nulls are dropped, so a single space stored with or without a terminator matches
    // the placeholder alike.
    while (!read.empty() && read.back() == 0)
        read.pop_back();
    if (read == kTextPlaceholder)
        return false;
    text = KvWString(read.c_str()).toMultiByteText();
    return true;
}

bool GNRAQueryReader::ReadBlock(const std::u16string& name, std::vector<BYTE>& block) {
    if (!printer_)
        return false;
    std::u16string valueName = name;
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer_, valueName.data(), &type, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    if (GetPrinterDataW(printer_, valueName.data(), &type, buffer.data(), needed, &needed) !=
            ERROR_SUCCESS ||
        type != REG_BINARY)
        return false;
    buffer.resize(needed);
    block = buffer;
    return true;
}

std::vector<int> GNRAQueryReader::IndexesOf(uint32_t rangeKey) {
    std::vector<int> indexes;
    // Without settings or without a range attribute under the key, the list is empty and callers
    // loop over nothing; a range of 1 to 3 gives 1, 2, 3.
    auto* range = settings_ ? MClassCast<GRangeAttribute>(settings_->FindByKey(rangeKey)) : nullptr;
    for (int i = range ? range->GetMinimum() : 1; range && i <= range->GetMaximum(); ++i)
        indexes.push_back(i);
    return indexes;
}

// --- The run ------------------------------------------------------------------------------------

WORD GNRAQueryReader::Run(MPersistentObject* settings, DWORD argument) {
    WORD result = kNotAnswered;
    // Set before either phase, because IndexesOf looks the ranges up in it.
    settings_ = settings;
    argument_ = argument;
    auto* device = settings
                       ? MClassCast<GAttributeComposite>(settings->FindByKey(keys::kDeviceSection))
                       : nullptr;
    if (!device) {
        settings_ = nullptr;
        return result;
    }
    const WORD prepared = Phase0(*device);
    // Only 0 or 6 lets the cycle go ahead; any other code from phase 0, such as a failed
    // placeholder write (1), is returned without contacting the agent.
    if (prepared != kSuccess && prepared != kNoReader) {
        settings_ = nullptr;
        return prepared;
    }
    result = kRequestFailed;
    // The flag is raised before the requests and lowered again only when they fail; after a
    // successful cycle it stays at 1.
    WriteNumber(u"TarnrdbUpdateRequest", 1);
    // The second request goes out only when the agent answered the first with 0.
    const bool answered = provider_.SendRequest6() && provider_.SendRequest1();
    if (!answered)
        WriteNumber(u"TarnrdbUpdateRequest", 0);
    // Runs whether or not the requests succeeded, so on the systems it checks the next cycle looks
    // the agent up again.
    provider_.ResetConnection();
    if (answered)
        result = Phase1(*device);
    settings_ = nullptr;
    return result;
}

// The device section is recognised first, by key and composite class; other keys also need their
// class, and an attribute matching no case answers 6, which Combine lets any other code override.
WORD GNRAQueryReader::Phase0(MPersistentObject& attribute) {
    const uint32_t key = attribute.Key();
    const bool value = MClassCast<GValueAttribute>(&attribute) != nullptr;
    const bool composite = MClassCast<GAttributeComposite>(&attribute) != nullptr;
    auto written = [](bool ok) { return ok ? kSuccess : kNotAnswered; };
    if (key == keys::kDeviceSection && composite)
        return DevicePhase0(attribute);
    if (key == keys::kMemoryRange && MClassCast<GRangeAttribute>(&attribute))
        return written(WriteNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY", kNumberPlaceholder));
    if (value && key == keys::kDuplexUnit)
        return written(WriteNumber(u"prtMediaPathType2", kNumberPlaceholder));
    if (value && key == keys::kMemoryMegabytes)
        return written(WriteNumber(u"hrMemorySize", kNumberPlaceholder));
    if (value && key == keys::kCollationAvailable)
        return written(WriteNumber(u"KRAV_MODE", kNumberPlaceholder));
    if (value && key == keys::kFirstInputCapacity)
        return written(WriteNumber(u"prtInputMaxCapacity1", kNumberPlaceholder));
    if (value && key == keys::kHeldJobs)
        return written(WriteNumber(u"HELD-JOB-ENABLE", kNumberPlaceholder));
    // The call is put before ok in the &&, so every index is written even after a failure.
    if (value && key == keys::kDiskCount) {
        bool ok = true;
        for (int i : IndexesOf(keys::kDiskIndexRange))
            ok = WriteNumber(Indexed(u"hrDiskStorageMedia%d", i), kNumberPlaceholder) && ok;
        return written(ok);
    }
    if (composite && key == keys::kPaperHandlingDevices)
        return PaperHandlingPhase0();
    if (composite && key == keys::kUserMediaNames)
        return MediaNamesPhase0();
    return kNoReader;
}

WORD GNRAQueryReader::Phase1(MPersistentObject& attribute) {
    const uint32_t key = attribute.Key();
    auto* value = MClassCast<GValueAttribute>(&attribute);
    const bool composite = MClassCast<GAttributeComposite>(&attribute) != nullptr;
    DWORD answer = 0;
    if (key == keys::kDeviceSection && composite)
        return DevicePhase1(attribute);
    if (auto* range = MClassCast<GRangeAttribute>(&attribute); range && key == keys::kMemoryRange) {
        if (!AnsweredNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY", answer))
            return kNotAnswered;
        // An answer of 52430 gives 5 units; the count is capped at the range's maximum before
        // narrowing to SHORT.
        const DWORD units = answer / kMemoryUnit;
        range->SetValue(SHORT(std::min<DWORD>(units, DWORD(range->GetMaximum()))));
        return kSuccess;
    }
    if (value && (key == keys::kDuplexUnit || key == keys::kFirstInputCapacity)) {
        const char16_t* name =
            key == keys::kDuplexUnit ? u"prtMediaPathType2" : u"prtInputMaxCapacity1";
        const bool answered = AnsweredNumber(name, answer);
        // Any answered number gives 1 and no answer gives 0; the number itself is not used.
        value->SetValue(answered ? 1 : 0);
        return answered ? kSuccess : kNotAnswered;
    }
    if (value && key == keys::kMemoryMegabytes) {
        if (!AnsweredNumber(u"hrMemorySize", answer))
            return kNotAnswered;
        // Shifting by 10 divides by 1024, e.g. 65536 gives 64.
        value->SetValue(SHORT(answer >> 10));
        return kSuccess;
    }
    if (value && key == keys::kCollationAvailable) {
        // ReadNumber is used so the value is always set: 1 for answers 3 to 5, otherwise 0; the
        // placeholder lies outside that range but still reports not answered.
        const bool read = ReadNumber(u"KRAV_MODE", answer);
        value->SetValue(read && answer >= 3 && answer <= 5 ? 1 : 0);
        return read && answer != kNumberPlaceholder ? kSuccess : kNotAnswered;
    }
    if (value && key == keys::kHeldJobs) {
        if (!AnsweredNumber(u"HELD-JOB-ENABLE", answer))
            return kNotAnswered;
        // Answers other than 1 and 2 leave the value as it was yet count as success.
        if (answer == 1)
            value->SetValue(0);
        else if (answer == 2)
            value->SetValue(1);
        return kSuccess;
    }
    if (value && key == keys::kDiskCount) {
        // Counts the indexes answering 3, e.g. answers 3, 6400, 3 give 2.
        value->SetValue(0);
        for (int i : IndexesOf(keys::kDiskIndexRange))
            if (AnsweredNumber(Indexed(u"hrDiskStorageMedia%d", i), answer) && answer == kHardDisk)
                value->SetValue(SHORT(value->GetValue() + 1));
        return kSuccess;
    }
    if (composite && key == keys::kPaperHandlingDevices)
        return PaperHandlingPhase1(attribute);
    if (composite && key == keys::kUserMediaNames)
        return MediaNamesPhase1(attribute);
    return kNoReader;
}

// --- The device section -------------------------------------------------------------------------

WORD GNRAQueryReader::DevicePhase0(MPersistentObject& device) {
    // If the model placeholder cannot be written, no child is prepared and the section answers 1.
    if (!WriteText(u"MODEL_NAME", kTextPlaceholder))
        return kNotAnswered;
    // Starting at 6, a section with no child that has a reader answers 6, which Run still accepts.
    WORD result = kNoReader;
    std::unique_ptr<MChildIterator> it(device.NewChildIterator());
    while (it && it->Advance())
        result = Combine(result, Phase0(*it->Current()));
    return result;
}

WORD GNRAQueryReader::DevicePhase1(MPersistentObject& device) {
    KvCString model;
    WORD result = kNotAnswered;
    if (ReadText(u"MODEL_NAME", model)) {
        firstString_ = model;
        // With argument 0 any model is accepted; otherwise it must equal, ignoring case, one of
        // the string attributes under the known-models key.
        bool known = argument_ == 0;
        if (!known) {
            const std::string wanted = Lower(model);
            MPersistentObject* models = device.FindByKey(keys::kKnownModels);
            std::unique_ptr<MChildIterator> it(models ? models->NewChildIterator() : nullptr);
            // The loop stops at the first match; children that are not string attributes are
            // skipped.
            while (it && it->Advance() && !known)
                if (auto* text = MClassCast<GStringAttribute>(it->Current()))
                    known = Lower(text->GetValue()) == wanted;
        }
        if (!known) {
            // An unknown model leaves every other attribute of the section unread.
            result = kUnknownModel;
        } else {
            if (auto* name = MClassCast<GStringAttribute>(device.FindByKey(keys::kModelName)))
                name->SetValue(model);
            result = kSuccess;
            std::unique_ptr<MChildIterator> it(device.NewChildIterator());
            while (it && it->Advance()) {
                const WORD child = Phase1(*it->Current());
                // Here a child without a reader counts as success, so the section answers 0 unless
                // a child failed, e.g. children 0, 6, 1 give 1.
                result = Combine(result, child == kNoReader ? kSuccess : child);
            }
        }
    }
    // Status 2 only for a fully successful read; any other result, including a missing model or an
    // unknown one, gives 1.
    if (auto* status = MClassCast<GValueAttribute>(device.FindByKey(keys::kDeviceQueryStatus)))
        status->SetValue(result == kSuccess ? kStatusRead : kStatusNotRead);
    return result;
}

// --- Paper-handling devices ---------------------------------------------------------------------

WORD GNRAQueryReader::PaperHandlingPhase0() {
    // All writes are tried even after one fails; the phase answers 1 if any failed.
    bool ok = true;
    for (int i : IndexesOf(keys::kDeviceIndexRange)) {
        ok = WriteText(Indexed(u"PHD%d-MODEL", i), kTextPlaceholder) && ok;
        ok = WriteBlock(Indexed(u"PHD%d-DEVICE-MEMORY", i), {}) && ok;
    }
    for (int i : IndexesOf(keys::kOutputIndexRange))
        ok = WriteText(Indexed(u"prtOutputName%d", i), kTextPlaceholder) && ok;
    for (int i : IndexesOf(keys::kInputIndexRange)) {
        ok = WriteNumber(Indexed(u"prtInputMaxCapacity%d", i), kNumberPlaceholder) && ok;
        ok = WriteText(Indexed(u"prtInputModel%d", i), kTextPlaceholder) && ok;
    }
    return ok ? kSuccess : kNotAnswered;
}

WORD GNRAQueryReader::PaperHandlingPhase1(MPersistentObject& devices) {
    // Models and capacities are read once and shared by the check of every optional device.
    const std::vector<std::string> models = ReadDeviceModels();
    const InputCapacities inputs = ReadInputCapacities();
    std::vector<GPaperHandlingDevice*> all;
    // The vector keeps the devices in child order, which NameInstalledBins follows when numbering
    // bins.
    ForEachChild(&devices, [&](MPersistentObject& child) {
        if (auto* device = MClassCast<GPaperHandlingDevice>(&child))
            all.push_back(device);
    });
    // Devices that are not optional keep their installed state.
    for (GPaperHandlingDevice* device : all)
        if (device->IsOptional())
            DetectInstalled(*device, models, inputs);
    NameInstalledBins(all);
    return kSuccess;
}

// The models of the paper-handling devices the printer reports, in lower case.
std::vector<std::string> GNRAQueryReader::ReadDeviceModels() {
    std::vector<std::string> models;
    for (int i : IndexesOf(keys::kDeviceIndexRange)) {
        KvCString model;
        if (ReadText(Indexed(u"PHD%d-MODEL", i), model))
            models.push_back(Lower(model));
    }
    return models;
}

// The capacity of each input the printer reports (0 when not answered); none at all when one
// of them cannot be read.
GNRAQueryReader::InputCapacities GNRAQueryReader::ReadInputCapacities() {
    InputCapacities inputs;
    for (int i : IndexesOf(keys::kInputIndexRange)) {
        DWORD capacity = 0;
        // One unreadable input empties the whole list, so TraysReported then compares no
        // capacities and judges trays by their ids alone.
        if (!ReadNumber(Indexed(u"prtInputMaxCapacity%d", i), capacity))
            return {};
        // The placeholder counts as capacity 0, so a tray with a non-zero capacity fails to match
        // an unanswered input.
        inputs.emplace_back(i, capacity == kNumberPlaceholder ? 0 : LONG(capacity));
    }
    return inputs;
}

// Whether a model of a device has trays and the printer reports each of them, with the
// capacity the tray has where the printer reports one.
bool GNRAQueryReader::TraysReported(MPersistentObject* model, const InputCapacities& inputs) {
    // A model without tray children answers false.
    bool any = false;
    for (MPersistentObject* child : ChildrenOf(model)) {
        auto* tray = MClassCast<GTray>(child);
        if (!tray)
            continue;
        any = true;
        const int index = InputIndexOfTray(tray->GetTrayId());
        // A model with trays 1 and 23 needs inputs 2 and 9; an unmapped id, or input 9 reported
        // with another capacity than its tray's, rejects it.
        if (index == 0)
            return false;
        for (const auto& [input, capacity] : inputs)
            if (input == index && capacity != tray->GetCapacity())
                return false;
    }
    return any;
}

// An optional device is installed when the printer reports it as its detect mode says: by
// its name among the models, or by a model whose trays the printer reports (that model is
// then the device's).
void GNRAQueryReader::DetectInstalled(GPaperHandlingDevice& device,
                                      const std::vector<std::string>& models,
                                      const InputCapacities& inputs) {
    const std::string name = Lower(device.GetName());
    bool installed = false;
    switch (device.GetDetectMode()) {
    case GPaperHandlingDevice::kDetectNameInText:
        // An empty name never matches, though every model text contains it.
        installed = !name.empty() && std::any_of(models.begin(), models.end(), [&](auto& m) {
            return m.find(name) != std::string::npos;
        });
        break;
    case GPaperHandlingDevice::kDetectNameEquals:
        installed = std::find(models.begin(), models.end(), name) != models.end();
        break;
    case GPaperHandlingDevice::kDetectByModel: {
        std::vector<WORD> ids;
        device.ListModels(ids);
        // Ids are tried in listed order and id 0 is skipped; only the first model whose trays are
        // reported is selected.
        for (WORD id : ids)
            if (!installed && id != 0 && TraysReported(device.GetModel(id), inputs)) {
                (void)device.SelectModel(id); // one it lists: it is there
                installed = true;
            }
        break;
    }
    default:
        // Other modes leave the installed state untouched.
        return;
    }
    (void)device.SetInstalled(installed ? 1 : 0); // optional: never refused
}

// The names of the outputs, given to the bins of the installed devices in their order.
void GNRAQueryReader::NameInstalledBins(const std::vector<GPaperHandlingDevice*>& devices) {
    std::vector<KvCString> outputs;
    const std::vector<int> outputIndexes = IndexesOf(keys::kOutputIndexRange);
    for (int i : outputIndexes) {
        KvCString output;
        // If any output name is unanswered, no bin is renamed.
        if (!ReadText(Indexed(u"prtOutputName%d", i), output))
            return;
        outputs.push_back(output);
    }
    // Bins are numbered across all installed devices; bin n takes the name read for output index n
    // when the range has it, so with outputs 1 to 2 a third bin keeps its name.
    int running = 0;
    for (GPaperHandlingDevice* device : devices) {
        if (!device->IsInstalled())
            continue;
        ForEachChild(device, [&](MPersistentObject& child) {
            auto* bin = MClassCast<GBin>(&child);
            if (!bin)
                return;
            ++running;
            const auto at = std::find(outputIndexes.begin(), outputIndexes.end(), running);
            if (at != outputIndexes.end())
                bin->SetName(outputs[size_t(at - outputIndexes.begin())]);
        });
    }
}

// --- The user's media names ---------------------------------------------------------------------

WORD GNRAQueryReader::MediaNamesPhase0() {
    bool ok = true;
    for (int i : IndexesOf(keys::kMediaNameIndexRange))
        ok = WriteText(Indexed(u"MEDIA%d-NAME", i), kTextPlaceholder) && ok;
    return ok ? kSuccess : kNotAnswered;
}

WORD GNRAQueryReader::MediaNamesPhase1(MPersistentObject& names) {
    // The list is rebuilt from scratch; an unanswered index adds nothing, so the list can be
    // shorter than the range.
    names.RemoveAllChildren();
    for (int i : IndexesOf(keys::kMediaNameIndexRange)) {
        KvCString name;
        if (ReadText(Indexed(u"MEDIA%d-NAME", i), name))
            names.AddChild(new GStringAttribute(name, 0));
    }
    return kSuccess;
}
