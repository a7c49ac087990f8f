// The attribute keys of the printer model by name: the keys under which the driver data
// file, the printer configuration and the settings tree hold what the driver entry, the
// property pages, the page filters and the output drivers look up. This is the one place a
// key has a name: code from the model up names a key from here rather than by a constant of
// its own, so that a key's meaning is read, and changed, in one place. A number that means two
// things (in two containers) has a name for each, side by side with a word on where.
#pragma once

#include <cstdint>

namespace keys {

// --- The driver data file ------------------------------------------------------------------
inline constexpr uint32_t kModelRoot = 353;
inline constexpr uint32_t kPaperIdMap = 191;
inline constexpr uint32_t kOsTrayMap = 84;
inline constexpr uint32_t kResourceMappings = 194;

// --- Peripherals -----------------------------------------------------------------------------
inline constexpr uint32_t kPrinter = 76;
inline constexpr uint32_t kOutputDriver = 101;
inline constexpr uint32_t kJobControl = 106;
inline constexpr uint32_t kConfiguration = 198;
inline constexpr uint32_t kOutputDriverNode = 98;
// In an output driver's working state: the driver's name, which the printer gives it when the
// driver joins (the job's printer language).
inline constexpr uint32_t kLanguage = 373;
// The keys of the trays and of the bins an extension declares.
inline constexpr uint32_t kExtensionTray = 82;
inline constexpr uint32_t kExtensionBin = 91;

// --- Identity and support -----------------------------------------------------------------
inline constexpr uint32_t kColourCapability = 339;
inline constexpr uint32_t kHelpFile = 374;
inline constexpr uint32_t kResourceLibrary = 401;
inline constexpr uint32_t kExtensionSupport = 984;
inline constexpr uint32_t kJobHookValue = 434;
// What extensions add to a document's start and end: lines for the job header (985) and
// strings the driver sends as they are (986).
inline constexpr uint32_t kExtraLines = 985;
inline constexpr uint32_t kExtensionStrings = 986;
// Only bitmap fonts: set where the machine's code page is a far-east one.
inline constexpr uint32_t kBitmapFontsOnly = 958;
// The settings whose values the printer's data keeps for it: pairs of a setting's key (the
// entry's key) and the name of the value that holds it (the entry's text).
inline constexpr uint32_t kStoredDefaults = 950;
inline constexpr uint32_t kMassStorageFonts = 317;
// Where the printer's fonts lie, as text.
inline constexpr uint32_t kFontLocationText = 445;
// The printer takes font DIMMs (the memory dialog then offers their fonts).
inline constexpr uint32_t kFontDimmsOffered = 237;
// A capability the font manager reads beside the DIMM keys.
inline constexpr uint32_t kDimmFontCapability = 568;
inline constexpr uint32_t kMultiloomStorage = 238;
inline constexpr uint32_t kQualityChoicesAvailable = 566;
inline constexpr uint32_t kGlossPresetField = 404;
inline constexpr uint32_t kWatermarkShade = 924;
inline constexpr uint32_t kKeepRotatedAngle = 929;
// The configuration's attribute that offers calibration and emulation (the colour page's
// set-up controls) when it holds a value other than 0.
inline constexpr uint32_t kColourSetupFeature = 0x300;
// A capability that, when set, keeps the back-side option off.
inline constexpr uint32_t kBackSideBlocked = 611;
// Decision: the booklet entries offered by the layout page depend on two device values that
// no other key names, kept under two keys of their own: the level (above 2: the mirrored and
// the paper-6 layouts) and the flag (the two-up layouts on 21 and 22).
inline constexpr uint32_t kBookletLevel = 916;
inline constexpr uint32_t kBookletFlag = 917;
// The booklet layouts the device gives per paper size: a composite keyed by the paper id of
// the layout entries offered for it.
inline constexpr uint32_t kBookletLayouts = 909;

// --- Ranges ----------------------------------------------------------------------------------
inline constexpr uint32_t kCopiesRange = 199;
inline constexpr uint32_t kScaleRange = 200;
inline constexpr uint32_t kDuplexRange = 203;
inline constexpr uint32_t kWatermarkSizeRange = 391;

// --- Paper -----------------------------------------------------------------------------------
inline constexpr uint32_t kMediaPool = 189;
// A media's own key where nothing else keys it: the media pool's entries, media made on the way.
inline constexpr uint32_t kMediaEntry = 190;
inline constexpr uint32_t kMarginPool = 959;
// The four margins a printer gives without a margin pool (ten-thousandths of an inch).
inline constexpr uint32_t kMargins = 331;
inline constexpr uint32_t kLeftMargin = 332;
inline constexpr uint32_t kTopMargin = 333;
inline constexpr uint32_t kRightMargin = 334;
inline constexpr uint32_t kBottomMargin = 335;
inline constexpr uint32_t kEdgeToEdgeMarginX = 501;
inline constexpr uint32_t kEdgeToEdgeMarginY = 502;
inline constexpr uint32_t kOrientations = 205;
inline constexpr uint32_t kDuplexMedia = 188;
inline constexpr uint32_t kPaperMap = 192;
inline constexpr uint32_t kMediaTypeMap = 196;
// The paper sizes the device reports, which the driver lists while the device state emulates
// margins by scaling (kMarginScaling); emulating them by the media only (kMarginMediaOnly)
// lists the printer's sizes with symmetric margins instead.
inline constexpr uint32_t kDevicePaperSizes = 195;

// --- Device section and paper handling -----------------------------------------------------
inline constexpr uint32_t kDeviceSection = 228;
inline constexpr uint32_t kModelName = 229;
inline constexpr uint32_t kKnownModels = 230;
inline constexpr uint32_t kDeviceQueryStatus = 313;
inline constexpr uint32_t kMemoryMegabytes = 201;
inline constexpr uint32_t kMemoryRange = 202;
inline constexpr uint32_t kDuplexUnit = 204;
inline constexpr uint32_t kDiskCount = 226;
inline constexpr uint32_t kCollationAvailable = 231;
inline constexpr uint32_t kHeldJobs = 441;
inline constexpr uint32_t kFirstInputCapacity = 980;
inline constexpr uint32_t kDeviceIndexRange = 232;
inline constexpr uint32_t kInputIndexRange = 233;
inline constexpr uint32_t kOutputIndexRange = 234;
inline constexpr uint32_t kDiskIndexRange = 236;
inline constexpr uint32_t kMediaNameIndexRange = 700;
inline constexpr uint32_t kUserMediaNames = 701;
inline constexpr uint32_t kPaperHandlingDevices = 90;
inline constexpr uint32_t kTrayMap = 85;
inline constexpr uint32_t kBinNameMap = 93;
// The trays the printer has installed, by tray id.
inline constexpr uint32_t kInstalledTrays = 978;

// --- Resolution and quality --------------------------------------------------------------
inline constexpr uint32_t kResolutions = 206;
inline constexpr uint32_t kQualityPresets = 903;
inline constexpr uint32_t kFactoryPreset0 = 326;
inline constexpr uint32_t kFactoryPreset1 = 327;
inline constexpr uint32_t kCustomPreset = 328;
inline constexpr uint32_t kPresetEnhancement = 218;
inline constexpr uint32_t kPresetPageProtection = 219;
inline constexpr uint32_t kPresetTrueTypeAsBitmaps = 220;
inline constexpr uint32_t kPresetRasterOption = 221;
inline constexpr uint32_t kPresetResolution = 222;
inline constexpr uint32_t kPresetResolutionX = 223;
inline constexpr uint32_t kPresetResolutionY = 224;
inline constexpr uint32_t kPresetBitsPerPixel = 225;
inline constexpr uint32_t kPresetOutputMode = 242;
inline constexpr uint32_t kPresetEdgeToEdge = 443;
inline constexpr uint32_t kPresetResolutionEnhancement = 912;
// The preset's halftone screen (the PostScript printer screen, its frequency and angle), taken
// only where the capabilities offer the screens (593 not 0).
inline constexpr uint32_t kPresetPrinterScreen = 586;
inline constexpr uint32_t kPresetScreenFrequency = 587;
inline constexpr uint32_t kPresetScreenAngle = 588;
inline constexpr uint32_t kScreensOffered = 593;
// The preset's copy of the grey watermark (585).
inline constexpr uint32_t kPresetWatermarkGrayscale = 589;
// Taken only where the capabilities hold the key itself: the back side (402), the cleaning
// (kCleaning, 703 there) and the gloss (kGlossPresetField, 404).
inline constexpr uint32_t kPresetBackSide = 402;
inline constexpr uint32_t kPresetCleaning = 705;
// Taken only where the settings have the grey conversion (910).
inline constexpr uint32_t kPresetGrayConversion = 913;
inline constexpr uint32_t kResolutionX = 323;
inline constexpr uint32_t kResolutionY = 324;
inline constexpr uint32_t kBitsPerPixel = 325;
inline constexpr uint32_t kQualityPresetId = 902;
inline constexpr uint32_t kResolutionEnhancement = 911;
inline constexpr uint32_t kGrayConversion = 910;

// --- Colour ----------------------------------------------------------------------------------
inline constexpr uint32_t kTintaraPreset = 208;
inline constexpr uint32_t kTintaraTransparencyPreset = 227;
inline constexpr uint32_t kTextHalftones = 530;
inline constexpr uint32_t kGraphicsHalftones = 531;
inline constexpr uint32_t kPhotoHalftones = 532;
inline constexpr uint32_t kHalftoneCodes = 533;
inline constexpr uint32_t kTextColourMaps = 534;
inline constexpr uint32_t kGraphicsColourMaps = 535;
inline constexpr uint32_t kPhotoColourMaps = 536;
inline constexpr uint32_t kColourMapCodes = 537;
// In the configuration, 605 lists the colour emulations the printer offers; in the settings it
// is the one chosen (kColourEmulation).
inline constexpr uint32_t kColourEmulations = 605;
inline constexpr uint32_t kEmulationStrings = 607;
inline constexpr uint32_t kCalibrationStrings = 609;
inline constexpr uint32_t kDitherMatrices = 330;
inline constexpr uint32_t kGrayData = 970;
inline constexpr uint32_t kGrayWeights = 971;
inline constexpr uint32_t kGrayTables = 972;

// --- Capabilities, fonts, installed configurations -------------------------------------------
inline constexpr uint32_t kCapabilities = 112;
// The two capability sets the job builder reads for its job flags C (bit 1 of 113) and D (bit
// 9 of 120, which also takes flag C for some jobs): what they ask of the printer lies beyond
// the module, which only hands the flags on.
inline constexpr uint32_t kJobFlagCCapabilities = 113;
inline constexpr uint32_t kJobFlagDCapabilities = 120;
inline constexpr uint32_t kDeviceCapabilities = 135;
inline constexpr uint32_t kOutputCapabilities = 136;
inline constexpr uint32_t kPassThroughCapabilities = 565;
// The version of the XL protocol the printer speaks, major and minor.
inline constexpr uint32_t kProtocolMajor = 561;
inline constexpr uint32_t kProtocolMinor = 562;
inline constexpr uint32_t kFontLists = 414;
inline constexpr uint32_t kPostScriptCoreFonts = 424;
inline constexpr uint32_t kInstalledConfigurations = 369;
inline constexpr uint32_t kInstalledConfiguration = 927;
inline constexpr uint32_t kInstalledConfigurationName = 370;
inline constexpr uint32_t kWorkAreaWithoutMultiloom = 336;
inline constexpr uint32_t kWorkAreaWithMultiloom = 337;
inline constexpr uint32_t kJobStorageOption = 520;
inline constexpr uint32_t kQuickSetDefaults = 375;
// The quick sets the user saved, kept apart from the settings tree.
inline constexpr uint32_t kQuickSetPool = 0x4000005C;
// In a quick set: the name of the user-defined form its paper size refers to, and the string
// id that names a built-in quick set.
inline constexpr uint32_t kQuickSetFormName = 0x40000018;
inline constexpr uint32_t kQuickSetStringId = 432;

// --- Job-control writer ----------------------------------------------------------------------
inline constexpr uint32_t kMediaTypeNames = 906;
inline constexpr uint32_t kMediaTypeVariables = 930;
// Texts of the document section the writer puts in the job's header: free text, time stamps,
// the message and the operator's message, the context, the user, extra lines (a composite of
// texts) and two account lines (the language to enter is the driver's, kLanguage).
inline constexpr uint32_t kFreeText = 240;
inline constexpr uint32_t kTimeStamps = 596;
// The message is also what a manual duplex job leaves at its document end for the operator.
inline constexpr uint32_t kMessage = 800;
inline constexpr uint32_t kOperatorMessage = 801;
inline constexpr uint32_t kJobContext = 956;
inline constexpr uint32_t kJobUser = 975;
inline constexpr uint32_t kAccount3 = 999;
inline constexpr uint32_t kAccount2 = 1000;

// --- Settings template and sections ----------------------------------------------------------
inline constexpr uint32_t kSettingsTemplate = 359;
inline constexpr uint32_t kSettingsRoot = 360;
inline constexpr uint32_t kDocumentTemplate = 259;
// In a document or page body (and the working state), 259 is the page's media instead.
inline constexpr uint32_t kMedia = 259;
inline constexpr uint32_t kPageTemplate = 256;
inline constexpr uint32_t kDocumentSection = 362;
inline constexpr uint32_t kPageSection = 363;
inline constexpr uint32_t kJobSection = 364;
inline constexpr uint32_t kInstalledOptions = 365;
inline constexpr uint32_t kWatermarkSection = 366;
inline constexpr uint32_t kExtensionSettings = 367;
inline constexpr uint32_t kExtensionRegistry = 368;
// The interlock values the settings keep.
inline constexpr uint32_t kInterlocks = 283;
// In the interlock values: the media of the custom size being edited.
inline constexpr uint32_t kCustomSizeMedia = 0x40000017;
inline constexpr uint32_t kPageLayout = 329;
inline constexpr uint32_t kCustomSizes = 276;
// One custom paper size of the list 276.
inline constexpr uint32_t kCustomSize = 0x40000019;
// An entry the settings-tree reader keeps wherever the stream puts it, though no template
// names it there.
inline constexpr uint32_t kKeptAnywhere = 0x0A5B1718;
inline constexpr uint32_t kFormToTray = 510;
inline constexpr uint32_t kSourceNames = 193;
inline constexpr uint32_t kPlugIns = 63;
inline constexpr uint32_t kTaggedTree = 940;
inline constexpr uint32_t kWatermarks = 378;
// One watermark entry of the list 378.
inline constexpr uint32_t kWatermark = 380;
inline constexpr uint32_t kWatermarkSelection = 379;
inline constexpr uint32_t kWatermarkPlacement = 382;
inline constexpr uint32_t kWatermarkType = 381;
inline constexpr uint32_t kWatermarkName = 383;
// The attributes of one watermark entry of the list 378.
inline constexpr uint32_t kWatermarkEntryName = 384;
inline constexpr uint32_t kWatermarkText = 385;
inline constexpr uint32_t kWatermarkFace = 386;
inline constexpr uint32_t kWatermarkCharSet = 387;
inline constexpr uint32_t kWatermarkStyle = 388;
// A second style value an entry keeps, always 0 in the entries this driver makes.
inline constexpr uint32_t kWatermarkStyleExtra = 389;
inline constexpr uint32_t kWatermarkPointSize = 390;
inline constexpr uint32_t kWatermarkFontWidth = 392;
inline constexpr uint32_t kWatermarkAngleMode = 393;
inline constexpr uint32_t kWatermarkAngle = 394;
// Two values an entry keeps that drawing does not use.
inline constexpr uint32_t kWatermarkReservedA = 396;
inline constexpr uint32_t kWatermarkReservedB = 397;
inline constexpr uint32_t kWatermarkRed = 398;
inline constexpr uint32_t kWatermarkGreen = 399;
inline constexpr uint32_t kWatermarkBlue = 400;
inline constexpr uint32_t kWatermarkLevel = 403;
inline constexpr uint32_t kWatermarkGrayscale = 585;
inline constexpr uint32_t kExtensionDescriptors = 987;
inline constexpr uint32_t kExtensionSettingsList = 997;
inline constexpr uint32_t kExtensionIndex = 995;
inline constexpr uint32_t kExtensionSettingsBytes = 998;
// The fields of an extension's descriptor.
inline constexpr uint32_t kExtensionDescription = 988;
inline constexpr uint32_t kExtensionName = 989;
inline constexpr uint32_t kExtensionTitle = 990;
inline constexpr uint32_t kExtensionUILibrary = 991;
inline constexpr uint32_t kExtensionJobLibrary = 992;
inline constexpr uint32_t kExtensionVendor = 993;
inline constexpr uint32_t kExtensionComment = 994;
inline constexpr uint32_t kExtensionCapabilities = 996;

// --- Settings --------------------------------------------------------------------------------
inline constexpr uint32_t kPaperSize = 260;
inline constexpr uint32_t kOrientation = 265;
inline constexpr uint32_t kResolution = 249;
inline constexpr uint32_t kDuplex = 253;
inline constexpr uint32_t kDocumentCopies = 247;
inline constexpr uint32_t kOutputBin = 248;
inline constexpr uint32_t kEnhancementLevel = 250;
inline constexpr uint32_t kPageProtection = 251;
inline constexpr uint32_t kTonerSaving = 252;
inline constexpr uint32_t kOutputMode = 255;
inline constexpr uint32_t kPageCopies = 257;
inline constexpr uint32_t kPagesPerSheet = 266;
inline constexpr uint32_t kPageBorders = 267;
inline constexpr uint32_t kPageOrder = 268;
inline constexpr uint32_t kScale = 269;
inline constexpr uint32_t kPrintOnOtherPaper = 270;
inline constexpr uint32_t kScaleToFit = 271;
inline constexpr uint32_t kTargetPaper = 272;
// The media of the target paper, made from 272 for the document state.
inline constexpr uint32_t kTargetMedia = 273;
inline constexpr uint32_t kRasterOption = 277;
inline constexpr uint32_t kStapling = 278;
inline constexpr uint32_t kBooklet = 279;
inline constexpr uint32_t kBookletPaper = 280;
// The booklet sheet's media, made from 280 for the document state.
inline constexpr uint32_t kBookletMedia = 281;
// The booklet's sheet order (the booklet lock clears it after every evaluation).
inline constexpr uint32_t kBookletSheetOrder = 288;
inline constexpr uint32_t kStoredJobName = 282;
inline constexpr uint32_t kStoredJobPin = 284;
inline constexpr uint32_t kJobStorage = 287;
inline constexpr uint32_t kStapleOption = 289;
inline constexpr uint32_t kStoredJobPrivate = 290;
inline constexpr uint32_t kStoredJobUser = 440;
// Job storage needs the Multiloom disk (a device default).
inline constexpr uint32_t kJobStorageNeedsMultiloom = 519;
inline constexpr uint32_t kJobControlCommands = 579;
// The PostScript document options: how TrueType fonts go (570: 0 Type 42, 1 bitmaps, 2
// Type 1), the font substitution (571) and a third setting of the fonts group (572), which no
// control shows but whose change counts as the group's, font handling (574: 0 fast printing, 1
// document compatibility), mirror and negative image, the end-of-job byte before and after
// the job, bitmap compression (580) and the PostScript error information (581).
inline constexpr uint32_t kPSTrueTypeFormat = 570;
inline constexpr uint32_t kPSSubstitution = 571;
inline constexpr uint32_t kPSFontGroupExtra = 572;
inline constexpr uint32_t kPSOptimisation = 574;
inline constexpr uint32_t kPSMirror = 575;
inline constexpr uint32_t kPSNegative = 576;
inline constexpr uint32_t kPSByteBefore = 577;
inline constexpr uint32_t kPSByteAfter = 578;
inline constexpr uint32_t kPSBitmapCompression = 580;
inline constexpr uint32_t kPSErrorInformation = 581;
// The halftone screen: 1 the printer's own, else the angle (584) and frequency (583) in tenths;
// the raw mode that writes the application's data bare as it comes (600, in the document state);
// in a pass-through command's bundle, that the page scale waits for the data (601, non-zero).
inline constexpr uint32_t kPSPrinterScreen = 582;
inline constexpr uint32_t kPSScreenFrequency = 583;
inline constexpr uint32_t kPSScreenAngle = 584;
inline constexpr uint32_t kPSRawMode = 600;
inline constexpr uint32_t kPSScaleApplication = 601;
inline constexpr uint32_t kBinder = 612;
inline constexpr uint32_t kCleaning = 703;
// An option that needs the Multiloom disk; switched off without it.
inline constexpr uint32_t kMultiloomOption = 702;
inline constexpr uint32_t kReversePageOrder = 710;
// Margin emulation: by scaling the page (symmetric margins with 712), or by the media only. The
// document state's choice is the filter's; the device state's chooses the papers the driver lists.
inline constexpr uint32_t kMarginScaling = 711;
inline constexpr uint32_t kSymmetricMargins = 712;
inline constexpr uint32_t kMarginMediaOnly = 713;
inline constexpr uint32_t kLetterheadSwitch = 905;
inline constexpr uint32_t kMediaTypeValue = 907;
inline constexpr uint32_t kBackCoverMode = 920;
inline constexpr uint32_t kBackCoverSource = 921;
inline constexpr uint32_t kMediaTypeSelector = 931;
inline constexpr uint32_t kBitsPerPixelMask = 955;
inline constexpr uint32_t kBookletMaker = 982;
inline constexpr uint32_t kDuplexCentring = 983;
inline constexpr uint32_t kGloss = 900;
inline constexpr uint32_t kPrintMode = 901;
inline constexpr uint32_t kMemoryMode = 932;
// The page is turned by the driver rather than by the printer.
inline constexpr uint32_t kDriverTurnsPage = 954;
inline constexpr uint32_t kPaperSource = 258;
inline constexpr uint32_t kMediaType = 261;
inline constexpr uint32_t kOtherPagesMediaType = 262;
inline constexpr uint32_t kOtherPagesSource = 263;
inline constexpr uint32_t kFirstPageOwnPaper = 264;
inline constexpr uint32_t kCopies = 291;
inline constexpr uint32_t kCollate = 292;
// The printer's collation follows the Multiloom disk (a device value).
inline constexpr uint32_t kCollationFollowsMultiloom = 855;
inline constexpr uint32_t kQueryAtSetup = 306;
inline constexpr uint32_t kOutputAccessoryModel = 213;
inline constexpr uint32_t kMultiloomInstalled = 239;
inline constexpr uint32_t kBackSide = 245;
inline constexpr uint32_t kDeviceModel = 274;
inline constexpr uint32_t kDeviceModelMirror = 318;
inline constexpr uint32_t kInstalledOptionsValue = 275;
inline constexpr uint32_t kWorkArea = 307;
inline constexpr uint32_t kDuplexAvailable = 308;
inline constexpr uint32_t kPrinterCollates = 310;
inline constexpr uint32_t kMailboxNames = 314;
inline constexpr uint32_t kInputAccessory = 315;
inline constexpr uint32_t kOutputAccessory = 316;
inline constexpr uint32_t kEdgeToEdgeAvailable = 444;
inline constexpr uint32_t kNoApplicationCollation = 451;
inline constexpr uint32_t kMemory = 925;
inline constexpr uint32_t kMeasurementUnit = 285;
inline constexpr uint32_t kTrueTypeAsBitmaps = 293;
inline constexpr uint32_t kColourOn = 294;
inline constexpr uint32_t kTintara = 295;
inline constexpr uint32_t kColourMode = 296;
inline constexpr uint32_t kRasterCompression = 297;
inline constexpr uint32_t kColourMatching = 298;
inline constexpr uint32_t kCompressionChoice = 299;
inline constexpr uint32_t kColourTreatment = 304;
inline constexpr uint32_t kFinishingLayout = 311;
inline constexpr uint32_t kIcmMethod = 350;
inline constexpr uint32_t kIcmIntent = 351;
// The chosen colour emulation (in the configuration, 605 is the list: kColourEmulations).
inline constexpr uint32_t kColourEmulation = 605;
inline constexpr uint32_t kAutomaticCalibration = 608;
inline constexpr uint32_t kQuickSetName = 376;
inline constexpr uint32_t kQuickSetEdited = 377;
// Whether a quick set picks the output bin (1), and the bin it picks.
inline constexpr uint32_t kQuickSetBinRule = 918;
inline constexpr uint32_t kQuickSetBinChoice = 1004;
inline constexpr uint32_t kEdgeToEdge = 442;
inline constexpr uint32_t kFormsPageTray = 511;
inline constexpr uint32_t kOptionsLayoutC = 613;
inline constexpr uint32_t kOptionsLayoutD = 981;
inline constexpr uint32_t kPaperOverride = 915;
inline constexpr uint32_t kPaperTabs = 919;
inline constexpr uint32_t kAutomaticAsPlain = 922;
inline constexpr uint32_t kLastSourcePick = 923;
inline constexpr uint32_t kSourceNotice = 926;
inline constexpr uint32_t kBackCoverMediaType = 973;
inline constexpr uint32_t kLimitsTray = 977;
inline constexpr uint32_t kSecondQuickSet = 1003;
inline constexpr uint32_t kCustomWidth = 1260;
inline constexpr uint32_t kCustomLength = 1261;

// --- Pipeline states and command bodies ------------------------------------------------------
// The sections of an element's working state, each the body of its commands: the graphic
// bundle and the document commands' body; the page commands' body keeps the page template's
// key (256).
inline constexpr uint32_t kGraphicBundle = 244;
// The state and the working state of a peripheral or a filter, which hold these sections.
inline constexpr uint32_t kElementState = 243;
inline constexpr uint32_t kDocumentBody = 246;
// The attribute families of a graphic bundle.
inline constexpr uint32_t kBrush = 154;
inline constexpr uint32_t kPen = 160;
inline constexpr uint32_t kCap = 166;
inline constexpr uint32_t kJoint = 172;
inline constexpr uint32_t kClip = 177;
inline constexpr uint32_t kFillMode = 182;
inline constexpr uint32_t kRasterOperation = 183;
// A spooled store's body (406), and in it the spooled job's font file and builder id.
inline constexpr uint32_t kStoredBody = 406;
inline constexpr uint32_t kSpoolFontFile = 407;
inline constexpr uint32_t kSpoolBuilderId = 408;

// --- The sheet's own values -------------------------------------------------------------------
// Values the property sheet keeps beside the settings while it is open, above 0x40000000:
// the section or tab a page shows, the states and reasons of the interlock rules' locks, and
// what a page keeps between its openings.
inline constexpr uint32_t kEditedSection = 0x40000054;
inline constexpr uint32_t kSampleLabelFlag = 0x40000055;
inline constexpr uint32_t kTintaraTab = 0x40000070;
inline constexpr uint32_t kDuplexLock = 0x4000001C;
inline constexpr uint32_t kFeature32Lock = 0x4000001F;
inline constexpr uint32_t kPagesPerSheetLock = 0x40000028;
inline constexpr uint32_t kScalePercentLock = 0x4000002B;
inline constexpr uint32_t kBookletLock = 0x4000002E;
inline constexpr uint32_t kScalingLock = 0x40000031;
inline constexpr uint32_t kQualityPresetLock = 0x40000037;
// The watermark feature's lock, which the watermark's edit button and the quick sets follow.
inline constexpr uint32_t kWatermarkLock = 0x40000049;
inline constexpr uint32_t kTrueTypeAsBitmapsLock = 0x4000004C;
inline constexpr uint32_t kFirstSourceLock = 0x40000052;
inline constexpr uint32_t kOtherSourcesLock = 0x40000053;
inline constexpr uint32_t kAccessoryModelLock = 0x4000005A;
// The lock of "Создать" on the watermark page and its reason; the state shared by the
// watermark pages (two words).
inline constexpr uint32_t kWatermarkCreateLock = 0x4000005E;
inline constexpr uint32_t kWatermarkCreateReason = 0x4000005F;
inline constexpr uint32_t kWatermarkStateHigh = 0x4000006D;
inline constexpr uint32_t kWatermarkStateLow = 0x4000006E;
inline constexpr uint32_t kQuickSetBlockHigh = 0x4000006A;
inline constexpr uint32_t kQuickSetBlockLow = 0x4000006B;
inline constexpr uint32_t kPSJobControlLock = 0x40000073;
inline constexpr uint32_t kDestinationFeaturesLock = 0x40000074;
// The back cover's source: its lock state and reason, which the tray pictures' rules write,
// and the lock of the source on the paper source page.
inline constexpr uint32_t kBackCoverSourceState = 0x40000097;
inline constexpr uint32_t kBackCoverSourceReason = 0x40000098;
inline constexpr uint32_t kBackCoverSourceLock = 0x4000009A;
inline constexpr uint32_t kBackCoverModeLock = 0x400000A5;

} // namespace keys
