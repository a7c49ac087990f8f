// The registry agent's query reader: fills the device section (228) of a printer's settings
// from what the agent has learnt of the printer. In phase 0 it writes, for every object the
// settings ask about, a placeholder under the object's name in the printer's data (6400 for
// a number, a single space for a text, an empty block for binary data); the agent is then
// asked to refresh the printer (the provider's request cycle); in phase 1 the values are read
// back, and each answered one is stored in the settings. A value still holding its
// placeholder was not answered.
//
// Result codes: 0 success, 1 not answered or nothing to do, 6 no reader for the attribute, 8
// the reported model is none of the known models, 602 the request cycle failed.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "model/GDeviceQueryReaderBase.h"

#include <string>
#include <utility>
#include <vector>

class GDriverObjectBase;
class GNRAProvider;
class GPaperHandlingDevice;
class MPersistentObject;

class GNRAQueryReader : public GDeviceQueryReaderBase {
public:
    static constexpr WORD kSuccess = 0;
    static constexpr WORD kNotAnswered = 1;
    static constexpr WORD kNoReader = 6;
    static constexpr WORD kUnknownModel = 8;
    static constexpr WORD kRequestFailed = 602;
    static constexpr DWORD kNumberPlaceholder = 6400;
    static constexpr const char16_t* kAgentName = u"TarnNRA";

    // Opens the driver object's printer with all access, names the agent in its data, clears
    // the update flag and reads the model name the agent reported last.
    GNRAQueryReader(GNRAProvider& provider, const char* requestName, GDriverObjectBase& driver,
                    DWORD argument);
    ~GNRAQueryReader() override;

    // Fills the device section of the settings; with a non-zero argument the reported model
    // must be one of the known models.
    WORD Run(MPersistentObject* settings, DWORD argument) override;
    bool HasModelName() const override { return firstString_.length() != 0; }
    HANDLE GetPrinter() const { return printer_; }

    // The phases on one attribute of the settings (its key and class choose the reader).
    WORD Phase0(MPersistentObject& attribute);
    WORD Phase1(MPersistentObject& attribute);

private:
    // Printer data of the reader's printer. Reads answer false when there is no value of
    // the right type; a text still holding its placeholder counts as not answered.
    bool WriteNumber(const std::u16string& name, DWORD value);
    bool WriteText(const std::u16string& name, const std::u16string& text);
    bool WriteBlock(const std::u16string& name, const std::vector<BYTE>& block);
    bool ReadNumber(const std::u16string& name, DWORD& value);
    bool ReadText(const std::u16string& name, KvCString& text);
    bool ReadBlock(const std::u16string& name, std::vector<BYTE>& block);
    bool AnsweredNumber(const std::u16string& name, DWORD& value);

    // The indexes of a range of the settings (none without it).
    std::vector<int> IndexesOf(uint32_t rangeKey);
    WORD DevicePhase0(MPersistentObject& device);
    WORD DevicePhase1(MPersistentObject& device);
    WORD PaperHandlingPhase0();
    WORD PaperHandlingPhase1(MPersistentObject& devices);
    // The steps of PaperHandlingPhase1.
    using InputCapacities = std::vector<std::pair<int, LONG>>;
    std::vector<std::string> ReadDeviceModels();
    InputCapacities ReadInputCapacities();
    bool TraysReported(MPersistentObject* model, const InputCapacities& inputs);
    void DetectInstalled(GPaperHandlingDevice& device, const std::vector<std::string>& models,
                         const InputCapacities& inputs);
    void NameInstalledBins(const std::vector<GPaperHandlingDevice*>& devices);
    WORD MediaNamesPhase0();
    WORD MediaNamesPhase1(MPersistentObject& names);

    HANDLE printer_ = nullptr;
    KvCString requestName_;
    MPersistentObject* settings_ = nullptr;
    DWORD argument_ = 0;
    GNRAProvider& provider_;
};
