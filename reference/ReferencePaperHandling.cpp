// The reference printer's paper handling: its input and output devices with their trays and
// bins, the device section that the device query fills in, the maps that give each tray
// its operating-system bin number and its number in the output language, the job-control
// names of the stacker's bins, and the media types with their numbers and names.
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MPersistentAssociation.h"
#include "reference/ReferencePrinterParts.h"

#include <memory>
#include <string>

namespace refprinter {

namespace {

// Operating-system bin numbers.
constexpr WORD kDmBinUpper = 1;
constexpr WORD kDmBinLower = 2;
constexpr WORD kDmBinManual = 4;
constexpr WORD kDmBinAuto = 7;

// Display names of the paper sources are string resources of the UI resource library.
constexpr WORD kTray1NameString = 10501;
constexpr WORD kTray2NameString = 10502;
constexpr WORD kMultiPurposeNameString = 10503;
constexpr WORD kAutomaticSourceString = 10504;

// The model id under which each device keeps its one model; the stacker's is its mode, the
// value the installable-options page names ("Укладчик").
constexpr WORD kOnlyModel = 1;
constexpr WORD kStackerModel = 4;
// What the device query matches the accessories' names with.
constexpr LONG kDetectAccessory = GPaperHandlingDevice::kDetectNameEquals;

// Device names: the two accessories carry the names that the installed-options page shows
// with their own texts.
constexpr const char* kFeederName = "XXXX1";
constexpr const char* kStackerName = "STACKMERE 4-BIN";
constexpr WORD kFeederNameString = 11192;
constexpr WORD kStackerNameString = 11180;

// The multi-purpose tray needs the tray fix when the second pass of manual duplex comes
// back through it (first value 1).
constexpr LONG kTrayFix = 1;

// Display names of the output bins: the standard bin, and the stacker's bins from the
// second string on.
constexpr WORD kFaceDownBinString = 11200;
constexpr WORD kFirstStackerBinString = 11201;

// The name given is the device's own (the device query and the job-control writer know the
// tray by it); the user sees the string of the display id, or the name where the resource
// library lacks it.
GTray* Tray(const char* name, WORD displayId, WORD id, LONG firstValue, LONG capacity) {
    return new GTray(displayId, name, id, firstValue, 0, capacity, GTray::kNotGiven, nullptr, name,
                     "", 0);
}

GBin* Bin(const char* name, WORD displayId, WORD id, LONG capacity) {
    return new GBin(displayId, name, id, 0, 0, capacity, GBin::kNotGiven, 0, 0, name, "", 0);
}

// A device with its one model, which holds its trays or bins. An accessory is shown by its
// display string (displayId), the standard devices are not shown at all.
GPaperHandlingDevice* Device(const char* name, LONG kind, WORD displayId,
                             GAttributeComposite* model, WORD modelId = kOnlyModel) {
    const bool optional = displayId != 0;
    auto* device = new GPaperHandlingDevice(
        displayId, name, kind, optional ? 1 : 0, optional ? 0 : 1,
        optional ? kDetectAccessory : GPaperHandlingDevice::kDetectNone, 0, name, "", 0);
    // A model made here is neither null nor the device, so it is taken.
    (void)device->AddModel(modelId, model);
    return device;
}

GAttributeComposite* MakePaperHandlingDevices() {
    auto* stackerBins = new GAttributeComposite(0);
    for (WORD n = 0; n < kStackerBins; ++n) {
        const std::string name = "Stacker bin " + std::to_string(n + 1);
        stackerBins->AddChild(
            Bin(name.c_str(), WORD(kFirstStackerBinString + n), WORD(kFirstStackerBin + n), 500));
    }
    return Group(
        keys::kPaperHandlingDevices,
        {
            Device("STANDARD INPUT", GPaperHandlingDevice::kInputDevice, 0,
                   Group(0, {Tray("Multi-purpose tray", kMultiPurposeNameString, kMultiPurposeTray,
                                  kTrayFix, 100),
                             Tray("Tray 1", kTray1NameString, kTray1, 0, 250)})),
            Device(kFeederName, GPaperHandlingDevice::kInputDevice, kFeederNameString,
                   Group(0, {Tray("Tray 2", kTray2NameString, kTray2, 0, 500)})),
            Device("STANDARD OUTPUT", GPaperHandlingDevice::kOutputDevice, 0,
                   Group(0, {Bin("Face-down bin", kFaceDownBinString, kFaceDownBin, 250)})),
            Device(kStackerName, GPaperHandlingDevice::kOutputDevice, kStackerNameString,
                   stackerBins, kStackerModel),
        });
}

struct MediaType {
    SHORT number;      // the device's number, also the media-type value of the settings
    const char* name;  // as the settings store it
    DWORD stringId;    // its display name
    WORD mediaNumber;  // the operating system's media number
    const char* fuser; // the job-control writer's fuser temperature for it
};

// Operating-system media numbers: standard, transparency, glossy, then user numbers.
constexpr WORD kDmMediaUser = 256;

constexpr MediaType kMediaTypes[] = {
    {1, "Plain", 11102, 1, "NORMAL"},
    {2, "Preprinted", 11103, kDmMediaUser + 2, "NORMAL"},
    {3, "Letterhead", 11104, kDmMediaUser + 3, "NORMAL"},
    {4, "Transparency", 11105, 2, "LOW"},
    {5, "Prepunched", 11106, kDmMediaUser + 5, "NORMAL"},
    {6, "Labels", 11107, kDmMediaUser + 6, "LOW"},
    {7, "Bond", 11108, kDmMediaUser + 7, "NORMAL"},
    {8, "Recycled", 11109, kDmMediaUser + 8, "NORMAL"},
    {9, "Color", 11110, kDmMediaUser + 9, "NORMAL"},
    {10, "Card Stock", 11111, kDmMediaUser + 10, "HIGH"},
    {11, "Rough", 11112, kDmMediaUser + 11, "HIGH"},
    {12, "Heavy", 11119, kDmMediaUser + 12, "HIGH"},
    {13, "Gloss", 11120, 3, "HIGH"},
    {14, "Envelope", 11123, kDmMediaUser + 14, "NORMAL"},
};

} // namespace

// Decision: the paper-handling devices (90) live inside the device section 228, which the
// device query updates and from which the configuration-to-settings conversion copies.
// The job-control writer and the output driver hold the same section in their own
// configuration parts, so that a replacement of the devices from printer data, made in
// place inside this one section, reaches all three.
GAttributeComposite* MakeDeviceSection() {
    auto* knownModels = Group(keys::kKnownModels,
                              {Text(0, "Tarn ColorLaser 5600"), Text(0, "Tarn ColorLaser 5600dn")});
    return Group(keys::kDeviceSection,
                 {
                     Text(keys::kModelName, ""),
                     knownModels,
                     Value(keys::kDeviceQueryStatus, 0),
                     Value(keys::kMemoryMegabytes, 128),
                     // Decision: 202 is the range (hundredths of a megabyte of driver work
                     // area the printer's memory allows) and 307 in the installable options
                     // the value chosen within it.
                     Range(keys::kMemoryRange, 100, 3000, 1, 414),
                     Value(keys::kDuplexUnit, 1),
                     Value(keys::kDiskCount, 0),
                     Value(keys::kCollationAvailable, 1),
                     Value(keys::kHeldJobs, 0),
                     Value(keys::kFirstInputCapacity, 0),
                     Range(keys::kDeviceIndexRange, 1, 2, 1, 1),
                     Range(keys::kInputIndexRange, 1, 3, 1, 1),
                     Range(keys::kOutputIndexRange, 1, 5, 1, 1),
                     Range(keys::kDiskIndexRange, 1, 1, 1, 1),
                     Range(keys::kMediaNameIndexRange, 1, 5, 1, 1),
                     Group(keys::kUserMediaNames, {}),
                     MakePaperHandlingDevices(),
                 });
}

GResourceMappingList* MakeOsTrayMap() {
    auto* map = new GResourceMappingList(keys::kOsTrayMap);
    map->AddMapping(std::make_unique<GResourceMapping>(kMultiPurposeNameString, kDmBinManual,
                                                       kMultiPurposeTray));
    map->AddMapping(std::make_unique<GResourceMapping>(kTray1NameString, kDmBinUpper, kTray1));
    map->AddMapping(std::make_unique<GResourceMapping>(kTray2NameString, kDmBinLower, kTray2));
    map->AddMapping(
        std::make_unique<GResourceMapping>(kAutomaticSourceString, kDmBinAuto, kSourceByType));
    return map;
}

// The number each language sends for a paper source: the VQL source escape takes 7 for the
// automatic choice; PostScript gives a media position, 0xFF leaving the choice to the
// printer.
MAssociationList* MakeTrayMap(OutputLanguage language) {
    if (language == OutputLanguage::kPostScript)
        return NumberMap(keys::kTrayMap, {{kTray1, Value(0, 0)},
                                          {kMultiPurposeTray, Value(0, 1)},
                                          {kTray2, Value(0, 2)},
                                          {kSourceByType, Value(0, 0xFF)}});
    return NumberMap(keys::kTrayMap, {{kTray1, Value(0, 1)},
                                      {kMultiPurposeTray, Value(0, 2)},
                                      {kTray2, Value(0, 3)},
                                      {kSourceByType, Value(0, 7)}});
}

MAssociationList* MakeBinNameMap() {
    auto* map = NumberMap(keys::kBinNameMap, {});
    for (WORD n = 0; n < kStackerBins; ++n) {
        const WORD value = WORD(kFirstStackerBinValue + n);
        const std::string name = "STACKERBIN" + std::to_string(n + 1);
        map->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(SHORT(value), 0), new GSelectionString(name.c_str(), value), 0));
    }
    return map;
}

// The sources by tray id with their names, for the settings record's source names.
GAttributeComposite* MakeSourceNames() {
    return Group(keys::kSourceNames, {Text(kMultiPurposeTray, "Multi-purpose tray"),
                                      Text(kTray1, "Tray 1"), Text(kTray2, "Tray 2")});
}

// Decision: the stored resource mappings (194) are those of the media types: operating-
// system media number, the type's number and its display string. Paper sizes have their
// own map (191) and paper sources theirs (84); the media types' numbers stay below 50,
// where the mappings generated for the user-defined media names begin.
GResourceMappingList* MakeMediaTypeMappings() {
    auto* map = new GResourceMappingList(keys::kResourceMappings);
    for (const MediaType& type : kMediaTypes)
        map->AddMapping(
            std::make_unique<GResourceMapping>(type.stringId, type.mediaNumber, type.number));
    return map;
}

MAssociationList* MakeDriverMediaTypeMap() {
    auto* map = NumberMap(keys::kMediaTypeMap, {});
    for (const MediaType& type : kMediaTypes)
        map->PutAssociation(
            new MPersistentAssociation(new GValueAttribute(type.number, 0), Text(0, type.name), 0));
    return map;
}

// The job-control writer names the fuser temperature for a media type; the copy-page filter
// makes the copies itself for the types that run at the low temperature.
MAssociationList* MakeMediaTypeNames() {
    auto* map = NumberMap(keys::kMediaTypeNames, {});
    for (const MediaType& type : kMediaTypes)
        map->PutAssociation(
            new MPersistentAssociation(new GValueAttribute(type.number, 0),
                                       new GSelectionString(type.fuser, WORD(type.number)), 0));
    return map;
}

// The variables the fuser temperature is assigned to, by the first page's source pick: a
// tray sets its own, a media type (picked by its string id) every tray's.
MAssociationList* MakeMediaTypeVariables() {
    auto* map =
        NumberMap(keys::kMediaTypeVariables,
                  {{kTray1, new GSelectionString("TRAY1TEMP", kTray1)},
                   {kTray2, new GSelectionString("TRAY2TEMP", kTray2)},
                   {kMultiPurposeTray, new GSelectionString("MPTRAYTEMP", kMultiPurposeTray)}});
    for (const MediaType& type : kMediaTypes)
        map->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(SHORT(type.stringId), 0),
            new GSelectionString("TRAY1TEMP,TRAY2TEMP,MPTRAYTEMP", WORD(type.stringId)), 0));
    return map;
}

} // namespace refprinter
