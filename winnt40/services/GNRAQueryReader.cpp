#include "winnt40/services/GNRAQueryReader.h"

#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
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

// The device section and what it holds.
constexpr uint32_t kDevice = 228;
constexpr uint32_t kModelName = 229;
constexpr uint32_t kKnownModels = 230;
constexpr uint32_t kStatus = 313;
constexpr uint32_t kMemory = 202;
constexpr uint32_t kDuplexUnit = 204;
constexpr uint32_t kMemorySize = 201;
constexpr uint32_t kCollation = 231;
constexpr uint32_t kFirstInput = 980;
constexpr uint32_t kPaperHandling = 90;
constexpr uint32_t kMediaNames = 701;
constexpr uint32_t kDisks = 226;
constexpr uint32_t kHeldJobs = 441;
// The index ranges.
constexpr uint32_t kDeviceIndexes = 232;
constexpr uint32_t kInputIndexes = 233;
constexpr uint32_t kOutputIndexes = 234;
constexpr uint32_t kDiskIndexes = 236;
constexpr uint32_t kMediaNameIndexes = 700;

// The status of a device section read from the printer.
constexpr SHORT kStatusRead = 2;
constexpr SHORT kStatusNotRead = 1;
// Bytes of memory the driver's work area takes per unit of the memory range.
constexpr DWORD kMemoryUnit = 10486;
// A disk the printer reports as a hard disk.
constexpr DWORD kHardDisk = 3;
constexpr char16_t kTextPlaceholder[] = u" ";

std::u16string Indexed(const char16_t* pattern, int index) {
    std::u16string name = pattern;
    const std::string digits = std::to_string(index);
    const size_t at = name.find(u"%d");
    return name.replace(at, 2, std::u16string(digits.begin(), digits.end()));
}

std::string Lower(const KvCString& text) {
    std::string lower(text.data(), text.length());
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The combination of the phases of several attributes: a code other than 0 and 6 wins (the
// first such); 0 beats 6.
WORD Combine(WORD sofar, WORD next) {
    if (sofar != GNRAQueryReader::kSuccess && sofar != GNRAQueryReader::kNoReader)
        return sofar;
    if (next != GNRAQueryReader::kNoReader)
        return next;
    return sofar;
}

// The input index of a tray id; 0 for an id the printer does not report.
int InputIndexOfTray(WORD id) {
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
        return id >= 21 && id <= 26 ? id - 14 : 0;
    }
}

} // namespace

GNRAQueryReader::GNRAQueryReader(GNRAProvider& provider, const char* requestName,
                                 GDriverObjectBase& driver, DWORD argument)
    : GDeviceQueryReaderBase(0, 0, driver.GetPrinterName()),
      requestName_(requestName ? requestName : ""), argument_(argument), provider_(provider) {
    std::u16string name(printerName_.data(), printerName_.length());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &printer_, &defaults))
        printer_ = nullptr;
    WriteText(u"RegistryAgentName", kAgentName);
    WriteNumber(u"TarnrdbUpdateRequest", 0);
    KvCString model;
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
    if (GetPrinterDataW(printer_, valueName.data(), &type, reinterpret_cast<BYTE*>(&read),
                        sizeof read, &needed) != ERROR_SUCCESS ||
        needed != sizeof read)
        return false;
    value = read;
    return true;
}

bool GNRAQueryReader::AnsweredNumber(const std::u16string& name, DWORD& value) {
    return ReadNumber(name, value) && value != kNumberPlaceholder;
}

bool GNRAQueryReader::ReadText(const std::u16string& name, KvCString& text) {
    if (!printer_)
        return false;
    std::u16string valueName = name;
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer_, valueName.data(), &type, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<char16_t> buffer(needed / sizeof(char16_t) + 1, 0);
    if (GetPrinterDataW(printer_, valueName.data(), &type, reinterpret_cast<BYTE*>(buffer.data()),
                        needed, &needed) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    std::u16string read(buffer.data(), needed / sizeof(char16_t));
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
    auto* range = settings_ ? MClassCast<GRangeAttribute>(settings_->FindByKey(rangeKey)) : nullptr;
    for (int i = range ? range->GetMinimum() : 1; range && i <= range->GetMaximum(); ++i)
        indexes.push_back(i);
    return indexes;
}

// --- The run ------------------------------------------------------------------------------------

WORD GNRAQueryReader::Run(MPersistentObject* settings, DWORD argument) {
    WORD result = kNotAnswered;
    settings_ = settings;
    argument_ = argument;
    auto* device =
        settings ? MClassCast<GAttributeComposite>(settings->FindByKey(kDevice)) : nullptr;
    if (!device) {
        settings_ = nullptr;
        return result;
    }
    const WORD prepared = Phase0(*device);
    if (prepared != kSuccess && prepared != kNoReader) {
        settings_ = nullptr;
        return prepared;
    }
    result = kRequestFailed;
    WriteNumber(u"TarnrdbUpdateRequest", 1);
    const bool answered = provider_.SendRequest6() && provider_.SendRequest1();
    if (!answered)
        WriteNumber(u"TarnrdbUpdateRequest", 0);
    provider_.ResetConnection();
    if (answered)
        result = Phase1(*device);
    settings_ = nullptr;
    return result;
}

WORD GNRAQueryReader::Phase0(MPersistentObject& attribute) {
    const uint32_t key = attribute.Key();
    const bool value = MClassCast<GValueAttribute>(&attribute) != nullptr;
    const bool composite = MClassCast<GAttributeComposite>(&attribute) != nullptr;
    auto written = [](bool ok) { return ok ? kSuccess : kNotAnswered; };
    if (key == kDevice && composite)
        return DevicePhase0(attribute);
    if (key == kMemory && MClassCast<GRangeAttribute>(&attribute))
        return written(WriteNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY", kNumberPlaceholder));
    if (value && key == kDuplexUnit)
        return written(WriteNumber(u"prtMediaPathType2", kNumberPlaceholder));
    if (value && key == kMemorySize)
        return written(WriteNumber(u"hrMemorySize", kNumberPlaceholder));
    if (value && key == kCollation)
        return written(WriteNumber(u"KRAV_MODE", kNumberPlaceholder));
    if (value && key == kFirstInput)
        return written(WriteNumber(u"prtInputMaxCapacity1", kNumberPlaceholder));
    if (value && key == kHeldJobs)
        return written(WriteNumber(u"HELD-JOB-ENABLE", kNumberPlaceholder));
    if (value && key == kDisks) {
        bool ok = true;
        for (int i : IndexesOf(kDiskIndexes))
            ok = WriteNumber(Indexed(u"hrDiskStorageMedia%d", i), kNumberPlaceholder) && ok;
        return written(ok);
    }
    if (composite && key == kPaperHandling)
        return PaperHandlingPhase0();
    if (composite && key == kMediaNames)
        return MediaNamesPhase0();
    return kNoReader;
}

WORD GNRAQueryReader::Phase1(MPersistentObject& attribute) {
    const uint32_t key = attribute.Key();
    auto* value = MClassCast<GValueAttribute>(&attribute);
    const bool composite = MClassCast<GAttributeComposite>(&attribute) != nullptr;
    DWORD answer = 0;
    if (key == kDevice && composite)
        return DevicePhase1(attribute);
    if (auto* range = MClassCast<GRangeAttribute>(&attribute); range && key == kMemory) {
        if (!AnsweredNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY", answer))
            return kNotAnswered;
        const DWORD units = answer / kMemoryUnit;
        range->SetValue(SHORT(std::min<DWORD>(units, DWORD(range->GetMaximum()))));
        return kSuccess;
    }
    if (value && (key == kDuplexUnit || key == kFirstInput)) {
        const char16_t* name = key == kDuplexUnit ? u"prtMediaPathType2" : u"prtInputMaxCapacity1";
        const bool answered = AnsweredNumber(name, answer);
        value->SetValue(answered ? 1 : 0);
        return answered ? kSuccess : kNotAnswered;
    }
    if (value && key == kMemorySize) {
        if (!AnsweredNumber(u"hrMemorySize", answer))
            return kNotAnswered;
        value->SetValue(SHORT(answer >> 10));
        return kSuccess;
    }
    if (value && key == kCollation) {
        const bool read = ReadNumber(u"KRAV_MODE", answer);
        value->SetValue(read && answer >= 3 && answer <= 5 ? 1 : 0);
        return read && answer != kNumberPlaceholder ? kSuccess : kNotAnswered;
    }
    if (value && key == kHeldJobs) {
        if (!AnsweredNumber(u"HELD-JOB-ENABLE", answer))
            return kNotAnswered;
        if (answer == 1)
            value->SetValue(0);
        else if (answer == 2)
            value->SetValue(1);
        return kSuccess;
    }
    if (value && key == kDisks) {
        value->SetValue(0);
        for (int i : IndexesOf(kDiskIndexes))
            if (AnsweredNumber(Indexed(u"hrDiskStorageMedia%d", i), answer) && answer == kHardDisk)
                value->SetValue(SHORT(value->GetValue() + 1));
        return kSuccess;
    }
    if (composite && key == kPaperHandling)
        return PaperHandlingPhase1(attribute);
    if (composite && key == kMediaNames)
        return MediaNamesPhase1(attribute);
    return kNoReader;
}

// --- The device section -------------------------------------------------------------------------

WORD GNRAQueryReader::DevicePhase0(MPersistentObject& device) {
    if (!WriteText(u"MODEL_NAME", kTextPlaceholder))
        return kNotAnswered;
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
        bool known = argument_ == 0;
        if (!known) {
            const std::string wanted = Lower(model);
            MPersistentObject* models = device.FindByKey(kKnownModels);
            std::unique_ptr<MChildIterator> it(models ? models->NewChildIterator() : nullptr);
            while (it && it->Advance() && !known)
                if (auto* text = MClassCast<GStringAttribute>(it->Current()))
                    known = Lower(text->GetValue()) == wanted;
        }
        if (!known) {
            result = kUnknownModel;
        } else {
            if (auto* name = MClassCast<GStringAttribute>(device.FindByKey(kModelName)))
                name->SetValue(model);
            result = kSuccess;
            std::unique_ptr<MChildIterator> it(device.NewChildIterator());
            while (it && it->Advance()) {
                const WORD child = Phase1(*it->Current());
                result = Combine(result, child == kNoReader ? kSuccess : child);
            }
        }
    }
    if (auto* status = MClassCast<GValueAttribute>(device.FindByKey(kStatus)))
        status->SetValue(result == kSuccess ? kStatusRead : kStatusNotRead);
    return result;
}

// --- Paper-handling devices ---------------------------------------------------------------------

WORD GNRAQueryReader::PaperHandlingPhase0() {
    bool ok = true;
    for (int i : IndexesOf(kDeviceIndexes)) {
        ok = WriteText(Indexed(u"PHD%d-MODEL", i), kTextPlaceholder) && ok;
        ok = WriteBlock(Indexed(u"PHD%d-DEVICE-MEMORY", i), {}) && ok;
    }
    for (int i : IndexesOf(kOutputIndexes))
        ok = WriteText(Indexed(u"prtOutputName%d", i), kTextPlaceholder) && ok;
    for (int i : IndexesOf(kInputIndexes)) {
        ok = WriteNumber(Indexed(u"prtInputMaxCapacity%d", i), kNumberPlaceholder) && ok;
        ok = WriteText(Indexed(u"prtInputModel%d", i), kTextPlaceholder) && ok;
    }
    return ok ? kSuccess : kNotAnswered;
}

WORD GNRAQueryReader::PaperHandlingPhase1(MPersistentObject& devices) {
    std::vector<std::string> models;
    for (int i : IndexesOf(kDeviceIndexes)) {
        KvCString model;
        if (ReadText(Indexed(u"PHD%d-MODEL", i), model))
            models.push_back(Lower(model));
    }
    // The capacity of each input the printer reports (0 when not answered); none at all when
    // one of them cannot be read.
    std::vector<std::pair<int, LONG>> inputs;
    bool haveInputs = true;
    for (int i : IndexesOf(kInputIndexes)) {
        DWORD capacity = 0;
        if (!ReadNumber(Indexed(u"prtInputMaxCapacity%d", i), capacity)) {
            haveInputs = false;
            break;
        }
        inputs.emplace_back(i, capacity == kNumberPlaceholder ? 0 : LONG(capacity));
    }
    if (!haveInputs)
        inputs.clear();
    auto traysPass = [&](MPersistentObject* model) {
        bool any = false;
        std::unique_ptr<MChildIterator> it(model ? model->NewChildIterator() : nullptr);
        while (it && it->Advance()) {
            auto* tray = MClassCast<GTray>(it->Current());
            if (!tray)
                continue;
            any = true;
            const int index = InputIndexOfTray(tray->GetTrayId());
            if (index == 0)
                return false;
            for (const auto& [input, capacity] : inputs)
                if (input == index && capacity != tray->GetCapacity())
                    return false;
        }
        return any;
    };

    std::vector<GPaperHandlingDevice*> all;
    {
        std::unique_ptr<MChildIterator> it(devices.NewChildIterator());
        while (it && it->Advance())
            if (auto* device = MClassCast<GPaperHandlingDevice>(it->Current()))
                all.push_back(device);
    }
    for (GPaperHandlingDevice* device : all) {
        if (!device->IsOptional())
            continue;
        const std::string name = Lower(device->GetName());
        bool installed = false;
        switch (device->GetDetectMode()) {
        case GPaperHandlingDevice::kDetectNameInText:
            installed = !name.empty() && std::any_of(models.begin(), models.end(), [&](auto& m) {
                return m.find(name) != std::string::npos;
            });
            break;
        case GPaperHandlingDevice::kDetectNameEquals:
            installed = std::find(models.begin(), models.end(), name) != models.end();
            break;
        case GPaperHandlingDevice::kDetectByModel: {
            std::vector<WORD> ids;
            device->ListModels(ids);
            for (WORD id : ids)
                if (!installed && id != 0 && traysPass(device->GetModel(id))) {
                    (void)device->SelectModel(id); // one it lists: it is there
                    installed = true;
                }
            break;
        }
        default:
            continue;
        }
        (void)device->SetInstalled(installed ? 1 : 0); // optional: never refused
    }

    // The names of the outputs, given to the bins of the installed devices in their order.
    std::vector<KvCString> outputs;
    const std::vector<int> outputIndexes = IndexesOf(kOutputIndexes);
    for (int i : outputIndexes) {
        KvCString output;
        if (!ReadText(Indexed(u"prtOutputName%d", i), output)) {
            outputs.clear();
            break;
        }
        outputs.push_back(output);
    }
    if (!outputs.empty()) {
        int running = 0;
        for (GPaperHandlingDevice* device : all) {
            if (!device->IsInstalled())
                continue;
            std::unique_ptr<MChildIterator> it(device->NewChildIterator());
            while (it && it->Advance()) {
                auto* bin = MClassCast<GBin>(it->Current());
                if (!bin)
                    continue;
                ++running;
                const auto at = std::find(outputIndexes.begin(), outputIndexes.end(), running);
                if (at != outputIndexes.end())
                    bin->SetName(outputs[size_t(at - outputIndexes.begin())]);
            }
        }
    }
    return kSuccess;
}

// --- The user's media names ---------------------------------------------------------------------

WORD GNRAQueryReader::MediaNamesPhase0() {
    bool ok = true;
    for (int i : IndexesOf(kMediaNameIndexes))
        ok = WriteText(Indexed(u"MEDIA%d-NAME", i), kTextPlaceholder) && ok;
    return ok ? kSuccess : kNotAnswered;
}

WORD GNRAQueryReader::MediaNamesPhase1(MPersistentObject& names) {
    names.RemoveAllChildren();
    for (int i : IndexesOf(kMediaNameIndexes)) {
        KvCString name;
        if (ReadText(Indexed(u"MEDIA%d-NAME", i), name))
            names.AddChild(new GStringAttribute(name, 0));
    }
    return kSuccess;
}
