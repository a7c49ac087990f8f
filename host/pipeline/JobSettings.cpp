#include "host/pipeline/JobSettings.h"
#include "platform/kernel/OutsideFile.h"

#include "host/pipeline/JobFilters.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/CodePage.h"
#include "platform/store/Spooler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <strings.h>

namespace hostjob {
namespace {

constexpr SettingName::Kind kNumber = SettingName::Kind::Number;
constexpr SettingName::Kind kText = SettingName::Kind::Text;
constexpr SettingName::Kind kPaper = SettingName::Kind::Paper;

constexpr SHORT kDegrees[] = {0, 90, 180, 270};
constexpr SHORT kPagesPerSheet[] = {1, 2, 4, 6, 9, 16};
constexpr SHORT kPageOrders[] = {0, 1, 2, 3};
constexpr SHORT kNoneOrTwo[] = {0, 1, 2};

// The settings a person changes most, by the names the driver's pages and the job's
// readers give them.
const SettingName kSettings[] = {
    {"paper", 260, "the paper, by name (A4, Letter, ...) or id", kPaper},
    {"orientation", 265, "degrees: 0 portrait, 90 landscape, 180, 270", kNumber, kDegrees},
    {"copies", 291, "number of copies", kNumber},
    {"collate", 292, "1 collates the copies", kNumber},
    {"duplex", 253, "0 one-sided, 1 and 2 the two binding edges", kNumber, kNoneOrTwo},
    {"pages-per-sheet", 266, "pages on one sheet: 1, 2, 4, 6, 9 or 16", kNumber, kPagesPerSheet},
    {"page-borders", 267, "1 frames each page on a sheet", kNumber},
    {"page-order", 268, "order of the pages on a sheet, 0 to 3", kNumber, kPageOrders},
    {"scale", 269, "scale in percent (100 is normal size)", kNumber},
    {"fit-to-paper", 270, "1 prints on the paper of fit-paper", kNumber},
    {"fit-paper", 272, "the paper fit-to-paper prints on (as paper)", kPaper},
    {"booklet", 279, "0 off, 1 and 2 the two bindings", kNumber, kNoneOrTwo},
    {"reverse-order", 710, "1 prints the last page first", kNumber},
    {"watermark", 383, "the watermark's name (empty: none)", kText},
    {"watermark-pages", 382, "0 every page, 1 the first only, 2 none", kNumber, kNoneOrTwo},
    {"paper-source", 258, "the first page's tray (19: none chosen)", kNumber},
    {"output-bin", 248, "output bin", kNumber},
    {"stapler", 278, "1 staples", kNumber},
    {"toner-saving", 252, "1 saves toner", kNumber},
    {"grey", 296, "1 prints in the grey levels of the colours", kNumber},
    {"x-resolution", 323, "dots per inch across", kNumber},
    {"y-resolution", 324, "dots per inch down", kNumber},
};

// The watermark chosen (383) and the pages it goes on (382: 2 for none), the watermark list
// of the printer (key 378 inside 366) and the name of an entry (384).
constexpr uint32_t kWatermarkKey = 383;
constexpr uint32_t kWatermarkPagesKey = 382;
constexpr SHORT kNoWatermarkPages = 2;
constexpr uint32_t kWatermarkListKey = 378;
constexpr uint32_t kWatermarkNameKey = 384;

std::u16string Utf16(const std::string& text) {
    const int length = int(text.size());
    if (length == 0)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
    return out;
}

// A text as the settings keep narrow strings: in the machine's code page. nullopt when it
// has characters the code page cannot write.
std::optional<std::string> InCodePage(const std::string& utf8) {
    const std::u16string wide = Utf16(utf8);
    if (wide.empty())
        return std::string();
    BOOL lost = 0;
    const int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, &lost);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), n, nullptr,
                            &lost);
    if (n <= 0 || lost)
        return std::nullopt;
    return out;
}

std::string Utf8(const KvCString& text) {
    const int length = int(text.length());
    if (length == 0)
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::u16string wide(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(m > 0 ? m : 0), '\0');
    if (m > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), m, nullptr,
                            nullptr);
    return out;
}

// Every attribute of the key below the object, depth first.
void Collect(MPersistentObject* object, uint32_t key, std::vector<MPersistentObject*>& found) {
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance()) {
        MPersistentObject* child = children->Current();
        if (child->Key() == key)
            found.push_back(child);
        Collect(child, key, found);
    }
}

// The names of the printer's watermarks (the empty name, which stands for none, left out).
std::vector<std::string> WatermarkNames(GState& settings) {
    std::vector<std::string> names;
    MPersistentObject* list = settings.FindByKey(kWatermarkListKey);
    std::unique_ptr<MChildIterator> entries(list ? list->NewChildIterator() : nullptr);
    while (entries && entries->Advance()) {
        auto* name =
            dynamic_cast<GStringAttribute*>(entries->Current()->FindByKey(kWatermarkNameKey));
        if (name && name->GetValue().length() > 0)
            names.push_back(Utf8(name->GetValue()));
    }
    return names;
}

// The papers of the printer's paper sizes, by their names and ids, in their order; each
// once (the sizes hold a paper for each resolution), and without the templates of the
// custom sizes (ids from 16384).
constexpr WORD kFirstCustomId = 16384;

void Papers(MPersistentObject* object, std::vector<std::pair<std::string, WORD>>& papers) {
    if (!object)
        return;
    if (auto* media = dynamic_cast<GMedia*>(object);
        media && media->GetMediaId() < kFirstCustomId) {
        const KvCString& name = media->GetName();
        std::string text(name.data(), name.length());
        bool listed = false;
        for (const auto& paper : papers)
            listed = listed || paper.first == text;
        if (!listed)
            papers.emplace_back(std::move(text), media->GetMediaId());
    }
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance())
        Papers(children->Current(), papers);
}

// Choosing a watermark by name puts it on every page when none was chosen before, and the
// empty name chooses none, as the watermark choice on the sheet does.
void PlaceWatermark(GState& settings, bool chosen) {
    std::vector<MPersistentObject*> pages;
    Collect(&settings, kWatermarkPagesKey, pages);
    for (MPersistentObject* object : pages) {
        auto* value = dynamic_cast<GValueAttribute*>(object);
        if (value && !chosen)
            value->SetValue(kNoWatermarkPages);
        else if (value && value->GetValue() == kNoWatermarkPages)
            value->SetValue(0);
    }
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// "0, 90, 180 or 270".
std::string Choices(std::span<const SHORT> choices) {
    std::string text;
    for (size_t i = 0; i < choices.size(); ++i)
        text += (i == 0                    ? ""
                 : i + 1 == choices.size() ? " or "
                                           : ", ") +
                std::to_string(choices[i]);
    return text;
}

} // namespace

const SettingName* FindSetting(const std::string& name) {
    for (const SettingName& setting : kSettings)
        if (name == setting.name)
            return &setting;
    return nullptr;
}

const SettingName* FindSetting(uint32_t key) {
    for (const SettingName& setting : kSettings)
        if (key == setting.key)
            return &setting;
    return nullptr;
}

std::string SettingNamesHelp(const std::string& indent) {
    std::string text;
    for (const SettingName& setting : kSettings) {
        std::string line = indent + setting.name + " (" + std::to_string(setting.key) + ")";
        line.resize(std::max(line.size() + 1, indent.size() + 24), ' ');
        text += line + setting.meaning + "\n";
    }
    return text;
}

std::optional<Assignment> ParseAssignment(const std::string& text, std::string& problem) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        problem = "--set takes NAME=VALUE or KEY=VALUE, not '" + text + "'";
        return std::nullopt;
    }
    Assignment assignment;
    assignment.given = text;
    assignment.name = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    long key = 0;
    const SettingName* named = FindSetting(assignment.name);
    if (!named && ParseNumber(assignment.name, 1, 0x7FFFFFFF, key))
        named = FindSetting(uint32_t(key));
    if (named) {
        assignment.key = named->key;
        assignment.kind = named->kind;
    } else if (key > 0) {
        assignment.key = uint32_t(key);
    } else {
        problem = "no setting '" + assignment.name +
                  "' (see --help for the names; a key number serves too)";
        return std::nullopt;
    }
    long number = 0;
    const bool isNumber = ParseNumber(value, -32768, 32767, number);
    assignment.number = SHORT(number);
    if (assignment.kind == kText || (assignment.kind == kPaper && !isNumber)) {
        assignment.value = value;
        if (assignment.kind == kPaper && value.empty()) {
            problem = "'" + assignment.name + "' takes a paper's name or id, not nothing";
            return std::nullopt;
        }
        return assignment;
    }
    if (!isNumber) {
        problem =
            "'" + assignment.name + "' takes a number from -32768 to 32767, not '" + value + "'";
        return std::nullopt;
    }
    if (named && !named->choices.empty() &&
        std::find(named->choices.begin(), named->choices.end(), assignment.number) ==
            named->choices.end()) {
        problem =
            "'" + assignment.name + "' takes " + Choices(named->choices) + ", not '" + value + "'";
        return std::nullopt;
    }
    return assignment;
}

bool Apply(GState& settings, const Assignment& assignment, MPersistentObject* paperSizes,
           std::string& problem) {
    std::vector<MPersistentObject*> found;
    Collect(&settings, assignment.key, found);
    const std::string& name = assignment.name;
    if (found.empty()) {
        problem = "the printer's settings hold no '" + name + "' (key " +
                  std::to_string(assignment.key) + "); setting it would change nothing";
        return false;
    }
    SHORT number = assignment.number;
    std::optional<std::string> text;
    if (assignment.kind == kPaper && !assignment.value.empty()) {
        std::vector<std::pair<std::string, WORD>> papers;
        Papers(paperSizes, papers);
        std::string names;
        bool known = false;
        for (const auto& [paper, id] : papers) {
            names += (names.empty() ? "" : ", ") + paper;
            if (strcasecmp(paper.c_str(), assignment.value.c_str()) == 0) {
                number = SHORT(id);
                known = true;
            }
        }
        if (!known) {
            problem = "the printer has no paper '" + assignment.value + "' (papers: " + names + ")";
            return false;
        }
    } else if (assignment.kind == kText) {
        text = InCodePage(assignment.value);
        if (!text) {
            problem = "'" + assignment.value + "' cannot be written in the machine's code page " +
                      std::to_string(GetACP());
            return false;
        }
        if (assignment.key == kWatermarkKey && !text->empty()) {
            const std::vector<std::string> watermarks = WatermarkNames(settings);
            bool known = false;
            for (const std::string& watermark : watermarks)
                known = known || watermark == assignment.value;
            if (!known) {
                problem = "the printer has no watermark '" + assignment.value + "' (" +
                          (watermarks.empty() ? std::string("it has none with a name")
                                              : "watermarks: " + Joined(watermarks)) +
                          ")";
                return false;
            }
        }
    }
    for (MPersistentObject* object : found) {
        auto* value = dynamic_cast<GValueAttribute*>(object);
        auto* string = dynamic_cast<GStringAttribute*>(object);
        if (text ? !string : !value) {
            problem = "'" + name + "' (key " + std::to_string(assignment.key) + ") is " +
                      (string  ? "a text"
                       : value ? "a number"
                               : "no single value") +
                      " in the printer's settings";
            return false;
        }
    }
    for (MPersistentObject* object : found) {
        if (text)
            static_cast<GStringAttribute*>(object)->SetValue(KvCString(text->c_str()));
        else
            static_cast<GValueAttribute*>(object)->SetValue(number);
    }
    if (assignment.key == kWatermarkKey)
        PlaceWatermark(settings, !text->empty());
    return true;
}

std::optional<std::vector<uint8_t>> ReadRecordFile(const std::string& file, std::string& problem) {
    std::optional<std::vector<uint8_t>> read =
        readOutsideFile(file, OutsideKind::kSettingsRecord, problem);
    if (!read)
        return std::nullopt;
    std::vector<uint8_t>& bytes = *read;
    constexpr size_t kSizeFieldsEnd = offsetof(DEVMODEW, dmFields);
    if (bytes.size() < kSizeFieldsEnd) {
        problem = "'" + file + "' holds " + std::to_string(bytes.size()) +
                  " bytes, too few for a settings record";
        return std::nullopt;
    }
    const size_t size = Word(bytes, offsetof(DEVMODEW, dmSize));
    const size_t extra = Word(bytes, offsetof(DEVMODEW, dmDriverExtra));
    if (size < kSizeFieldsEnd + 4 || size > sizeof(DEVMODEW)) {
        problem = "'" + file + "' is not a settings record: its public part would be " +
                  std::to_string(size) + " bytes long";
        return std::nullopt;
    }
    if (size + extra > bytes.size()) {
        problem = "'" + file + "' is cut short: the record says it has " +
                  std::to_string(size + extra) + " bytes, the file holds " +
                  std::to_string(bytes.size());
        return std::nullopt;
    }
    bytes.resize(size + extra);
    // A record of an older, shorter public part still goes in a buffer that holds every
    // field of today's, as the driver reads them.
    if (bytes.size() < sizeof(DEVMODEW))
        bytes.resize(sizeof(DEVMODEW), 0);
    return bytes;
}

} // namespace hostjob

std::string settingName(uint32_t key) {
    const hostjob::SettingName* setting = hostjob::FindSetting(key);
    return setting ? setting->name : "";
}
