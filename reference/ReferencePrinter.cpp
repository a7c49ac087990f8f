// The reference printer's model, assembled from its sections, and its driver data file.
//
// The printer peripheral's configuration is the sum of its own part and the configurations
// of its two children, the job-control writer (106) and the output driver (101):
//
//   printer configuration (198)
//   ├── printer's own part (198): identity, ranges, paper, the device section (228),
//   │   resolutions and quality, colour, capabilities, installed configurations, quick-set
//   │   defaults, the output driver's node (98 → 101), the own parts of the output driver
//   │   and of the writer, and last the settings templates (359, 259, 256)
//   ├── writer's configuration (198): [writer's own part]
//   └── output driver's configuration (198): [driver's own part]
//
// Every reader finds its keys depth first. The configuration-level values come before the
// settings templates, so that a key that is both a device value and a setting (245, 308,
// 310, 313 ...) is found as the device value in the configuration.
#include "reference/ReferencePrinter.h"

#include "kv/KvVirtualStream.h"
#include "kv/KvWString.h"
#include "kv/kvstore.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "output/jobcontrol/GZKM.h"
#include "output/postscript/GPostScript.h"
#include "output/vql/GVql5e.h"
#include "output/xl/GQuillet.h"
#include "persist/MPersistentComposite.h"
#include "persist/model/GStreamHolder.h"
#include "reference/ReferencePrinterParts.h"

namespace {

// --- Peripherals ---------------------------------------------------------------------------
// The printer peripheral (GPrinter) holds the job-control writer (GZKM) and the output driver
// (GVql5e or GPostScript); each keeps its own part of the configuration and rebuilds its
// configuration from it and its children's. The writer's own part holds what its job header
// reads: the devices (90, in the device section), the bin names (93), the paper names (192),
// the resolution modes (206) and the media-type names and variable lists (906, 930).

// The names the drivers go by, which the printer puts into the shared working state as the
// language the job-control header switches to.
constexpr const char* kVqlDriverName = "VQL";
constexpr const char* kPostScriptDriverName = "POSTSCRIPT";

GPdlPeripheral* MakeOutputDriver(OutputLanguage language, GConfiguration* ownPart) {
    GPdlPeripheral* driver = nullptr;
    if (language == OutputLanguage::kPostScript) {
        driver = new GPostScript(keys::kOutputDriver);
    } else {
        // The printer takes the print-model switch, so its jobs select their palettes.
        auto* vql = new GVql5e(keys::kOutputDriver);
        vql->SetModeWords(0, GVql5e::kDefaultMode);
        driver = vql;
    }
    driver->SetName(language == OutputLanguage::kPostScript ? kPostScriptDriverName
                                                            : kVqlDriverName);
    driver->SetConfiguration(ownPart);
    return driver;
}

GZKM* MakeJobControlWriter(GConfiguration* ownPart) {
    auto* writer = new GZKM(keys::kJobControl);
    writer->SetConfiguration(ownPart);
    return writer;
}

GPrinter* MakePrinter(GConfiguration* ownPart, GZKM* writer, GPdlPeripheral* driver) {
    auto* printer = new GPrinter(keys::kPrinter);
    printer->SetConfiguration(ownPart);
    printer->AddChild(writer);
    printer->AddChild(driver);
    return printer;
}

// Serial numbers 0 on what a peripheral holds beside its children: its settings objects and
// configuration, and those of its children.
void ClearPeripheralSerialNumbers(GPeripheralComposite& peripheral) {
    for (MPersistentObject* held :
         {static_cast<MPersistentObject*>(peripheral.GetConfiguration()),
          static_cast<MPersistentObject*>(peripheral.GetOwnConfiguration()),
          static_cast<MPersistentObject*>(peripheral.GetState()),
          static_cast<MPersistentObject*>(peripheral.GetWorkingState()),
          static_cast<MPersistentObject*>(peripheral.GetInitialState()),
          static_cast<MPersistentObject*>(peripheral.GetWorkingCopy())})
        if (held)
            held->ClearSerialNumbers();
    for (GFilter* child : peripheral.GetChildElements())
        if (auto* composite = dynamic_cast<GPeripheralComposite*>(child))
            ClearPeripheralSerialNumbers(*composite);
}

} // namespace

void ClearModelSerialNumbers(MPersistentObject& root) {
    root.ClearSerialNumbers();
    if (auto* printer = dynamic_cast<GPeripheralComposite*>(root.FindByKey(keys::kPrinter)))
        ClearPeripheralSerialNumbers(*printer);
}

GConfiguration* PeripheralConfiguration(MPersistentObject* peripheral) {
    auto* element = dynamic_cast<GFilter*>(peripheral);
    return element ? element->GetConfiguration() : nullptr;
}

namespace refprinter {
namespace {

// What the output driver reads from its configuration: its maps for paper sources, paper
// sizes and media types, the code tables of its colour attributes, its font lists, and the
// paper, capability and device descriptions it shares with the printer.
//
// Decision: the tray map (85) sits in the output driver's own part and the bin-name map
// (93) in the writer's, where those elements read them; both own parts are also children
// of the printer's own part (198), where the replacements from printer data look the maps
// up, so that a replacement made there changes the very part the element reads.
GConfiguration* MakeDriverPart(OutputLanguage language, MPersistentObject* mediaPool,
                               MPersistentObject* capabilities, MPersistentObject* deviceSection,
                               MPersistentObject* jobControlPaperMap) {
    auto* part = new GConfiguration(keys::kConfiguration);
    part->AddChild(MakeTrayMap(language));
    // The PostScript driver needs no escapes: it lists the sizes by their names and codes.
    part->AddChild(language == OutputLanguage::kPostScript ? jobControlPaperMap
                                                           : MakeDriverPaperMap());
    if (language == OutputLanguage::kVql5)
        part->AddChild(MakeDriverMediaTypeMap());
    AddColourCodes(*part, language);
    // The PostScript printer halftones the rasters itself.
    if (language == OutputLanguage::kVql5)
        part->AddChild(MakeDitherMatrices());
    part->AddChild(MakeFontLists(language));
    part->AddChild(mediaPool);
    part->AddChild(capabilities);
    part->AddChild(deviceSection);
    // Decision: the PostScript variant also carries the colour set-up feature (0x300), the
    // key under which the colour page offers the calibration and emulation controls.
    if (language == OutputLanguage::kPostScript)
        part->AddChild(Value(keys::kColourSetupFeature, 1));
    return part;
}

GConfiguration* MakeWriterPart(MPersistentObject* deviceSection, MPersistentObject* paperMap,
                               MPersistentObject* resolutions) {
    return Holding(new GConfiguration(keys::kConfiguration),
                   {MakeBinNameMap(), MakeMediaTypeNames(), MakeMediaTypeVariables(), paperMap,
                    resolutions, deviceSection});
}

// The booklet layouts per paper size, as entries of the layout page's booklet list: each
// size bound left, then bound right.
GAttributeComposite* MakeBookletLayouts() {
    constexpr SHORT kLetterLeft = 1, kLetterRight = 5, kA4Left = 3, kA4Right = 7, kLegalLeft = 9,
                    kLegalRight = 10;
    constexpr uint32_t kLegal = 6;
    return Group(keys::kBookletLayouts,
                 {Group(kLetter, {Value(0, kLetterLeft), Value(0, kLetterRight)}),
                  Group(kLegal, {Value(0, kLegalLeft), Value(0, kLegalRight)}),
                  Group(kA4, {Value(0, kA4Left), Value(0, kA4Right)})});
}

// The printer's own part. Shared sections are made once and held by every part that reads
// them.
GPrinter* MakePrinterPeripheral(OutputLanguage language) {
    MPersistentObject* mediaPool = MakeMediaPool();
    MPersistentObject* deviceSection = MakeDeviceSection();
    MPersistentObject* resolutions = MakeResolutions();
    MPersistentObject* capabilities = MakeCapabilities(language);
    MPersistentObject* jobControlPaperMap = MakeJobControlPaperMap();

    GConfiguration* driverPart =
        MakeDriverPart(language, mediaPool, capabilities, deviceSection, jobControlPaperMap);
    GConfiguration* writerPart = MakeWriterPart(deviceSection, jobControlPaperMap, resolutions);
    GPdlPeripheral* driver = MakeOutputDriver(language, driverPart);
    GZKM* writer = MakeJobControlWriter(writerPart);
    GState* settingsTemplate = MakeSettingsTemplate();
    GState* documentTemplate = MakeDocumentTemplate(language);

    auto* own = new GConfiguration(keys::kConfiguration);
    Holding(own, {
                     // Identity and support.
                     Value(keys::kColourCapability, 1),
                     Text(keys::kHelpFile, "TARNUI.HLP"),
                     Text(keys::kResourceLibrary, "TARNRES.DLL"),
                     Value(keys::kExtensionSupport, 1),
                     Value(keys::kJobHookValue, 2),
                     Value(keys::kBitmapFontsOnly, 0),
                     Value(keys::kMassStorageFonts, 0),
                     Value(keys::kFontDimmsOffered, 1),
                     Value(keys::kMultiloomStorage, 0),
                     Value(keys::kQualityChoicesAvailable, 1),
                     Value(keys::kGlossPresetField, 1),
                     Value(keys::kWatermarkShade, 224),
                     Value(keys::kKeepRotatedAngle, 0),
                     // Booklets: bound left or right on the three sizes the booklet rule
                     // allows (Letter, Legal, A4); no two-up layouts, whose sheets (11x17,
                     // A3) are larger than the engine takes.
                     Value(keys::kBookletLevel, 3),
                     Value(keys::kBookletFlag, 0),
                     MakeBookletLayouts(),
                     // What the device offers (their settings of the same keys are in
                     // the installable options): no manual duplex, letterhead aligned for
                     // duplex printing, copies collated by the printer.
                     Value(keys::kBackSide, 0),
                     Value(keys::kDuplexAvailable, 1),
                     Value(keys::kPrinterCollates, 1),
                     // Decision: 199 is a range whose value is its maximum, so that both the
                     // readers of its value and those of its maximum get the copy limit.
                     Range(keys::kCopiesRange, 1, 999, 1, 999),
                     Range(keys::kScaleRange, 25, 400, 1, 100),
                     Range(keys::kDuplexRange, 0, 2, 1, 0),
                     Range(keys::kWatermarkSizeRange, 6, 300, 1, 20),
                     // Paper.
                     mediaPool,
                     MakeMarginPool(),
                     Value(keys::kEdgeToEdgeMarginX, 500),
                     Value(keys::kEdgeToEdgeMarginY, 500),
                     MakeOrientations(),
                     MakeDuplexMedia(),
                     deviceSection,
                     // Resolution and quality.
                     resolutions,
                     MakeQualityPresets(),
                     MakeFactoryPreset(keys::kFactoryPreset0, 600),
                     MakeFactoryPreset(keys::kFactoryPreset1, 1200),
                     // Colour.
                     MakeTintaraPreset(keys::kTintaraPreset),
                     MakeTintaraPreset(keys::kTintaraTransparencyPreset),
                     MakeGrayData(),
                     capabilities,
                     MakeInstalledConfigurations(),
                     Holding(new GConfiguration(keys::kOutputDriverNode), {driver}),
                     driverPart,
                     writerPart,
                 });
    AddColourChoices(*own);
    // The quick sets' settings come last, so that their copies of settings never stand in
    // front of the printer's own lists of the same keys (605, the colour emulations).
    Holding(own, {settingsTemplate, documentTemplate, MakePageTemplate(),
                  MakeQuickSetDefaults(*settingsTemplate, *documentTemplate)});
    return MakePrinter(own, writer, driver);
}

} // namespace
} // namespace refprinter

using namespace refprinter;

namespace {

// The name the XL driver goes by, which the job-control header switches to.
constexpr const char* kXLDriverName = "XL";

// The printer's output driver replaced by an XL driver with a copy of its configuration, as
// a printer installs any driver handed to it. An XL page names its paper, so the copy's paper
// map gives each size the name the printer's job control knows it by, where the VQL driver's
// map held the escape that selects it.
void InstallXLDriver(GPrinter& printer) {
    GFilter* current = printer.GetOutputDriver();
    GQuillet driver(keys::kOutputDriver);
    driver.SetName(kXLDriverName);
    if (current && current->GetConfiguration()) {
        auto* configuration =
            static_cast<GConfiguration*>(current->GetConfiguration()->CloneTree());
        const std::unique_ptr<MAssociationList> names(MakeJobControlPaperMap());
        configuration->ReplaceChildByKey(keys::kPaperMap, names.get());
        driver.SetConfiguration(configuration);
    }
    driver.Apply(&printer);
}

} // namespace

std::unique_ptr<MPersistentObject> BuildReferencePrinter(OutputLanguage language) {
    auto root = std::make_unique<MPersistentComposite>(0);
    GPrinter* printer =
        MakePrinterPeripheral(language == OutputLanguage::kXL ? OutputLanguage::kVql5 : language);
    if (language == OutputLanguage::kXL)
        InstallXLDriver(*printer);
    root->AddChild(Holding(new MPersistentComposite(keys::kModelRoot), {printer}));
    root->AddChild(MakePaperIdMap());
    root->AddChild(MakeOsTrayMap());
    root->AddChild(MakeMediaTypeMappings());
    // Serial numbers say nothing in a data file: they are stored as 0, for which a restore
    // gives fresh ones.
    ClearModelSerialNumbers(*root);
    return root;
}

bool SaveDriverDataFile(const MPersistentObject& root, const std::string& path) {
    GOutputStreamHolder holder(KvWString(path.c_str()), 1);
    KvVirtualOutputStream* stream = holder.Stream();
    if (!stream)
        return false;
    KvSaveObjectToStream(*stream, &root);
    stream->flush();
    return stream->good();
}
