// The reference printer's resolutions and print quality, its colour adjustment choices and
// code tables, its gray conversion data, capability sets, font lists and the installed
// configurations the configuration page offers.
#include "graphics/GDitherMatrix.h"
#include "model/GCapabilities.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GTintaraAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GBinaryData.h"
#include "reference/ReferencePrinterParts.h"

#include <algorithm>
#include <vector>

namespace refprinter {

namespace {

GAttributeComposite* ResolutionEntry(uint32_t key, WORD dpi) {
    return Group(key, {Value(keys::kResolutionX, SHORT(dpi)), Value(keys::kResolutionY, SHORT(dpi)),
                       Value(keys::kBitsPerPixel, 1), Value(keys::kResolutionEnhancement, 0)});
}

// Halftone and colour-map choices are bytes of the job's Tintara attribute; a kind's
// choices are numbered apart from the other kinds', around the bytes of the two Tintara
// presets (colour maps 15/16, 21/22, 31/32; halftones 40, 50, 62).
struct Choice {
    SHORT value;
    SHORT code; // the output driver's code for it
};
constexpr DWORD kVividString = 11301;
constexpr DWORD kScreenMatchString = 11302;
constexpr DWORD kDetailString = 11351;
constexpr DWORD kSmoothString = 11352;

// The colour emulations of the PostScript driver, and their display names.
constexpr SHORT kNoEmulation = 0;
constexpr SHORT kPressEmulation = 1;
constexpr SHORT kScreenEmulation = 2;
constexpr DWORD kNoEmulationString = 11370;
constexpr DWORD kPressEmulationString = 11371;
constexpr DWORD kScreenEmulationString = 11372;

struct ChoiceList {
    uint32_t key;
    uint32_t codeKey;
    Choice first;  // named by the first string
    Choice second; // named by the second string
    DWORD firstString;
    DWORD secondString;
};

constexpr ChoiceList kChoiceLists[] = {
    {keys::kTextColourMaps,
     keys::kColourMapCodes,
     {15, 1},
     {16, 2},
     kVividString,
     kScreenMatchString},
    {keys::kGraphicsColourMaps,
     keys::kColourMapCodes,
     {21, 1},
     {22, 2},
     kVividString,
     kScreenMatchString},
    {keys::kPhotoColourMaps,
     keys::kColourMapCodes,
     {31, 1},
     {32, 2},
     kVividString,
     kScreenMatchString},
    {keys::kTextHalftones, keys::kHalftoneCodes, {40, 1}, {41, 2}, kDetailString, kSmoothString},
    {keys::kGraphicsHalftones,
     keys::kHalftoneCodes,
     {50, 1},
     {51, 2},
     kDetailString,
     kSmoothString},
    {keys::kPhotoHalftones, keys::kHalftoneCodes, {61, 1}, {62, 2}, kDetailString, kSmoothString},
};

// The page set-up lines of the PostScript driver for a code of a table.
const char* PostScriptLine(uint32_t codeKey, SHORT code) {
    if (codeKey == keys::kHalftoneCodes)
        return code == 1 ? "/TarnHalftone /Detail def" : "/TarnHalftone /Smooth def";
    return code == 1 ? "/TarnColorMap /Vivid def" : "/TarnColorMap /ScreenMatch def";
}

MPersistentObject* Bytes(uint32_t key, const std::vector<BYTE>& bytes) {
    auto* data = new BYTE[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), data);
    return new GBinaryData(data, DWORD(bytes.size()), 1, key);
}

GCapabilities* Capabilities(uint32_t key, DWORD bitCount, std::initializer_list<DWORD> bits) {
    return new GCapabilities(key, bitCount, bits.begin(), WORD(bits.size()));
}

// Device font lists by storage location: ROM add-ons, flash, disk and DIMM fonts.
constexpr uint32_t kFontLocations[] = {0x1A0, 0x1A1, 0x1A2, 0x1A3, 0x1A4,
                                       0x1A5, 0x1A6, 0x1A7, 0x1AC, 0x1AD};

// Display names of the installed configurations are string resources of the UI resource
// library.
constexpr SHORT kBaseConfigurationString = 12150;
constexpr SHORT kDiskConfigurationString = 12151;
constexpr SHORT kFullConfigurationString = 12152;

// Driver work areas in hundredths of a megabyte, without and with the Multiloom disk.
constexpr SHORT kWorkArea = 414;
constexpr SHORT kWorkAreaWithDisk = 1157;

GAttributeComposite* InstalledConfiguration(SHORT stringId, bool disk, const char* feeder) {
    return Group(0, {Value(keys::kInstalledConfiguration, stringId), Value(keys::kMemory, 128),
                     Value(keys::kWorkAreaWithoutMultiloom, kWorkArea),
                     Value(keys::kWorkAreaWithMultiloom, kWorkAreaWithDisk),
                     Value(keys::kWorkArea, disk ? kWorkAreaWithDisk : kWorkArea),
                     Value(keys::kMultiloomInstalled, disk ? 1 : 0),
                     Value(keys::kDuplexAvailable, 1), Value(keys::kPrinterCollates, disk ? 1 : 0),
                     Value(keys::kJobStorageOption, disk ? 1 : 0),
                     Text(keys::kInputAccessory, feeder)});
}

} // namespace

GAttributeComposite* MakeResolutions() {
    auto* list = new GAttributeComposite(keys::kResolutions);
    for (WORD dpi : kResolutionsDpi)
        list->AddChild(ResolutionEntry(0, dpi));
    return list;
}

// The quality presets that a negative print quality of the settings record names, from the
// highest (-4) to draft (-1).
GAttributeComposite* MakeQualityPresets() {
    struct Preset {
        SHORT id;
        SHORT dpi;
    };
    constexpr Preset kPresets[] = {{-4, 1200}, {-3, 600}, {-2, 600}, {-1, 300}};
    auto* list = new GAttributeComposite(keys::kQualityPresets);
    for (const Preset& preset : kPresets)
        list->AddChild(Group(
            0, {Value(keys::kQualityPresetId, preset.id), Value(keys::kResolutionX, preset.dpi),
                Value(keys::kResolutionY, preset.dpi), Value(keys::kBitsPerPixel, 1)}));
    return list;
}

GAttributeComposite* MakeFactoryPreset(uint32_t key, WORD dpi) {
    return Group(key,
                 {Value(keys::kPresetEnhancement, 4), Value(keys::kPresetPageProtection, 1),
                  Value(keys::kPresetTrueTypeAsBitmaps, 0), Value(keys::kPresetRasterOption, 0),
                  Group(keys::kPresetResolution, {Value(keys::kPresetResolutionX, SHORT(dpi)),
                                                  Value(keys::kPresetResolutionY, SHORT(dpi)),
                                                  Value(keys::kPresetBitsPerPixel, 1),
                                                  Value(keys::kPresetResolutionEnhancement, 0)}),
                  Value(keys::kPresetOutputMode, 0), Value(keys::kPresetEdgeToEdge, 0)});
}

// The presets carry the rows that the attribute's key gives it: (15, 21, 31) and
// (40, 50, 62), the transparency preset one step higher in the colour maps.
MPersistentObject* MakeTintaraPreset(uint32_t key) { return new GTintaraAttribute(key); }

void AddColourChoices(GConfiguration& part) {
    for (const ChoiceList& list : kChoiceLists)
        part.AddChild(
            NumberMap(list.key, {{list.first.value, Value(0, SHORT(list.firstString))},
                                 {list.second.value, Value(0, SHORT(list.secondString))}}));
}

// Decision: the halftone (533) and colour-map (537) tables belong to the output driver's
// configuration part, in the form that driver reads: 16-bit codes for the VQL driver,
// page set-up lines for the PostScript driver.
void AddColourCodes(GConfiguration& part, OutputLanguage language) {
    for (uint32_t codeKey : {keys::kHalftoneCodes, keys::kColourMapCodes}) {
        auto* table = NumberMap(codeKey, {});
        for (const ChoiceList& list : kChoiceLists) {
            if (list.codeKey != codeKey)
                continue;
            for (const Choice& choice : {list.first, list.second}) {
                MPersistentObject* code = language == OutputLanguage::kPostScript
                                              ? static_cast<MPersistentObject*>(
                                                    Text(0, PostScriptLine(codeKey, choice.code)))
                                              : Value(0, choice.code);
                table->PutAssociation(
                    new MPersistentAssociation(new GValueAttribute(choice.value, 0), code, 0));
            }
        }
        part.AddChild(table);
    }
    if (language == OutputLanguage::kPostScript) {
        part.AddChild(
            NumberMap(keys::kCalibrationStrings, {{0, Text(0, "/TarnCalibrate false def")},
                                                  {1, Text(0, "/TarnCalibrate true def")}}));
        // The colour emulations the colour page offers (names by their string ids) and the
        // set-up line the driver sends for each.
        part.AddChild(NumberMap(keys::kColourEmulations,
                                {{kNoEmulation, Value(0, SHORT(kNoEmulationString))},
                                 {kPressEmulation, Value(0, SHORT(kPressEmulationString))},
                                 {kScreenEmulation, Value(0, SHORT(kScreenEmulationString))}}));
        part.AddChild(NumberMap(keys::kEmulationStrings,
                                {{kNoEmulation, Text(0, "/TarnEmulation /None def")},
                                 {kPressEmulation, Text(0, "/TarnEmulation /Press def")},
                                 {kScreenEmulation, Text(0, "/TarnEmulation /Screen def")}}));
    }
}

// The ordered dither of the raster stages: a 4 x 4 pattern whose cells spread the 256 levels
// evenly, one matrix per resolution (its ids), for any bit depth, gray conversion and
// enhancement (selectors 0).
GConfiguration* MakeDitherMatrices() {
    constexpr BYTE kOrder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    BYTE cells[16];
    for (size_t i = 0; i < 16; ++i)
        cells[i] = BYTE(kOrder[i] * 16 + 8);
    auto* matrices = new GConfiguration(keys::kDitherMatrices);
    for (WORD dpi : kResolutionsDpi)
        matrices->AddChild(new GDitherMatrix(4, 4, cells, dpi, dpi, 0, 0, 0, 0));
    return matrices;
}

// Weights (shift 8; red, green and blue summing to 255) and tables for the two gray
// conversions of the job builder: the tables keep the luminance of gray pixels and darken
// saturated colours along the tone curve, so that colours stay apart from white.
GConfiguration* MakeGrayData() {
    std::vector<BYTE> tables(1280);
    for (int v = 0; v < 256; ++v) {
        tables[v] = BYTE((v * 77 + 128) / 256);
        tables[256 + v] = BYTE((v * 150 + 128) / 256);
        tables[512 + v] = BYTE((v * 29 + 128) / 256);
        tables[768 + v] = BYTE(v * v / 255);
        tables[1024 + v] = BYTE(v);
    }
    auto* data = new GConfiguration(keys::kGrayData);
    data->AddChild(Bytes(keys::kGrayWeights, {8, 76, 151, 28}));
    data->AddChild(Bytes(keys::kGrayTables, tables));
    return data;
}

// Decision: 112 is a container of capability sets (113, 120, 135, 136, 565); a search for
// 135 by key finds that set inside it as well.
GConfiguration* MakeCapabilities(OutputLanguage language) {
    auto* sets = new GConfiguration(keys::kCapabilities);
    sets->AddChild(Capabilities(keys::kJobFlagCCapabilities, 2, {}));
    sets->AddChild(Capabilities(keys::kJobFlagDCapabilities, 10, {}));
    // TrueType fonts may be sent as bitmaps.
    sets->AddChild(Capabilities(keys::kDeviceCapabilities, 9, {0}));
    // The output side: the longer vector set-up, raster operations, and for VQL custom
    // paper through the frame method.
    sets->AddChild(language == OutputLanguage::kPostScript
                       ? Capabilities(keys::kOutputCapabilities, 12, {1, 2})
                       : Capabilities(keys::kOutputCapabilities, 12, {1, 2, 10}));
    // Pass-through is allowed (bit 0 clear).
    sets->AddChild(Capabilities(keys::kPassThroughCapabilities, 1, {}));
    return sets;
}

// Decision: the device font lists live in the output driver's configuration part, where
// the drivers look for them; fonts the user adds come from printer data over them.
MPersistentObject* MakeFontLists(OutputLanguage language) {
    auto* lists = new GDeviceFontListComposite;
    for (uint32_t location : kFontLocations)
        lists->AddFontList(new GDeviceFontList(location));
    if (language == OutputLanguage::kPostScript)
        lists->AddFontList(new GDeviceFontList(keys::kPostScriptCoreFonts));
    return lists;
}

GAttributeComposite* MakeInstalledConfigurations() {
    return Group(keys::kInstalledConfigurations,
                 {InstalledConfiguration(kBaseConfigurationString, false, ""),
                  InstalledConfiguration(kDiskConfigurationString, true, ""),
                  InstalledConfiguration(kFullConfigurationString, true, "XXXX1")});
}

} // namespace refprinter
