// The sections of the reference printer's model, one builder per section, and the small
// makers they share. Each builder answers a new object that the caller owns (or hands to a
// composite, which then holds it through a counted reference).
#pragma once

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MAssociationList.h"
#include "platform/kernel/WinTypes.h"
#include "reference/ReferencePrinter.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace refprinter {

// --- Makers --------------------------------------------------------------------------------
inline GValueAttribute* Value(uint32_t key, SHORT value) { return new GValueAttribute(value, key); }
inline GStringAttribute* Text(uint32_t key, const char* text) {
    return new GStringAttribute(text, key);
}
inline GRangeAttribute* Range(uint32_t key, SHORT minimum, SHORT maximum, WORD step, SHORT value) {
    return new GRangeAttribute(minimum, maximum, step, value, key);
}
// The composite given, holding the children in order.
template <class Composite>
Composite* Holding(Composite* composite, std::initializer_list<MPersistentObject*> children) {
    for (MPersistentObject* child : children)
        composite->AddChild(child);
    return composite;
}
inline GAttributeComposite* Group(uint32_t key,
                                  std::initializer_list<MPersistentObject*> children) {
    return Holding(new GAttributeComposite(key), children);
}
// An association list keyed by numbers: each number is a value attribute with key 0, as
// every reader makes its look-up key.
MAssociationList* NumberMap(uint32_t key,
                            std::initializer_list<std::pair<SHORT, MPersistentObject*>> entries);

// --- The printer's tables ----------------------------------------------------------------

// Tray ids: the values of the paper-source settings.
inline constexpr WORD kTray1 = 1;
inline constexpr WORD kTray2 = 2;
inline constexpr WORD kMultiPurposeTray = 6;
inline constexpr WORD kSourceByType = 19;
// Bin ids: the standard bin and the stacker's bins (listed as output bins 30 to 33).
inline constexpr WORD kFaceDownBin = 1;
inline constexpr WORD kFirstStackerBin = 41;
inline constexpr WORD kStackerBins = 4;
inline constexpr WORD kFirstStackerBinValue = 30;

// Paper ids of the printer (media ids below 16384).
inline constexpr WORD kLetter = 1;
inline constexpr WORD kA4 = 23;
// Media ids of the custom-size limits: largest and smallest, and the second pair that
// applies without the multi-purpose tray.
inline constexpr WORD kLargestCustom = 17384;
inline constexpr WORD kSmallestCustom = 17385;
inline constexpr WORD kSecondLargestCustom = 17386;
inline constexpr WORD kSecondSmallestCustom = 17387;

// The resolutions the engine prints, the first being the one the settings start with.
inline constexpr WORD kResolutionsDpi[] = {600, 1200, 300};

// --- Section builders ----------------------------------------------------------------------

// Paper (ReferencePaper.cpp).
GAttributeComposite* MakeMediaPool();
MPersistentObject* MakeMarginPool();
GAttributeComposite* MakeDuplexMedia();
GAttributeComposite* MakeOrientations();
// The paper-size map of the output driver: escape text and paper code per media id.
MAssociationList* MakeDriverPaperMap();
// The paper-name map of the job-control writer.
MAssociationList* MakeJobControlPaperMap();
GResourceMappingList* MakePaperIdMap();

// Paper handling (ReferencePaperHandling.cpp).
GAttributeComposite* MakeDeviceSection();
GResourceMappingList* MakeOsTrayMap();
MAssociationList* MakeTrayMap(OutputLanguage language);
MAssociationList* MakeBinNameMap();
GAttributeComposite* MakeSourceNames();

// Media types (ReferencePaperHandling.cpp).
GResourceMappingList* MakeMediaTypeMappings();
MAssociationList* MakeDriverMediaTypeMap();
MAssociationList* MakeMediaTypeNames();
MAssociationList* MakeMediaTypeVariables();

// Resolution, quality and colour (ReferenceQuality.cpp).
GAttributeComposite* MakeResolutions();
GAttributeComposite* MakeQualityPresets();
GAttributeComposite* MakeFactoryPreset(uint32_t key, WORD dpi);
MPersistentObject* MakeTintaraPreset(uint32_t key);
// The halftone (530-532) and colour-map (534-536) choices of the colour page.
void AddColourChoices(GConfiguration& part);
// The code tables 533 and 537 as the output driver reads them.
void AddColourCodes(GConfiguration& part, OutputLanguage language);
GConfiguration* MakeGrayData();
GConfiguration* MakeDitherMatrices();
GConfiguration* MakeCapabilities(OutputLanguage language);
MPersistentObject* MakeFontLists(OutputLanguage language);
GAttributeComposite* MakeInstalledConfigurations();

// Settings (ReferenceSettings.cpp).
GState* MakeSettingsTemplate();
// The document settings; those of the PostScript options only for a PostScript printer.
GState* MakeDocumentTemplate(OutputLanguage language);
GState* MakePageTemplate();
GAttributeComposite* MakeQuickSetDefaults(GState& settings, GState& document);

} // namespace refprinter
