// The templates of the reference printer's settings: the settings template (359, cloned as
// the settings root 360), the document-section template (259, which becomes section 362
// and with it the body of every document start) and the page-section template (256, which
// becomes section 363 and the body of every page start), and the settings every quick set
// captures.
//
// The settings record carries this tree (without the installable options, watermarks and
// extension registry, and with no custom sizes) in at most 4,096 bytes, compressed into at
// most 902: it holds the defaults only, and everything that describes the printer stays in
// the configuration.
#include "model/GCustomMediaSize.h"
#include "model/GEnumAttribute.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GTintaraAttribute.h"
#include "model/ModelKeys.h"
#include "reference/ReferencePrinterParts.h"

#include <utility>

namespace refprinter {

namespace {

constexpr SHORT kNotSet = 0;
// The watermark selection's "no watermark" placement.
constexpr SHORT kNoWatermark = 2;
// Colour treatment: automatic, without transparencies.
constexpr SHORT kAutomaticColour = 7;
// The gray conversion by fixed weights.
constexpr SHORT kGrayByWeights = 18;
// The first installed configuration offered on the configuration page.
constexpr SHORT kFirstInstalledConfiguration = 8000;
// A media-type value: plain paper.
constexpr SHORT kPlainPaper = 1;
// Resolution enhancement on, page protection automatic.
constexpr SHORT kEnhancementOn = 4;
constexpr SHORT kPageProtectionAuto = 1;
// The custom paper size starts as Letter, in tenths of a millimetre.
constexpr SHORT kCustomWidth = 2159;
constexpr SHORT kCustomLength = 2794;
// The placeholder entry of the extension lists, which the first registration replaces.
constexpr SHORT kExtensionPlaceholder = 100;

GAttributeComposite* ResolutionGroup() {
    return Group(keys::kResolution,
                 {Value(keys::kResolutionX, SHORT(kResolutionsDpi[0])),
                  Value(keys::kResolutionY, SHORT(kResolutionsDpi[0])),
                  Value(keys::kBitsPerPixel, 1), Value(keys::kResolutionEnhancement, 0)});
}

// Job settings: paper sources and media types of the three sections, copies, collation and
// the watermark selection.
GAttributeComposite* JobSection() {
    return Group(
        keys::kJobSection,
        {Value(keys::kPaperSource, kSourceByType), Text(keys::kMediaType, ""),
         Text(keys::kOtherPagesMediaType, ""), Value(keys::kOtherPagesSource, kSourceByType),
         Value(keys::kFirstPageOwnPaper, 0), Value(keys::kCopies, 1), Value(keys::kCollate, 0),
         Value(keys::kQueryAtSetup, 0),
         Group(keys::kWatermarkSelection,
               {Value(keys::kWatermarkPlacement, kNoWatermark), Value(keys::kWatermarkType, 0),
                Text(keys::kWatermarkName, ""), Value(keys::kWatermarkGrayscale, 0)})});
}

// Installable options, as the printer leaves the factory: no feeder, no stacker, no disk.
//
// Decision: 245 (print on the back side by hand) is 0 here and, as the manual-duplex mode,
// 0 in the configuration: with its duplex unit the printer never needs manual duplex.
// Decision: 308 here says that the duplex unit is installed (from the device's 204); the
// configuration's own 308 says that letterhead can be aligned for duplex printing.
// Decision: 310 here is the user's choice of collation by the printer, which needs the
// Multiloom disk (off without it; the configuration page ties it to the disk); whether the
// printer can collate at all is the configuration's 231 (from the device query, for the
// settings record) and 310 (for the capability answer). The capability, the record and the
// job's copies take both: the model's offer and this choice.
// Decision: the form-to-tray database (510) lives here, so that it is stored with the
// installable options.
GAttributeComposite* InstalledOptions() {
    return Group(keys::kInstalledOptions,
                 {Value(keys::kOutputAccessoryModel, 0), Value(keys::kMultiloomInstalled, 0),
                  Value(keys::kBackSide, 0), Value(keys::kDeviceModel, 0),
                  Value(keys::kDeviceModelMirror, 0), Value(keys::kInstalledOptionsValue, 0),
                  Value(keys::kWorkArea, 414), Value(keys::kDuplexAvailable, 1),
                  Value(keys::kPrinterCollates, 0), Value(keys::kDeviceQueryStatus, 0),
                  Group(keys::kMailboxNames, {}), Text(keys::kInputAccessory, ""),
                  Text(keys::kOutputAccessory, ""), Value(keys::kEdgeToEdgeAvailable, 0),
                  Value(keys::kNoApplicationCollation, 0), Group(keys::kUserMediaNames, {}),
                  Value(keys::kMemory, 128), Value(keys::kMassStorageFonts, 0),
                  new GFormToTrayDatabase(keys::kFormToTray)});
}

// The watermarks: the list starts empty (printer set-up adds the default ones); the
// tagged-tree flag 940 = 1 makes the settings record carry the compact settings-tree
// stream.
GAttributeComposite* WatermarkSection() {
    return Group(keys::kWatermarkSection,
                 {Group(keys::kWatermarks, {}), Value(keys::kTaggedTree, 1)});
}

GAttributeComposite* ExtensionPlaceholder(MPersistentObject* extra) {
    auto* placeholder = Group(0, {Value(keys::kExtensionIndex, kExtensionPlaceholder)});
    if (extra)
        placeholder->AddChild(extra);
    return placeholder;
}

// A registered extension's descriptor: its texts (988-994) and capability word (996), which
// a registration fills in; the settings tree keeps only what the template holds. Until the
// first registration replaces it, the placeholder describes the driver's own component, so
// that the about box lists what is installed; its index keeps it out of the extensions'
// slots, and its libraries (991, 992) stay empty, so nothing is loaded for it.
GAttributeComposite* DescriptorPlaceholder() {
    auto* placeholder = ExtensionPlaceholder(nullptr);
    const std::pair<uint32_t, const char*> texts[] = {
        {keys::kExtensionDescription, "Tarn FA"},
        {keys::kExtensionName, "Tarn ColorLaser 5600"},
        {keys::kExtensionTitle, "4.3.2.207"},
        {keys::kExtensionUILibrary, ""},
        {keys::kExtensionJobLibrary, ""},
        {keys::kExtensionVendor, "RNX 2.0"},
        {keys::kExtensionComment, "TARNUI.DLL, TARNRES.DLL"},
    };
    for (const auto& [key, text] : texts)
        placeholder->AddChild(Text(key, text));
    placeholder->AddChild(Value(keys::kExtensionCapabilities, 0));
    return placeholder;
}

// The plug-ins that make the property pages: this module itself, and the built-in host of
// driver extensions.
GAttributeComposite* PlugIns() {
    return Group(keys::kPlugIns, {Text(0, "TARNUI.DLL"), Text(0, "GExtensionUIManager")});
}

// The options of the PostScript page, in the document settings, where the job's document
// body carries them to the output driver and a record keeps them (a record keeps only the
// settings the printer holds). The values are those the page takes for a missing setting:
// TrueType fonts as Type 42, substitution by any of the printer's fonts, compatible font
// handling (no binary data), no mirror or negative image, no end-of-job bytes, no
// compression and no error information; a present 581 makes the job write the level check.
// The job-control switch 579, which every printer holds, is among the document settings
// above.
void AddPostScriptOptions(GState& document) {
    for (const auto& [key, value] : {std::pair<uint32_t, SHORT>{keys::kPSTrueTypeFormat, 0},
                                     {keys::kPSSubstitution, 0},
                                     {keys::kPSFontGroupExtra, 0},
                                     {keys::kPSOptimisation, 1},
                                     {keys::kPSMirror, 0},
                                     {keys::kPSNegative, 0},
                                     {keys::kPSByteBefore, 0},
                                     {keys::kPSByteAfter, 0},
                                     {keys::kPSBitmapCompression, 0},
                                     {keys::kPSErrorInformation, 0}})
        document.AddChild(Value(key, value));
}

} // namespace

GState* MakeSettingsTemplate() {
    // The user's preset holds every field the quality dialog stores in it, each as its
    // setting's default: reading a record or a quick set keeps only the fields the template
    // has, and would drop the others the dialog stored.
    auto* custom = MakeFactoryPreset(keys::kCustomPreset, kResolutionsDpi[0]);
    for (auto* field : {Value(keys::kPresetWatermarkGrayscale, 0),
                        Value(keys::kPresetGrayConversion, kGrayByWeights),
                        Value(keys::kPresetCleaning, 0), Value(keys::kGlossPresetField, 0)})
        custom->AddChild(field);
    return Holding(
        new GState(keys::kSettingsTemplate),
        {
            JobSection(),
            InstalledOptions(),
            WatermarkSection(),
            Group(keys::kExtensionSettings,
                  {Group(keys::kExtensionSettingsList,
                         {ExtensionPlaceholder(Text(keys::kExtensionSettingsBytes, ""))})}),
            Group(keys::kExtensionRegistry,
                  {Group(keys::kExtensionDescriptors, {DescriptorPlaceholder()})}),
            new GEnumAttribute(keys::kCustomSizes),
            MakeSourceNames(),
            PlugIns(),
            // Colour: colour printing, automatic adjustment, no colour matching.
            Value(keys::kColourOn, 1),
            Value(keys::kColourMode, 0),
            Value(keys::kColourTreatment, kAutomaticColour),
            new GTintaraAttribute(keys::kTintara, 15, 40, 21, 50, 31, 62),
            Value(keys::kColourMatching, 0),
            Value(keys::kIcmMethod, 0),
            Value(keys::kIcmIntent, 0),
            // The PostScript colour set-up: no emulation, calibration on.
            Value(keys::kColourEmulation, 0),
            Value(keys::kAutomaticCalibration, 1),
            Value(keys::kGrayConversion, kGrayByWeights),
            // Quality.
            Value(keys::kTrueTypeAsBitmaps, 0),
            Value(keys::kRasterCompression, 0),
            Value(keys::kCompressionChoice, 0),
            Value(keys::kOutputMode, 0),
            Value(keys::kWatermarkGrayscale, 0),
            Value(keys::kEdgeToEdge, 0),
            custom,
            // Paper page and its dialogs.
            Value(keys::kMeasurementUnit, 0),
            Value(keys::kPaperOverride, 0),
            Value(keys::kPaperTabs, 2),
            Value(keys::kAutomaticAsPlain, 0),
            Value(keys::kLastSourcePick, kSourceByType),
            Value(keys::kSourceNotice, 1),
            Text(keys::kBackCoverMediaType, ""),
            Value(keys::kLimitsTray, kMultiPurposeTray),
            Value(keys::kFormsPageTray, kMultiPurposeTray),
            Value(keys::kCustomWidth, kCustomWidth),
            Value(keys::kCustomLength, kCustomLength),
            // Quick sets and the configuration page.
            Text(keys::kQuickSetName, ""),
            Value(keys::kQuickSetEdited, 0),
            Text(keys::kSecondQuickSet, ""),
            Value(keys::kInstalledConfiguration, kFirstInstalledConfiguration),
            Value(keys::kJobStorageOption, 0),
            Value(keys::kFinishingLayout, 0),
            Value(keys::kOptionsLayoutC, 0),
            Value(keys::kOptionsLayoutD, 0),
        });
}

// Decision: the n-up section 329 sits inside the document section, so that the deep copy
// that becomes the document start's body carries it to the n-up filter. Pages per sheet,
// borders and order are held there alone: the layout page writes them there, while the
// interlock rules, the paper-size question and the host find them by key from the settings'
// root, and a copy of its own in the document section, found first, kept one page per sheet
// whatever the user chose. A record that still holds those copies loses them when it is
// read, since the settings no longer have them. The back-cover
// settings 920 and 921 sit here as well, where the document start's body holds them, and are
// found from the settings root by the same depth-first search.
GState* MakeDocumentTemplate(OutputLanguage language) {
    GState* document = Holding(
        new GState(keys::kDocumentTemplate),
        {
            // Replaced by the paper size 260 when the default settings are made.
            Value(keys::kDocumentTemplate, kLetter),
            Value(keys::kOrientation, 0),
            ResolutionGroup(),
            Value(keys::kDuplex, 0),
            Value(keys::kDocumentCopies, 1),
            Value(keys::kOutputBin, kFaceDownBin),
            Value(keys::kEnhancementLevel, kEnhancementOn),
            Value(keys::kPageProtection, kPageProtectionAuto),
            Value(keys::kTonerSaving, 0),
            Group(keys::kPageLayout, {Value(keys::kPagesPerSheet, 1), Value(keys::kPageBorders, 0),
                                      Value(keys::kPageOrder, 0)}),
            Value(keys::kScale, 100),
            Value(keys::kPrintOnOtherPaper, 0),
            Value(keys::kScaleToFit, 0),
            Value(keys::kTargetPaper, kLetter),
            Value(keys::kBooklet, 0),
            Value(keys::kBookletPaper, kLetter),
            Value(keys::kRasterOption, 0),
            Value(keys::kStapling, 0),
            Value(keys::kBinder, 0),
            Value(keys::kJobStorage, 0),
            Value(keys::kStoredJobPrivate, 0),
            Text(keys::kStoredJobName, ""),
            Text(keys::kStoredJobPin, ""),
            Text(keys::kStoredJobUser, ""),
            Value(keys::kJobControlCommands, 1),
            Value(keys::kCleaning, 0),
            Value(keys::kGloss, 0),
            Value(keys::kReversePageOrder, 0),
            Value(keys::kLetterheadSwitch, 0),
            Value(keys::kMediaTypeValue, kPlainPaper),
            Value(keys::kMediaTypeSelector, kNotSet),
            Value(keys::kBackCoverMode, 0),
            Value(keys::kBackCoverSource, kSourceByType),
            Value(keys::kBitsPerPixelMask, 0),
            Value(keys::kBookletMaker, 0),
            Value(keys::kDuplexCentring, 0),
        });
    if (language == OutputLanguage::kPostScript)
        AddPostScriptOptions(*document);
    return document;
}

GState* MakePageTemplate() {
    return Holding(new GState(keys::kPageTemplate), {Value(keys::kPageCopies, 1)});
}

// The settings a quick set captures and applies: every one the document pages write, each
// with its default from the templates, so that the Default quick set is the defaults as a
// fresh sheet shows them. A setting inside a section is listed by the section when the pages
// write it there: pages per sheet, borders and order are kept as the layout section 329, and
// the watermark's choice and placement as the selection 379. The PostScript page's options
// are listed where the printer holds them (the PostScript printer's document settings), with
// the job-control switch its advanced dialog sets, which every printer holds: each printer's
// sets are read against its own model. Quick sets leave out the job storage, whose name and
// PIN belong to one job, and the unit the custom size dialog shows sizes in, which it sets
// each time it opens. They keep the user's own quality preset 328 beside the quality
// settings: the layout page's "custom" radio brings the quality back from it, so a set
// without it would give the custom quality of whatever sheet came last.
GAttributeComposite* MakeQuickSetDefaults(GState& settings, GState& document) {
    static constexpr uint32_t kCaptured[] = {
        // Paper page: the source and type of the first and the other pages, the back cover.
        keys::kPaperSource, keys::kMediaType, keys::kOtherPagesMediaType, keys::kOtherPagesSource,
        keys::kFirstPageOwnPaper, keys::kBackCoverMode, keys::kBackCoverSource,
        keys::kBackCoverMediaType, keys::kLastSourcePick, keys::kMediaTypeSelector,
        // Basics: copies and orientation.
        keys::kCopies, keys::kOrientation,
        // Layout page: two-sided printing, pages per sheet, booklet, stapling and binding,
        // the print quality and its options.
        keys::kDuplex, keys::kPageLayout, keys::kBooklet, keys::kBookletPaper, keys::kStapling,
        keys::kBinder, keys::kResolution, keys::kEnhancementLevel, keys::kPageProtection,
        keys::kTonerSaving, keys::kOutputMode, keys::kRasterOption, keys::kTrueTypeAsBitmaps,
        keys::kRasterCompression, keys::kCompressionChoice, keys::kEdgeToEdge, keys::kCleaning,
        keys::kGloss, keys::kCustomPreset,
        // Destination page: the output bin.
        keys::kOutputBin,
        // Effects page: another paper, the scale, the watermark.
        keys::kPrintOnOtherPaper, keys::kScaleToFit, keys::kTargetPaper, keys::kScale,
        keys::kWatermarkSelection,
        // Colour page.
        keys::kColourMode, keys::kColourTreatment, keys::kTintara, keys::kColourMatching,
        keys::kIcmMethod, keys::kIcmIntent, keys::kColourEmulation, keys::kAutomaticCalibration,
        // PostScript page and its advanced dialog.
        keys::kPSTrueTypeFormat, keys::kPSSubstitution, keys::kPSFontGroupExtra,
        keys::kPSOptimisation, keys::kPSMirror, keys::kPSNegative, keys::kPSByteBefore,
        keys::kPSByteAfter, keys::kJobControlCommands, keys::kPSBitmapCompression,
        keys::kPSErrorInformation};
    // The document section holds the paper as 259 until the default settings make it 260.
    auto* captured = Group(keys::kQuickSetDefaults, {Value(keys::kPaperSize, kLetter)});
    for (uint32_t key : kCaptured) {
        // Where the default settings hold the document section after the settings
        // template's own sections.
        MPersistentObject* found = settings.FindByKey(key);
        if (!found)
            found = document.FindByKey(key);
        if (found)
            captured->AddChild(found->CloneTree());
    }
    return captured;
}

} // namespace refprinter
