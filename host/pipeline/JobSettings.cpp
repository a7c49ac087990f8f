#include "host/pipeline/JobSettings.h"
#include "platform/kernel/OutsideFile.h"

#include "host/pipeline/JobFilters.h"
#include "host/pipeline/NumberText.h"
#include "model/GBin.h"
#include "model/GConfiguration.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/MediaTypeNames.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "model/SettingValues.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentAssociation.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Resource.h"
#include "platform/store/Spooler.h"
#include "platform/ui/DialogTemplate.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GUIDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <strings.h>
#include <utility>

namespace hostjob {
namespace {

constexpr SettingName::Kind kNumber = SettingName::Kind::Number;
constexpr SettingName::Kind kText = SettingName::Kind::Text;
constexpr SettingName::Kind kPaper = SettingName::Kind::Paper;
constexpr SettingName::Kind kSource = SettingName::Kind::Source;

constexpr SHORT kDegrees[] = {0, 90, 180, 270};
constexpr SHORT kPagesPerSheet[] = {1, 2, 4, 6, 9, 16};
constexpr SHORT kPageOrders[] = {0, 1, 2, 3};
constexpr SHORT kNoneOrTwo[] = {0, 1, 2};
// A check box of the sheet writes 1 or 0, and nothing else.
constexpr SHORT kOffOrOn[] = {0, 1};

// The settings a person changes most, by the names the driver's pages and the job's
// readers give them.
const SettingName kSettings[] = {
    {"paper",
     keys::kPaperSize,
     "a paper 'tarnhost caps' lists, by number or name (9 or A4)",
     kPaper,
     {},
     0,
     DM_PAPERSIZE},
    {"orientation", keys::kOrientation, "degrees: 0 portrait, 90 landscape, 180, 270", kNumber,
     kDegrees},
    {"copies",
     keys::kCopies,
     "number of copies, 1 to what 'tarnhost caps' says",
     kNumber,
     {},
     keys::kCopiesRange,
     DM_COPIES},
    {"collate", keys::kCollate, "1 collates the copies (where the printer collates)", kNumber,
     kOffOrOn, 0, DM_COLLATE},
    // The values name edges of the paper, as the job tells the printer (BINDING=SHORTEDGE,
    // LONGEDGE): which edge of the page that is depends on the orientation.
    {"duplex", keys::kDuplex,
     "0 one-sided; 1 binds the paper's short edge, the top of a portrait page and the side of "
     "a landscape one; 2 binds its long edge, the side of a portrait page and the top of a "
     "landscape one (with the duplex unit)",
     kNumber, kNoneOrTwo, keys::kDuplexRange},
    {"pages-per-sheet", keys::kPagesPerSheet, "pages on one sheet: 1, 2, 4, 6, 9 or 16", kNumber,
     kPagesPerSheet},
    {"page-borders", keys::kPageBorders, "1 frames each page on a sheet", kNumber, kOffOrOn},
    {"page-order", keys::kPageOrder, "order of the pages on a sheet, 0 to 3", kNumber, kPageOrders},
    {"scale",
     keys::kScale,
     "scale in percent (100 is normal size), in the printer's range",
     kNumber,
     {},
     keys::kScaleRange},
    {"fit-to-paper", keys::kPrintOnOtherPaper, "1 prints on the paper of fit-paper", kNumber,
     kOffOrOn},
    {"fit-paper", keys::kTargetPaper, "the paper fit-to-paper prints on (as paper)", kPaper},
    {"booklet", keys::kBooklet, "0 off, 1 and 2 the two bindings (with duplex on)", kNumber,
     kNoneOrTwo},
    {"reverse-order", keys::kReversePageOrder, "1 prints the last page first", kNumber, kOffOrOn},
    {"watermark", keys::kWatermarkName, "the watermark's name (empty: none)", kText},
    {"watermark-pages", keys::kWatermarkPlacement, "0 every page, 1 the first only, 2 none",
     kNumber, kNoneOrTwo},
    {"paper-source",
     keys::kPaperSource,
     "a source 'tarnhost caps' lists as bins, by number or name",
     kSource,
     {},
     0,
     DM_DEFAULTSOURCE},
    {"output-bin", keys::kOutputBin,
     "an output bin the printer's sheet offers: 1 its own, from 30 those of an installed "
     "accessory",
     kNumber},
    {"stapler", keys::kStapling, "1 staples (with the stapling finisher installed)", kNumber,
     kOffOrOn},
    {"toner-saving", keys::kTonerSaving, "1 saves toner", kNumber, kOffOrOn},
    {"grey", keys::kColourMode, "1 prints in the grey levels of the colours", kNumber, kOffOrOn},
    {"x-resolution",
     keys::kResolutionX,
     "dots per inch across, of a resolution 'tarnhost caps' lists",
     kNumber,
     {},
     0,
     DM_PRINTQUALITY},
    {"y-resolution",
     keys::kResolutionY,
     "dots per inch down, of a resolution 'tarnhost caps' lists",
     kNumber,
     {},
     0,
     DM_YRESOLUTION},
};

// --- Keys by number ----------------------------------------------------------------------

using Takes = NumberedSetting::Takes;

constexpr SHORT kNoneOneOrTwo[] = {0, 1, 2};
constexpr SHORT kBitsPerPixel[] = {1, 2};
// The sheet papers a booklet is folded from.
constexpr SHORT kBookletSheets[] = {1, 6, 21, 22, 23, 39, 40};
constexpr SHORT kColourTreatments[] = {6, 7, 8, 9, 10};
constexpr SHORT kGrayConversions[] = {18, 22};
constexpr SHORT kEnhancements[] = {0, 141, 180, 212};
constexpr SHORT kPaperTabs[] = {2, 3};
constexpr SHORT kBinders[] = {0, 1, 3};
constexpr SHORT kExtensionIndexes[] = {0, 1, 2, 3, 100};
constexpr SHORT kAlwaysZero[] = {0};
// The first page's pick before any was made.
constexpr SHORT kNoPick[] = {0};

constexpr NumberedSetting Choice(uint32_t key, std::span<const SHORT> choices) {
    return {key, Takes::Choices, choices};
}
constexpr NumberedSetting Bounds(uint32_t key, SHORT low, SHORT high) {
    return {key, Takes::Bounds, {}, low, high};
}
constexpr NumberedSetting Flag(uint32_t key) { return Choice(key, kOffOrOn); }
constexpr NumberedSetting Of(uint32_t key, Takes takes, uint32_t list = 0,
                             std::span<const SHORT> also = {}) {
    return {key, takes, also, 1, 32767, list};
}

// Every setting of a printer's settings (but the installable options, which a job never sets)
// that no name above stands for, with the values the job's readers, the pages and the driver
// read of it.
const NumberedSetting kNumbered[] = {
    // The quality preset the user keeps for the layout page's "custom" choice: its fields take
    // what the settings they are copied to take.
    Bounds(keys::kPresetEnhancement, 0, 4),
    Bounds(keys::kPresetPageProtection, 0, 5),
    Flag(keys::kPresetTrueTypeAsBitmaps),
    Flag(keys::kPresetRasterOption),
    Of(keys::kPresetResolutionX, Takes::Resolution),
    Of(keys::kPresetResolutionY, Takes::Resolution),
    Choice(keys::kPresetBitsPerPixel, kBitsPerPixel),
    Bounds(keys::kPresetOutputMode, 0, 3),
    Flag(keys::kPresetEdgeToEdge),
    Flag(keys::kPresetWatermarkGrayscale),
    Flag(keys::kPresetCleaning),
    Choice(keys::kPresetResolutionEnhancement, kEnhancements),
    Choice(keys::kPresetGrayConversion, kGrayConversions),
    Flag(keys::kGlossPresetField),
    // Copies: the document's and the page's, which the job's copies fill in.
    Of(keys::kDocumentCopies, Takes::Range, keys::kCopiesRange),
    Of(keys::kPageCopies, Takes::Range, keys::kCopiesRange),
    // Quality and output (the job control's RET=, PAGEPROTECT=, the output modes).
    Bounds(keys::kEnhancementLevel, 0, 4),
    Bounds(keys::kPageProtection, 0, 5),
    Bounds(keys::kOutputMode, 0, 3),
    Flag(keys::kRasterOption),
    Flag(keys::kTrueTypeAsBitmaps),
    Flag(keys::kRasterCompression),
    Bounds(keys::kCompressionChoice, 0, 2),
    Choice(keys::kBitsPerPixel, kBitsPerPixel),
    Choice(keys::kResolutionEnhancement, kEnhancements),
    Bounds(keys::kBitsPerPixelMask, 0, 3),
    Bounds(keys::kQualityPresetId, -4, 32767),
    Flag(keys::kEdgeToEdge),
    Flag(keys::kCleaning),
    Flag(keys::kGloss),
    // Paper: the sources and picks of the paper page, the back cover, the booklet's sheet.
    Flag(keys::kFirstPageOwnPaper),
    Of(keys::kOtherPagesSource, Takes::Tray),
    Of(keys::kBackCoverSource, Takes::Tray),
    Of(keys::kLastSourcePick, Takes::TrayOrType),
    Of(keys::kMediaTypeSelector, Takes::TrayOrType, 0, kNoPick),
    Of(keys::kMediaTypeValue, Takes::MapKey, keys::kMediaTypeNames),
    Choice(keys::kBackCoverMode, kNoneOneOrTwo),
    Choice(keys::kPaperTabs, kPaperTabs),
    Flag(keys::kAutomaticAsPlain),
    Flag(keys::kSourceNotice),
    Of(keys::kLimitsTray, Takes::Tray),
    Of(keys::kFormsPageTray, Takes::Tray),
    Flag(keys::kPaperOverride),
    Choice(keys::kBookletPaper, kBookletSheets),
    Flag(keys::kScaleToFit),
    Choice(keys::kMeasurementUnit, kNoneOneOrTwo),
    {keys::kCustomWidth, Takes::CustomSize},
    {keys::kCustomLength, Takes::CustomSize},
    Flag(keys::kLetterheadSwitch),
    Flag(keys::kDuplexCentring),
    // Finishing and stored jobs (the job control's PROCESSING, FINISH and HOLD lines).
    Bounds(keys::kStapleOption, 0, 9),
    Flag(keys::kBookletMaker),
    Choice(keys::kBinder, kBinders),
    Bounds(keys::kJobStorage, 0, 4),
    Flag(keys::kStoredJobPrivate),
    Flag(keys::kJobStorageOption),
    Flag(keys::kMultiloomOption),
    // Colour.
    Flag(keys::kColourOn),
    Choice(keys::kColourTreatment, kColourTreatments),
    Flag(keys::kColourMatching),
    Bounds(keys::kIcmMethod, 0, 3),
    Bounds(keys::kIcmIntent, 0, 3),
    Of(keys::kColourEmulation, Takes::MapKey, keys::kColourEmulations),
    Of(keys::kAutomaticCalibration, Takes::MapKey, keys::kCalibrationStrings),
    Choice(keys::kGrayConversion, kGrayConversions),
    // The watermark chosen and the watermarks' own settings.
    Flag(keys::kWatermarkType),
    Flag(keys::kWatermarkGrayscale),
    Bounds(keys::kWatermarkCharSet, 0, 255),
    Bounds(keys::kWatermarkStyle, 0, 15),
    Choice(keys::kWatermarkStyleExtra, kAlwaysZero),
    {keys::kWatermarkPointSize, Takes::Range, {}, 1, 32767, keys::kWatermarkSizeRange},
    Bounds(keys::kWatermarkFontWidth, 0, 32767),
    Bounds(keys::kWatermarkAngleMode, 0, 4),
    Bounds(keys::kWatermarkAngle, 0, 360),
    // Kept with a watermark for the extensions, and drawn by nothing.
    Bounds(keys::kWatermarkReservedA, -32768, 32767),
    Bounds(keys::kWatermarkReservedB, -32768, 32767),
    Bounds(keys::kWatermarkRed, 0, 255),
    Bounds(keys::kWatermarkGreen, 0, 255),
    Bounds(keys::kWatermarkBlue, 0, 255),
    Bounds(keys::kWatermarkLevel, 0, 255),
    // The PostScript page and its advanced dialog; the job control itself.
    Choice(keys::kPSTrueTypeFormat, kNoneOneOrTwo),
    Choice(keys::kPSSubstitution, kNoneOneOrTwo),
    Flag(keys::kPSFontGroupExtra),
    Flag(keys::kPSOptimisation),
    Flag(keys::kPSMirror),
    Flag(keys::kPSNegative),
    Flag(keys::kPSByteBefore),
    Flag(keys::kPSByteAfter),
    Flag(keys::kJobControlCommands),
    Flag(keys::kPSBitmapCompression),
    Flag(keys::kPSErrorInformation),
    // What the pages keep for themselves: quick sets, the configuration page, the layouts of
    // the finishing and options pages, the device query at set-up, the record's tree form.
    Flag(keys::kQuickSetEdited),
    Bounds(keys::kInstalledConfiguration, 0, 32767),
    Bounds(keys::kWorkAreaWithoutMultiloom, 1, 32767),
    Bounds(keys::kWorkAreaWithMultiloom, 1, 32767),
    Flag(keys::kFinishingLayout),
    Flag(keys::kOptionsLayoutC),
    Flag(keys::kOptionsLayoutD),
    Flag(keys::kQueryAtSetup),
    Flag(keys::kTaggedTree),
    // The extensions' slots (100 the placeholder) and what an extension says it does.
    Choice(keys::kExtensionIndex, kExtensionIndexes),
    Bounds(keys::kExtensionCapabilities, 0, 15),
};

// The watermark placement that puts the chosen watermark on no page.
constexpr SHORT kNoWatermarkPages = 2;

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

// Every attribute of the key below the object, depth first.
void Collect(MPersistentObject* object, uint32_t key, std::vector<MPersistentObject*>& found) {
    ForEachChild(object, [&](MPersistentObject& child) {
        if (child.Key() == key)
            found.push_back(&child);
        Collect(&child, key, found);
    });
}

// Sets the number wherever the job's own settings hold the key (not among the installed
// options, which are the device sheet's).
void Write(GState& settings, uint32_t key, SHORT number) {
    for (MPersistentObject* object : setting_rules::JobSettingsOfKey(&settings, key))
        if (auto* value = dynamic_cast<GValueAttribute*>(object))
            value->SetValue(number);
}

// The names of the printer's watermarks (the empty name, which stands for none, left out).
std::vector<std::string> WatermarkNames(GState& settings) {
    std::vector<std::string> names;
    ForEachChild(settings.FindByKey(keys::kWatermarks), [&](MPersistentObject& entry) {
        auto* name = ::FindSetting<GStringAttribute>(&entry, keys::kWatermarkEntryName);
        if (name && name->GetValue().length() > 0)
            names.push_back(CodePageToUtf8(name->GetValue()));
    });
    return names;
}

// Choosing a watermark by name puts it on every page when none was chosen before, and the
// empty name chooses none, as the watermark choice on the sheet does.
void PlaceWatermark(GState& settings, bool chosen) {
    for (MPersistentObject* object :
         setting_rules::JobSettingsOfKey(&settings, keys::kWatermarkPlacement)) {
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

// "Transparency, Labels and Card Stock".
std::string JoinedWithAnd(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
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

// A paper or paper source as the capabilities list it: its public number and its name.
struct Listed {
    WORD number;
    std::string name;
};

// The papers of the capabilities (the forms the printer takes, then the custom paper).
std::vector<Listed> Papers(GUIDriver& driver) {
    const DWORD count = driver.EnumPapers(nullptr, nullptr, nullptr);
    std::vector<WCHAR> names(size_t(count) * GUIDriver::kPaperNameLength, 0);
    std::vector<WORD> numbers(count, 0);
    driver.EnumPapers(names.data(), numbers.data(), nullptr);
    std::vector<Listed> papers;
    for (DWORD i = 0; i < count; ++i) {
        const WCHAR* name = names.data() + size_t(i) * GUIDriver::kPaperNameLength;
        size_t length = 0;
        while (length < GUIDriver::kPaperNameLength && name[length])
            ++length;
        papers.push_back({numbers[i], Utf8(std::u16string_view(name, length))});
    }
    return papers;
}

// The paper sources of the capabilities ("bins"); a name the driver cannot load is empty.
std::vector<Listed> Sources(GUIDriver& driver) {
    const DWORD count = driver.DcBins(nullptr);
    if (count == GUIDriver::kCapabilityError || count == 0)
        return {};
    std::vector<WORD> numbers(count, 0);
    driver.DcBins(numbers.data());
    std::vector<WCHAR> names(size_t(count) * GUIDriver::kBinNameLength, 0);
    const bool named = driver.DcBinNames(names.data()) == count;
    std::vector<Listed> sources;
    for (DWORD i = 0; i < count; ++i) {
        const WCHAR* name = names.data() + size_t(i) * GUIDriver::kBinNameLength;
        size_t length = 0;
        while (named && length < GUIDriver::kBinNameLength && name[length])
            ++length;
        sources.push_back({numbers[i], Utf8(std::u16string_view(name, length))});
    }
    return sources;
}

// "1 Letter, 5 Legal, ...".
std::string ListedText(const std::vector<Listed>& listed) {
    std::vector<std::string> entries;
    for (const Listed& entry : listed)
        entries.push_back(std::to_string(entry.number) +
                          (entry.name.empty() ? "" : " " + entry.name));
    return Joined(entries);
}

// The entry of the list that the change names by its number or (in any case) its name.
const Listed* Find(const std::vector<Listed>& listed, const Assignment& change) {
    for (const Listed& entry : listed) {
        if (change.value.empty()
                ? entry.number == WORD(change.number)
                : !entry.name.empty() && strcasecmp(entry.name.c_str(), change.value.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

std::string Asked(const Assignment& change) {
    return change.value.empty() ? std::to_string(change.number) : change.value;
}

// "600 x 600, 1200 x 1200, 300 x 300".
std::string Resolutions(GUIDriver& driver) {
    const DWORD count = driver.DcEnumResolutions(nullptr);
    if (count == GUIDriver::kCapabilityError || count == 0)
        return "none listed";
    std::vector<LONG> pairs(size_t(count) * 2, 0);
    driver.DcEnumResolutions(pairs.data());
    std::vector<std::string> entries;
    for (DWORD i = 0; i < count; ++i)
        entries.push_back(std::to_string(pairs[2 * size_t(i)]) + " x " +
                          std::to_string(pairs[2 * size_t(i) + 1]));
    return Joined(entries);
}

const GRangeAttribute* Range(GUIDriver& driver, uint32_t key) {
    return ::FindSetting<GRangeAttribute>(driver.GetConfiguration(), key);
}

// "'copies' takes 1 to 999, not '0'".
std::string OutOfRange(const Assignment& change, const GRangeAttribute& range) {
    return "'" + change.name + "' takes " + std::to_string(range.GetMinimum()) + " to " +
           std::to_string(range.GetMaximum()) + ", not '" + change.written + "'";
}

// The output bins the printer offers, "1, 30, 31" ("none" without any).
std::string OutputBinsText(GUIDriver& driver);

// Why a value that is no 16-bit number is refused for a setting the table names: with what
// the setting takes on this printer.
std::string NotANumber(GUIDriver& driver, const Assignment& change) {
    const SettingName* setting = FindSetting(change.key);
    if (setting && setting->range)
        if (const GRangeAttribute* range = Range(driver, setting->range))
            return OutOfRange(change, *range);
    if (change.key == keys::kOutputBin)
        return "the printer has no output bin '" + change.written +
               "' (output bins: " + OutputBinsText(driver) + ")";
    if (change.key == keys::kResolutionX || change.key == keys::kResolutionY)
        return "'" + change.name + "' takes the dots per inch of a resolution the printer has " +
               "(resolutions: " + Resolutions(driver) + "), not '" + change.written + "'";
    return "'" + change.name + "' takes a number from -32768 to 32767, not '" + change.written +
           "'";
}

// The sizes the custom paper's width (1260) or length (1261) takes, in tenths of a
// millimetre, as the settings record checks a record's at the job's resolution; without a
// custom-size description any positive size.
std::pair<SHORT, SHORT> CustomSizeRange(GUIDriver& driver, GState& settings, uint32_t key) {
    SHORT minWidth = 1, minLength = 1, maxWidth = 32767, maxLength = 32767;
    if (GDevMode* record = driver.GetRecordObject())
        record->CustomSizeLimits(&settings, minWidth, minLength, maxWidth, maxLength);
    return key == keys::kCustomWidth ? std::pair{minWidth, maxWidth}
                                     : std::pair{minLength, maxLength};
}

// Whether the custom paper's width or length is one the printer prints. false with the
// range in problem.
bool CustomSizeWithin(GUIDriver& driver, GState& settings, const Assignment& change,
                      std::string& problem) {
    const auto [low, high] = CustomSizeRange(driver, settings, change.key);
    if (change.isNumber && change.number >= low && change.number <= high)
        return true;
    problem = "'" + change.name + "' (the custom paper's " +
              (change.key == keys::kCustomWidth ? "width" : "length") + ") takes " +
              std::to_string(low) + " to " + std::to_string(high) +
              " tenths of a millimetre, not '" + change.written + "'";
    return false;
}

std::string MissingDeviceText(GUIDriver& driver, setting_rules::MissingDevice missing);

// "263=2 needs the paper feeder of its tray, which the printer has not installed: "Устройство
// подачи бумаги" on the page "Конфигурация" of its device sheet (or 263=19)".
std::string NeedsDevice(GUIDriver& driver, const std::string& asked,
                        setting_rules::MissingDevice missing, const std::string& name,
                        SHORT instead) {
    return asked + " needs " + MissingDeviceText(driver, missing) + " (or " + name + "=" +
           std::to_string(instead) + ")";
}

setting_rules::InstalledOptions Installed(GUIDriver& driver) {
    GConfiguration* configuration = driver.GetConfiguration();
    return setting_rules::OptionsInstalled(
        driver.FindInstalledOptions(),
        configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr);
}

// Why the printer lists no source of that number where one of its devices has the tray but is
// not installed: the device named, as for a source set by its key; empty otherwise.
std::string SourceOfMissingDevice(GUIDriver& driver, const Assignment& change) {
    auto* map = MClassCast<GResourceMappingList>(driver.GetTrayMap());
    const GResourceMapping* mapping =
        map && change.value.empty() ? map->FindByExternalId(WORD(change.number)) : nullptr;
    const std::vector<SHORT> missing = Installed(driver).trays;
    if (!mapping ||
        std::find(missing.begin(), missing.end(), mapping->GetInternalId()) == missing.end())
        return {};
    const GResourceMapping* automatic = map->FindByInternalId(setting_rules::kSourceByType);
    return NeedsDevice(
        driver, change.name + "=" + change.written, setting_rules::MissingDevice::kPaperSource,
        change.name, automatic ? SHORT(automatic->GetExternalId()) : setting_rules::kSourceByType);
}

// The changes that a public field of the record carries go into the driver's record, which
// the driver checks as it checks an application's record and then reads, as
// DrvDocumentProperties reads one handed in. false with the reason in problem.
bool ChangeRecord(GUIDriver& driver, const std::vector<Assignment>& changes, std::string& problem) {
    std::vector<const Assignment*> carried;
    const Assignment* orientation = nullptr;
    for (const Assignment& change : changes) {
        const SettingName* setting = FindSetting(change.key);
        if (setting && setting->field)
            carried.push_back(&change);
        if (change.key == keys::kOrientation)
            orientation = &change;
    }
    if (carried.empty())
        return true;
    GDevMode* held = driver.GetRecordObject();
    if (!held) {
        problem = "the driver holds no settings record to change";
        return false;
    }
    std::vector<uint8_t> bytes(GDevMode::RecordSize());
    std::memcpy(bytes.data(), held->GetBuffer(), bytes.size());
    DEVMODEW dm;
    std::memcpy(&dm, bytes.data(), sizeof dm);
    SHORT x = held->GetResolutionX();
    SHORT y = held->GetResolutionY();
    DWORD asked = 0;
    for (const Assignment* change : carried) {
        const DWORD field = FindSetting(change->key)->field;
        asked |= field;
        if (field == DM_PAPERSIZE) {
            const std::vector<Listed> papers = Papers(driver);
            const Listed* paper = Find(papers, *change);
            if (!paper) {
                problem = "the printer has no paper '" + Asked(*change) +
                          "' (papers: " + ListedText(papers) + ")";
                return false;
            }
            dm.dmPaperSize = SHORT(paper->number);
        } else if (field == DM_DEFAULTSOURCE) {
            const std::vector<Listed> sources = Sources(driver);
            const Listed* source = Find(sources, *change);
            if (!source) {
                problem = SourceOfMissingDevice(driver, *change);
                if (problem.empty())
                    problem = "the printer has no paper source '" + Asked(*change) +
                              "' (bins: " + ListedText(sources) + ")";
                return false;
            }
            dm.dmDefaultSource = SHORT(source->number);
        } else if (field == DM_COPIES) {
            dm.dmCopies = change->number;
        } else if (field == DM_COLLATE) {
            dm.dmCollate = change->number;
        } else if (field == DM_PRINTQUALITY) {
            x = change->number;
        } else if (field == DM_YRESOLUTION) {
            y = change->number;
        }
    }
    // A resolution is a pair: the one not given stays as the settings hold it.
    if (asked & (DM_PRINTQUALITY | DM_YRESOLUTION)) {
        asked |= DM_PRINTQUALITY | DM_YRESOLUTION;
        dm.dmPrintQuality = x;
        dm.dmYResolution = y;
    }

    // Only the fields asked for are checked: the others are the driver's own. A paper is
    // checked at the orientation the job will have.
    DEVMODEW checked = dm;
    checked.dmFields = asked;
    if (orientation)
        checked.dmOrientation = orientation->number == 90 || orientation->number == 270
                                    ? DMORIENT_LANDSCAPE
                                    : DMORIENT_PORTRAIT;
    std::vector<uint8_t> check = bytes;
    std::memcpy(check.data(), &checked, sizeof checked);
    DWORD invalid = 0;
    held->ValidatePublic(reinterpret_cast<const DEVMODEW*>(check.data()), held->GetModel(), 1,
                         invalid);
    for (const Assignment* change : carried) {
        const DWORD field = FindSetting(change->key)->field;
        if (!(invalid & field))
            continue;
        if (field & (DM_PRINTQUALITY | DM_YRESOLUTION)) {
            problem = "the printer has no resolution of " + std::to_string(x) + " x " +
                      std::to_string(y) + " dpi (resolutions: " + Resolutions(driver) +
                      "; set x-resolution and y-resolution to one of them)";
        } else if (field == DM_COPIES) {
            const GRangeAttribute* range = Range(driver, keys::kCopiesRange);
            problem = range ? OutOfRange(*change, *range)
                            : "'" + change->name + "' takes 1 or more, not '" +
                                  std::to_string(change->number) + "'";
        } else if (field == DM_COLLATE) {
            problem = "the printer does not collate copies: '" + change->name + "' takes 0";
        } else if (field == DM_PAPERSIZE) {
            problem = "the printer does not print paper '" + Asked(*change) + "' at " +
                      (checked.dmOrientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait");
        } else {
            problem = "the printer does not take '" + change->given + "'";
        }
        return false;
    }
    dm.dmFields |= asked;
    std::memcpy(bytes.data(), &dm, sizeof dm);
    driver.LoadSettings(reinterpret_cast<const DEVMODEW*>(bytes.data()));
    return true;
}

// The numbers the output-bin setting takes on the printer: the bins of its installed output
// units, as its sheet lists them. Any other number would reach the job as a bin the printer
// does not have.
std::vector<SHORT> OfferedOutputBins(GUIDriver& driver) {
    GConfiguration* configuration = driver.GetConfiguration();
    std::vector<SHORT> bins;
    for (const auto& offered : GBin::Offered(
             configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr))
        bins.push_back(SHORT(offered.first));
    return bins;
}

// The media id of the paper the change names as the capabilities list it. false with the
// reason in problem.
bool PaperId(GUIDriver& driver, const Assignment& assignment, SHORT& number, std::string& problem) {
    const std::vector<Listed> papers = Papers(driver);
    const Listed* paper = Find(papers, assignment);
    WORD id = paper ? paper->number : 0;
    if (!paper || !driver.ToInternalId(id)) {
        problem = "the printer has no paper '" + Asked(assignment) +
                  "' (papers: " + ListedText(papers) + ")";
        return false;
    }
    number = SHORT(id);
    return true;
}

// The text of a string change as the settings keep it; a watermark's must name one of the
// printer's watermarks (or be empty). false with the reason in problem.
bool SettingText(GState& settings, const Assignment& assignment, std::optional<std::string>& text,
                 std::string& problem) {
    text = InCodePage(assignment.value);
    if (!text) {
        problem = "'" + assignment.value + "' cannot be written in the machine's code page " +
                  std::to_string(GetACP());
        return false;
    }
    if (assignment.key != keys::kWatermarkName || text->empty())
        return true;
    const std::vector<std::string> watermarks = WatermarkNames(settings);
    if (std::find(watermarks.begin(), watermarks.end(), assignment.value) != watermarks.end())
        return true;
    problem = "the printer has no watermark '" + assignment.value + "' (" +
              (watermarks.empty() ? std::string("it has none with a name")
                                  : "watermarks: " + Joined(watermarks)) +
              ")";
    return false;
}

std::string OutputBinsText(GUIDriver& driver) {
    std::vector<std::string> listed;
    for (SHORT bin : OfferedOutputBins(driver))
        listed.push_back(std::to_string(bin));
    return listed.empty() ? "none" : Joined(listed);
}

// Whether the printer offers the output bin: false with the reason in problem, which names
// the output accessory where one the printer has but has not installed holds the bin.
bool OffersOutputBin(GUIDriver& driver, const Assignment& change, std::string& problem) {
    const SHORT number = change.number;
    const std::vector<SHORT> bins = OfferedOutputBins(driver);
    if (std::find(bins.begin(), bins.end(), number) != bins.end())
        return true;
    const std::vector<SHORT> missing = Installed(driver).bins;
    if (std::find(missing.begin(), missing.end(), number) != missing.end()) {
        problem = NeedsDevice(driver, change.name + "=" + change.written,
                              setting_rules::MissingDevice::kOutputBin, change.name,
                              bins.empty() ? SHORT(1) : bins.front());
        return false;
    }
    problem = "the printer has no output bin " + std::to_string(number) +
              " (output bins: " + OutputBinsText(driver) + ")";
    return false;
}

// The tray ids of the printer's paper-handling devices, in every model, installed or not
// (the installable options' rule says which are there).
std::vector<SHORT> PrinterTrays(GUIDriver& driver) {
    std::vector<SHORT> trays;
    GConfiguration* configuration = driver.GetConfiguration();
    for (MPersistentObject* child : ChildrenOf(
             configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr)) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (!device || device->GetKind() != GPaperHandlingDevice::kInputDevice)
            continue;
        std::vector<WORD> models;
        device->ListModels(models);
        for (WORD model : models)
            for (MPersistentObject* part : ChildrenOf(device->GetModel(model)))
                if (const auto* tray = MClassCast<GTray>(part))
                    trays.push_back(SHORT(tray->GetTrayId()));
    }
    std::sort(trays.begin(), trays.end());
    trays.erase(std::unique(trays.begin(), trays.end()), trays.end());
    return trays;
}

// The numbers the printer's association list gives a value for, in its order.
std::vector<SHORT> MapKeys(GUIDriver& driver, uint32_t list) {
    std::vector<SHORT> numbers;
    GConfiguration* configuration = driver.GetConfiguration();
    for (MPersistentObject* child :
         ChildrenOf(configuration ? configuration->FindByKey(list) : nullptr))
        if (auto* association = MClassCast<MPersistentAssociation>(child))
            if (auto* number = MClassCast<GValueAttribute>(association->KeyObject()))
                numbers.push_back(number->GetValue());
    return numbers;
}

// The dots per inch across (or down) of the printer's resolutions.
std::vector<SHORT> ResolutionDots(GUIDriver& driver, bool across) {
    std::vector<SHORT> dots;
    const DWORD count = driver.DcEnumResolutions(nullptr);
    if (count == GUIDriver::kCapabilityError || count == 0)
        return dots;
    std::vector<LONG> pairs(size_t(count) * 2, 0);
    driver.DcEnumResolutions(pairs.data());
    for (DWORD i = 0; i < count; ++i)
        dots.push_back(SHORT(pairs[2 * size_t(i) + (across ? 0 : 1)]));
    return dots;
}

std::string Listing(const std::vector<SHORT>& numbers) {
    std::vector<std::string> texts;
    for (SHORT number : numbers)
        texts.push_back(std::to_string(number));
    return Joined(texts);
}

// Whether a key given by number alone takes the change's value, by its row: false with what
// it takes in problem. A key without a row takes nothing.
bool NumberedWithin(GUIDriver& driver, GState& settings, const Assignment& change,
                    std::string& problem) {
    const NumberedSetting* row = FindNumbered(change.key);
    if (!row) {
        problem = "'" + change.name + "' (key " + std::to_string(change.key) +
                  ") is no setting a job changes: nothing the job prints reads it";
        return false;
    }
    const auto refuse = [&](const std::string& takes) {
        problem = "'" + change.name + "' takes " + takes + ", not '" + change.written + "'";
        return false;
    };
    const auto among = [&](std::span<const SHORT> numbers) {
        return change.isNumber &&
               std::find(numbers.begin(), numbers.end(), change.number) != numbers.end();
    };
    switch (row->takes) {
    case Takes::Choices:
        return among(row->choices) || refuse(Choices(row->choices));
    case Takes::Bounds:
        return (change.isNumber && change.number >= row->low && change.number <= row->high) ||
               refuse(std::to_string(row->low) + " to " + std::to_string(row->high));
    case Takes::Range:
        if (const GRangeAttribute* range = Range(driver, row->range)) {
            if (change.isNumber && range->Contains(change.number))
                return true;
            problem = OutOfRange(change, *range);
            return false;
        }
        return (change.isNumber && change.number >= row->low && change.number <= row->high) ||
               refuse(std::to_string(row->low) + " to " + std::to_string(row->high));
    case Takes::Tray:
    case Takes::TrayOrType: {
        const std::vector<SHORT> trays = PrinterTrays(driver);
        const bool type = row->takes == Takes::TrayOrType;
        if (among(trays) || (change.isNumber && change.number == setting_rules::kSourceByType) ||
            among(row->choices) ||
            (type && change.isNumber && WORD(change.number) >= media_type::kAutomatic &&
             WORD(change.number) <= media_type::kLastForced))
            return true;
        std::string takes = "a tray of the printer (" + Listing(trays) + ", " +
                            std::to_string(setting_rules::kSourceByType) +
                            " taking the paper by its type)";
        if (type)
            takes += " or a media type by its string id, " +
                     std::to_string(media_type::kAutomatic) + " to " +
                     std::to_string(media_type::kLastForced);
        if (!row->choices.empty())
            takes += ", or " + Choices(row->choices);
        return refuse(takes);
    }
    case Takes::MapKey: {
        const std::vector<SHORT> listed = MapKeys(driver, row->range);
        if (listed.empty()) {
            // Nothing this printer prints reads it: it keeps what it holds.
            const SHORT holds = ValueOr(&settings, change.key, 0);
            return (change.isNumber && change.number == holds) ||
                   refuse("only " + std::to_string(holds) +
                          ", which it holds (the printer lists no values for it and nothing it "
                          "prints reads it)");
        }
        return among(listed) ||
               refuse("a number the printer lists for it (" + Listing(listed) + ")");
    }
    case Takes::Resolution: {
        const bool across = change.key == keys::kPresetResolutionX;
        return among(ResolutionDots(driver, across)) ||
               refuse(std::string("the dots per inch ") + (across ? "across" : "down") +
                      " of a resolution the printer has (resolutions: " + Resolutions(driver) +
                      ")");
    }
    case Takes::CustomSize:
        return CustomSizeWithin(driver, settings, change, problem);
    }
    return true;
}

// The value a change sets, checked against what the printer takes: a number (a paper's
// media id for a paper), or for a string setting its text. false with the reason in problem.
bool CheckedValue(GUIDriver& driver, GState& settings, const Assignment& assignment, SHORT& number,
                  std::optional<std::string>& text, std::string& problem) {
    number = assignment.number;
    if (assignment.kind == kPaper)
        return PaperId(driver, assignment, number, problem);
    if (assignment.kind == kText)
        return SettingText(settings, assignment, text, problem);
    if (assignment.key == keys::kOutputBin)
        return OffersOutputBin(driver, assignment, problem);
    const SettingName* setting = FindSetting(assignment.key);
    if (!setting)
        return NumberedWithin(driver, settings, assignment, problem);
    if (setting && setting->range) {
        if (const GRangeAttribute* range = Range(driver, setting->range);
            range && !range->Contains(number)) {
            problem = OutOfRange(assignment, *range);
            return false;
        }
    }
    return true;
}

// Whether every attribute of the change's key holds a value of its kind (a text or a
// number). false with the reason in problem.
bool HoldKind(const std::vector<MPersistentObject*>& found, const Assignment& assignment,
              bool isText, std::string& problem) {
    for (MPersistentObject* object : found) {
        auto* value = dynamic_cast<GValueAttribute*>(object);
        auto* string = dynamic_cast<GStringAttribute*>(object);
        if (isText ? !string : !value) {
            problem = "'" + assignment.name + "' (key " + std::to_string(assignment.key) + ") is " +
                      (string  ? "a text"
                       : value ? "a number"
                               : "no single value") +
                      " in the printer's settings";
            return false;
        }
    }
    return true;
}

// Sets a change that no public field carries wherever the settings hold its key, within
// the values the printer takes. false with the reason in problem.
bool ChangeModel(GUIDriver& driver, GState& settings, const Assignment& assignment,
                 std::string& problem) {
    std::vector<MPersistentObject*> all;
    Collect(&settings, assignment.key, all);
    if (all.empty()) {
        problem = "the printer's settings hold no '" + assignment.name + "' (key " +
                  std::to_string(assignment.key) + "); setting it would change nothing";
        return false;
    }
    // The installed options come from the printer's own data, never from a record: a job
    // that claimed a device the printer does not have would ask it for what it cannot do.
    const std::vector<MPersistentObject*> found =
        setting_rules::JobSettingsOfKey(&settings, assignment.key);
    if (found.empty()) {
        problem = "'" + assignment.name + "' (key " + std::to_string(assignment.key) +
                  ") is one of the printer's installed options, which its device sheet sets "
                  "('tarnhost sheet PRINTER --device'), not a job";
        return false;
    }
    // A key the table does not name takes what the settings hold under it: a text where they
    // hold a text.
    Assignment change = assignment;
    const bool heldAsText = std::all_of(found.begin(), found.end(), [](MPersistentObject* each) {
        return dynamic_cast<GStringAttribute*>(each) != nullptr;
    });
    if (!FindSetting(change.key) && heldAsText) {
        change.kind = kText;
        change.value = change.written;
    }
    if (change.kind == kNumber && !change.isNumber && FindSetting(change.key)) {
        problem = NotANumber(driver, change);
        return false;
    }
    SHORT number = 0;
    std::optional<std::string> text;
    if (!CheckedValue(driver, settings, change, number, text, problem) ||
        !HoldKind(found, change, text.has_value(), problem))
        return false;
    for (MPersistentObject* object : found) {
        if (text)
            static_cast<GStringAttribute*>(object)->SetValue(KvCString(text->c_str()));
        else
            static_cast<GValueAttribute*>(object)->SetValue(number);
    }
    if (assignment.key == keys::kWatermarkName)
        PlaceWatermark(settings, !text->empty());
    return true;
}

// The text of a control of the module's resource library's dialog, as the device sheet shows
// it in the machine's language, without its '&' marks and closing ':' (with `label`, the text
// of the control before it: a list's label). Empty when the library, the dialog or the control
// is not there.
std::string ResourceText(WORD dialog, int control, bool label = false) {
    WCHAR self[4096];
    const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, length);
    path = path.substr(0, path.find_last_of(u'\\') + 1) + Utf16(TARN_RESOURCE_FILE);
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library)
        return {};
    std::u16string text;
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(dialog), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    platform::ui::DialogTemplate page;
    if (bytes && page.read(bytes, SizeofResource(library, found))) {
        const std::vector<platform::ui::DialogTemplateItem>& items = page.items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == DWORD(control) && (!label || i > 0))
                text = label ? items[i - 1].title : items[i].title;
        if (control == 0)
            text = page.caption;
    }
    FreeLibrary(library);
    text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
    while (!text.empty() && (text.back() == u':' || text.back() == u' '))
        text.pop_back();
    return Utf8(text);
}

// Where the device sheet installs a device: "\"TEXT\" on the page \"PAGE\" of its device sheet",
// or empty when the resource library does not tell.
std::string OnTheDeviceSheet(const std::string& text) {
    constexpr WORD kInstalledOptionsPage = 7000;
    const std::string page = ResourceText(kInstalledOptionsPage, 0);
    if (text.empty() || page.empty())
        return {};
    return "\"" + text + "\" on the page \"" + page + "\" of its device sheet";
}

// Whether the printer's model holds an output device of that name, which the device sheet then
// offers among its output devices.
bool OffersOutputDevice(GUIDriver& driver, const char* name) {
    GConfiguration* configuration = driver.GetConfiguration();
    for (MPersistentObject* child : ChildrenOf(
             configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr)) {
        const auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (device && device->GetKind() == GPaperHandlingDevice::kOutputDevice &&
            device->GetName() == KvCString(name))
            return true;
    }
    return false;
}

// What a job asked for needs, as a person knows it, and where the printer's device sheet
// installs it, by the texts the sheet shows; or that no sheet installs it.
std::string MissingDeviceText(GUIDriver& driver, setting_rules::MissingDevice missing) {
    using setting_rules::MissingDevice;
    // The controls of the installed options' page (7000) and of its memory and disk dialog
    // (7500) that install each device.
    constexpr WORD kPage = 7000, kMemoryAndDisk = 7500;
    constexpr int kDuplexUnit = 7023, kCollation = 7024, kOutputDevices = 7033, kFeeders = 7038,
                  kMemoryAndDiskButton = 7049, kHardDisk = 7046;
    const auto notInstalled = [](const std::string& what, const std::string& where) {
        return what + ", which the printer has not installed" + (where.empty() ? "" : ": " + where);
    };
    switch (missing) {
    case MissingDevice::kDuplexUnit:
        return notInstalled("a duplex unit", OnTheDeviceSheet(ResourceText(kPage, kDuplexUnit)));
    case MissingDevice::kStapler: {
        const std::string devices = ResourceText(kPage, kOutputDevices, true);
        if (!OffersOutputDevice(driver, setting_rules::kStaplingFinisher))
            return std::string("a stapling finisher, which the printer's device sheet does not "
                               "offer among its output devices") +
                   (devices.empty() ? "" : " (\"" + devices + "\")") +
                   ", so that none can be installed";
        return notInstalled("the stapling finisher", OnTheDeviceSheet(devices));
    }
    case MissingDevice::kCollation:
        return notInstalled("collation by the printer",
                            OnTheDeviceSheet(ResourceText(kPage, kCollation)));
    case MissingDevice::kOutputBin:
        return notInstalled("the output accessory of its bin",
                            OnTheDeviceSheet(ResourceText(kPage, kOutputDevices, true)));
    case MissingDevice::kPaperSource:
        return notInstalled("the paper feeder of its tray",
                            OnTheDeviceSheet(ResourceText(kPage, kFeeders)));
    case MissingDevice::kHardDisk: {
        const std::string disk = ResourceText(kMemoryAndDisk, kHardDisk);
        const std::string button = ResourceText(kPage, kMemoryAndDiskButton);
        return notInstalled("the hard disk",
                            disk.empty() || button.empty()
                                ? std::string()
                                : OnTheDeviceSheet(button).insert(0, "\"" + disk + "\" in "));
    }
    case MissingDevice::kEdgeToEdge:
        return "edge-to-edge printing, which the printer does not offer: no device sheet "
               "installs it";
    }
    return "a device, which the printer has not installed";
}

// The name the capabilities give the paper of a media id, or its id.
std::string PaperName(GUIDriver& driver, SHORT media) {
    WORD number = WORD(media);
    if (driver.ToExternalId(number))
        for (const Listed& paper : Papers(driver))
            if (paper.number == number && !paper.name.empty())
                return paper.name;
    return std::to_string(media);
}

// The job's settings as the rules the sheet applies read and write them: a setting is read
// where the settings first hold it, and written wherever the job's own settings hold it.
class JobView final : public setting_rules::SettingsView {
public:
    explicit JobView(GState& settings) : settings_(settings) {}
    SHORT Read(uint32_t key) const override { return ValueOr(&settings_, key, 0); }
    void Write(uint32_t key, SHORT value) override { hostjob::Write(settings_, key, value); }

private:
    GState& settings_;
};

// A booklet as the sheet makes one: printed on both sides at full size, one page a side,
// stapled nowhere, on one of the papers a booklet is made of, and on the sheet paper the
// sheet's booklet list pairs with the binding for that paper (280), unless the change gave
// one the list offers. false with what else to set in problem.
bool KeepBookletTogether(GUIDriver& driver, GState& settings, bool sheetPaperGiven,
                         std::string& problem) {
    using setting_rules::BookletBlock;
    JobView view(settings);
    const SHORT binding = view.Read(keys::kBooklet);
    if (binding == 0)
        return true;
    const std::string booklet = "booklet=" + std::to_string(binding);
    const auto needs = [&](const std::string& what) {
        problem = booklet + " needs " + what + " (or booklet=0)";
        return false;
    };
    const BookletBlock block = setting_rules::BlockOfBooklet(view);
    switch (block) {
    case BookletBlock::kNone:
    case BookletBlock::kPaper:
        break;
    case BookletBlock::kNoDuplexUnit:
        return needs(MissingDeviceText(driver, setting_rules::MissingDevice::kDuplexUnit));
    case BookletBlock::kOneSided:
        return needs("printing on both sides: set duplex=1 or duplex=2 as well");
    case BookletBlock::kScaled:
        return needs("scale=100, not " + std::to_string(view.Read(keys::kScale)));
    case BookletBlock::kStapled:
        return needs("stapler=0");
    case BookletBlock::kSeveralPagesPerSheet:
        return needs("pages-per-sheet=1, not " + std::to_string(view.Read(keys::kPagesPerSheet)));
    case BookletBlock::kOtherPaper:
        return needs("fit-to-paper=0");
    }

    GConfiguration* capabilities = driver.GetConfiguration();
    const SHORT paper = view.Read(keys::kPaperSize);
    const SHORT sheet = view.Read(keys::kBookletPaper);
    std::optional<SHORT> chosen;
    for (SHORT entry : block == BookletBlock::kPaper
                           ? std::vector<SHORT>{}
                           : setting_rules::OfferedBookletEntries(capabilities, paper)) {
        setting_rules::BookletPair pair{};
        setting_rules::BookletPairOf(entry, pair);
        if (pair.binding == binding && (!sheetPaperGiven || pair.paper == sheet)) {
            chosen = pair.paper;
            break;
        }
    }
    if (!chosen) {
        // What the printer makes on each paper a booklet is made of.
        std::vector<std::string> offered;
        for (SHORT each : setting_rules::kBookletPapers) {
            std::string sides;
            for (SHORT entry : setting_rules::OfferedBookletEntries(capabilities, each)) {
                setting_rules::BookletPair pair{};
                setting_rules::BookletPairOf(entry, pair);
                const std::string text =
                    "booklet=" + std::to_string(pair.binding) +
                    (pair.paper == each ? std::string() : " on " + PaperName(driver, pair.paper));
                if (sides.find(text) == std::string::npos)
                    sides += (sides.empty() ? "" : ", ") + text;
            }
            if (!sides.empty())
                offered.push_back(PaperName(driver, each) + " (" + sides + ")");
        }
        problem =
            "the printer makes no " + booklet + " on " + PaperName(driver, paper) +
            (sheetPaperGiven ? " with sheet paper " + PaperName(driver, sheet) : std::string()) +
            " (booklets: " + (offered.empty() ? "none" : Joined(offered)) + ")";
        return false;
    }
    Write(settings, keys::kBookletPaper, *chosen);
    return true;
}

// --- Two-sided printing ----------------------------------------------------------------------

// The papers the printer lists that it prints on both sides, by the names it lists them with.
std::vector<std::string> TwoSidedPaperNames(GUIDriver& driver, GState& settings) {
    std::vector<std::string> names;
    for (const Listed& paper : Papers(driver)) {
        WORD id = paper.number;
        if (driver.ToInternalId(id) &&
            setting_rules::PaperTakesTwoSided(driver.GetConfiguration(),
                                              setting_rules::NamedFormPaper(&settings, SHORT(id))))
            names.push_back(paper.name.empty() ? std::to_string(paper.number) : paper.name);
    }
    return names;
}

// Two-sided printing only on a paper the printer turns over and of a type that can be turned,
// as the sheet allows it: the sheet turns it off or takes the change back, and the job's
// manual-duplex filter would print it one-sided without a word. false with the paper or the
// type, and what two-sided printing takes, in problem.
bool KeepTwoSidedToPaper(GUIDriver& driver, GState& settings,
                         const std::vector<Assignment>& changes, SHORT duplexBefore,
                         std::string& problem) {
    JobView view(settings);
    // Two-sided printing the changes did not set is what the settings held before them: the
    // driver reads a paper a record field carries as it reads a record, and turns two-sided
    // printing off on a paper it does not turn over, where the sheet would ask first.
    const bool duplexGiven =
        std::any_of(changes.begin(), changes.end(),
                    [](const Assignment& change) { return change.key == keys::kDuplex; });
    const SHORT duplex = duplexGiven ? view.Read(keys::kDuplex) : duplexBefore;
    if (duplex == 0)
        return true;
    const auto* typeSetting = ::FindSetting<GStringAttribute>(&settings, keys::kMediaType);
    const KvCString type = typeSetting ? typeSetting->GetValue() : KvCString();
    const SHORT paper = setting_rules::PrintedPaper(view);
    const setting_rules::TwoSidedBlock block = setting_rules::BlockOfTwoSided(
        driver.GetConfiguration(), setting_rules::NamedFormPaper(&settings, paper),
        std::string_view(type.data(), type.length()));
    if (block == setting_rules::TwoSidedBlock::kNone)
        return true;
    // The changes that asked for it, as written; two-sided printing as the settings hold it
    // when none of them set it.
    std::string asked;
    for (const Assignment& change : changes)
        if (setting_rules::TwoSidedReads(change.key))
            asked += (asked.empty() ? "" : ", ") + change.name + "=" + change.written;
    if (!duplexGiven)
        asked += " with duplex=" + std::to_string(duplex) + " as the settings hold it";
    if (block == setting_rules::TwoSidedBlock::kPaper) {
        const std::vector<std::string> turned = TwoSidedPaperNames(driver, settings);
        problem = asked + ": the printer prints " + PaperName(driver, paper) +
                  " on one side only; two-sided printing takes " +
                  (turned.empty() ? std::string("no paper of this printer") : Joined(turned)) +
                  " (or duplex=0)";
    } else {
        std::vector<std::string> oneSided;
        for (const media_type::NamedType& named : media_type::kNamedTypes)
            if (!named.twoSided)
                oneSided.push_back(named.name);
        problem = asked + ": the printer prints paper of type '" + CodePageToUtf8(type) +
                  "' on one side only; two-sided printing takes any type but " +
                  JoinedWithAnd(oneSided) + " (or duplex=0)";
    }
    return false;
}

} // namespace

std::span<const NumberedSetting> NumberedSettings() { return kNumbered; }

const NumberedSetting* FindNumbered(uint32_t key) {
    for (const NumberedSetting& row : kNumbered)
        if (row.key == key)
            return &row;
    return nullptr;
}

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
        // A long meaning goes on in lines of its own, under its start.
        const std::string meaning = Wrapped(setting.meaning, std::string(line.size(), ' '), 88);
        text += line + meaning.substr(line.size());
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
        problem = "no setting '" + assignment.name + "': give a setting's name or its key number";
        return std::nullopt;
    }
    long number = 0;
    assignment.isNumber = ParseNumber(value, -32768, 32767, number);
    assignment.number = SHORT(number);
    assignment.written = value;
    const bool byName = assignment.kind == kPaper || assignment.kind == kSource;
    if (assignment.kind == kText || (byName && !assignment.isNumber)) {
        assignment.value = value;
        if (byName && value.empty()) {
            problem = "'" + assignment.name + "' takes " +
                      (assignment.kind == kPaper ? "a paper's" : "a paper source's") +
                      " number or name, not nothing";
            return std::nullopt;
        }
        return assignment;
    }
    if (named && !named->choices.empty() &&
        (!assignment.isNumber || std::find(named->choices.begin(), named->choices.end(),
                                           assignment.number) == named->choices.end())) {
        problem =
            "'" + assignment.name + "' takes " + Choices(named->choices) + ", not '" + value + "'";
        return std::nullopt;
    }
    return assignment;
}

bool ChangeSettings(GUIDriver& driver, const std::vector<Assignment>& changes,
                    std::unique_ptr<GState>& settings, std::string& problem) {
    // A number setting the table names says what it takes before anything is changed; a key
    // it does not name, once the settings show what they hold under it.
    for (const Assignment& change : changes) {
        if (change.kind == kNumber && !change.isNumber && FindSetting(change.key)) {
            problem = NotANumber(driver, change);
            return false;
        }
    }
    GDevMode* held = driver.GetRecordObject();
    const SHORT duplexBefore = ValueOr(held ? held->GetModel() : nullptr, keys::kDuplex, 0);
    if (!ChangeRecord(driver, changes, problem))
        return false;
    MPersistentObject* current = driver.GetCurrentSettings();
    settings.reset(dynamic_cast<GState*>(current));
    if (!settings) {
        delete current;
        return true;
    }
    JobView view(*settings);
    const SHORT angle = view.Read(keys::kOrientation);
    std::vector<uint32_t> given;
    for (const Assignment& change : changes) {
        const SettingName* setting = FindSetting(change.key);
        if (!(setting && setting->field) && !ChangeModel(driver, *settings, change, problem))
            return false;
        given.push_back(change.key);
    }
    const auto wasGiven = [&given](uint32_t key) {
        return std::find(given.begin(), given.end(), key) != given.end();
    };
    // The last change of the key, as the command line wrote it ("duplex=2", "253=2").
    const auto asWritten = [&changes](uint32_t key) {
        std::string text;
        for (const Assignment& change : changes)
            if (change.key == key)
                text = change.name + "=" + change.written;
        return text;
    };
    // What the printer as installed prints, by the rule the settings record holds a record
    // to: a device asked for that is not there (two-sided printing, stapling, a tray of a
    // feeder taken off, a stored job without the disk) is refused, rather than printed as
    // given or silently dropped.
    GConfiguration* configuration = driver.GetConfiguration();
    for (const setting_rules::FittedSetting& fitted : setting_rules::FitToInstalledOptions(
             view, setting_rules::OptionsInstalled(
                       settings->FindByKey(keys::kInstalledOptions),
                       configuration ? configuration->FindByKey(keys::kPaperHandlingDevices)
                                     : nullptr))) {
        if (!wasGiven(fitted.key))
            continue;
        const SettingName* named = FindSetting(fitted.key);
        problem = NeedsDevice(driver, asWritten(fitted.key), fitted.missing,
                              named ? named->name : std::to_string(fitted.key), fitted.now);
        return false;
    }
    // What the sheet changes along with a setting, unless the command line set it too: a
    // quarter turn keeps the binding on the same edge of the page, and one-sided printing
    // ends the booklet.
    if (wasGiven(keys::kOrientation) && !wasGiven(keys::kDuplex))
        setting_rules::TurnBinding(view, angle, view.Read(keys::kOrientation));
    if (wasGiven(keys::kDuplex) && !wasGiven(keys::kBooklet) &&
        setting_rules::BlockOfBooklet(view) == setting_rules::BookletBlock::kOneSided)
        setting_rules::EndBooklet(view);
    // Then the rules that refuse: the booklet's first, whose answer names the papers a
    // booklet is made of (each of them printed on both sides), then the paper's.
    if (std::any_of(given.begin(), given.end(), setting_rules::BookletReads) &&
        !KeepBookletTogether(driver, *settings, wasGiven(keys::kBookletPaper), problem))
        return false;
    if (std::any_of(given.begin(), given.end(), setting_rules::TwoSidedReads) &&
        !KeepTwoSidedToPaper(driver, *settings, changes, duplexBefore, problem))
        return false;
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
