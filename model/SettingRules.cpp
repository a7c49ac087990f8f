#include "model/SettingRules.h"

#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GCustomMediaSize.h"
#include "model/GEnumAttribute.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/MediaTypeNames.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace setting_rules {
namespace {

// Entry n is kPairs[n - 1].
constexpr BookletPair kPairs[kLastBookletEntry] = {{1, 1},  {1, 21}, {1, 23}, {1, 22}, {2, 1},
                                                   {2, 21}, {2, 23}, {2, 22}, {1, 6},  {2, 6},
                                                   {1, 39}, {2, 39}, {1, 40}, {2, 40}};

// The entries that fold two pages of the paper onto a sheet of another size; the printer
// offers them only with its booklet flag.
bool IsTwoUp(SHORT entry) { return entry == 2 || entry == 4 || entry == 6 || entry == 8; }

// The composite of booklet layouts per paper the capabilities hold, if any.
MPersistentObject* BookletLayouts(MPersistentObject* capabilities) {
    MPersistentObject* found =
        capabilities ? capabilities->FindByKey(keys::kBookletLayouts) : nullptr;
    if (!found)
        return nullptr;
    const KvClassId id = found->classId();
    return id == GAttributeComposite::kClassId || id == GEnumAttribute::kClassId ? found : nullptr;
}

} // namespace

bool BookletPairOf(SHORT entry, BookletPair& pair) {
    if (entry < 1 || entry > kLastBookletEntry)
        return false;
    pair = kPairs[entry - 1];
    return true;
}

SHORT BookletEntryOf(SHORT binding, SHORT paper) {
    if (binding == 0 || paper < 1 || paper > 40)
        return 0;
    const SHORT side = binding == 2 ? 2 : 1;
    for (SHORT entry = 1; entry <= kLastBookletEntry; ++entry)
        if (kPairs[entry - 1].binding == side && kPairs[entry - 1].paper == paper)
            return entry;
    return 0;
}

std::vector<SHORT> OfferedBookletEntries(MPersistentObject* capabilities, SHORT paper) {
    const SHORT level = ValueOr(capabilities, keys::kBookletLevel, 1);
    const bool flag = ValueOr(capabilities, keys::kBookletFlag, 0) != 0;
    std::vector<SHORT> entries;
    if (MPersistentObject* layouts = BookletLayouts(capabilities)) {
        // One composite per paper, keyed by its id, of the entries in the printer's order;
        // the first of the paper counts, and entries the table does not know are passed over.
        for (MPersistentObject* listed : ChildrenOf(layouts)) {
            if (!listed || listed->Key() != uint32_t(WORD(paper)))
                continue;
            for (MPersistentObject* child : ChildrenOf(listed)) {
                const auto* value = MClassCast<GValueAttribute>(child);
                BookletPair pair{};
                if (value && BookletPairOf(value->GetValue(), pair) &&
                    (flag || !IsTwoUp(value->GetValue())))
                    entries.push_back(value->GetValue());
            }
            break;
        }
        return entries;
    }
    if (paper == 1) {
        entries.push_back(1);
        if (level > 2) {
            entries.insert(entries.end(), {5, 9});
            if (flag)
                entries.push_back(10);
        }
        if (flag)
            entries.insert(entries.end(), {2, 6});
    } else if (paper == 6) {
        entries.push_back(9);
        if (flag)
            entries.push_back(10);
    } else {
        entries.push_back(3);
        if (level > 2)
            entries.push_back(7);
        if (flag)
            entries.insert(entries.end(), {4, 8});
    }
    return entries;
}

BookletBlock BlockOfBooklet(const SettingsView& settings) {
    if (settings.Read(keys::kDuplexAvailable) != 1)
        return BookletBlock::kNoDuplexUnit;
    if (settings.Read(keys::kDuplex) == 0)
        return BookletBlock::kOneSided;
    if (settings.Read(keys::kScale) != 100)
        return BookletBlock::kScaled;
    if (settings.Read(keys::kStapling) == 1)
        return BookletBlock::kStapled;
    if (settings.Read(keys::kPagesPerSheet) != 1)
        return BookletBlock::kSeveralPagesPerSheet;
    if (settings.Read(keys::kPrintOnOtherPaper) == 1)
        return BookletBlock::kOtherPaper;
    const SHORT paper = settings.Read(keys::kPaperSize);
    if (std::find(std::begin(kBookletPapers), std::end(kBookletPapers), paper) ==
        std::end(kBookletPapers))
        return BookletBlock::kPaper;
    return BookletBlock::kNone;
}

bool BookletReads(uint32_t key) {
    return key == keys::kBooklet || key == keys::kBookletPaper || key == keys::kDuplexAvailable ||
           key == keys::kDuplex || key == keys::kScale || key == keys::kStapling ||
           key == keys::kPagesPerSheet || key == keys::kPrintOnOtherPaper ||
           key == keys::kPaperSize;
}

void EndBooklet(SettingsView& settings) {
    if (settings.Read(keys::kBooklet) != 0)
        settings.Write(keys::kBooklet, 0);
    if (settings.Read(keys::kDuplex) != 0)
        settings.Write(keys::kDuplex, 2);
}

std::vector<FittedSetting> FitBooklet(SettingsView& settings, MPersistentObject* capabilities) {
    std::vector<FittedSetting> fitted;
    const SHORT binding = settings.Read(keys::kBooklet);
    if (binding == 0)
        return fitted;
    const auto write = [&](uint32_t key, SHORT now, BookletBlock block) {
        const SHORT asked = settings.Read(key);
        if (asked == now)
            return;
        settings.Write(key, now);
        fitted.push_back({key, asked, now, MissingDevice::kDuplexUnit,
                          FittedSetting::Rule::kBooklet, TwoSidedBlock::kNone, block});
    };
    // What EndBooklet writes, each change told.
    const auto end = [&](BookletBlock block) {
        write(keys::kBooklet, 0, block);
        if (settings.Read(keys::kDuplex) != 0)
            write(keys::kDuplex, 2, block);
        return fitted;
    };
    if (const BookletBlock block = BlockOfBooklet(settings); block != BookletBlock::kNone)
        return end(block);
    const SHORT side = binding == 2 ? 2 : 1;
    const SHORT sheet = settings.Read(keys::kBookletPaper);
    std::optional<SHORT> first;
    for (SHORT entry : OfferedBookletEntries(capabilities, settings.Read(keys::kPaperSize))) {
        BookletPair pair{};
        if (!BookletPairOf(entry, pair) || pair.binding != side)
            continue;
        if (pair.paper == sheet)
            return fitted;
        if (!first)
            first = pair.paper;
    }
    if (first) {
        write(keys::kBookletPaper, *first, BookletBlock::kNone);
        return fitted;
    }
    return end(BookletBlock::kNone);
}

void TurnBinding(SettingsView& settings, SHORT angleBefore, SHORT angleAfter) {
    if (angleAfter == angleBefore || (angleAfter - angleBefore) % 180 == 0)
        return;
    const SHORT binding = settings.Read(keys::kDuplex);
    if (binding == 1 || binding == 2)
        settings.Write(keys::kDuplex, SHORT(3 - binding));
}

InstalledDevices DevicesInstalled(MPersistentObject* installedOptions) {
    InstalledDevices installed;
    if (!installedOptions)
        return installed;
    const GValueAttribute* unit = FindValue(installedOptions, keys::kDuplexAvailable);
    const GValueAttribute* byHand = FindValue(installedOptions, keys::kBackSide);
    const GValueAttribute* collates = FindValue(installedOptions, keys::kPrinterCollates);
    const auto* accessory = FindSetting<GStringAttribute>(installedOptions, keys::kOutputAccessory);
    installed.booklet = !unit || unit->IsSet();
    installed.duplex = installed.booklet || (byHand && byHand->IsSet());
    installed.collation = !collates || collates->GetValue() == 1;
    installed.stapler = !accessory || accessory->GetValue() == kStaplingFinisher;
    return installed;
}

// --- A job's own settings ------------------------------------------------------------------

namespace {

void CollectJobs(MPersistentObject* object, uint32_t key, std::vector<MPersistentObject*>& found) {
    ForEachChild(object, [&](MPersistentObject& child) {
        if (child.Key() == keys::kInstalledOptions)
            return;
        if (child.Key() == key)
            found.push_back(&child);
        CollectJobs(&child, key, found);
    });
}

} // namespace

std::vector<MPersistentObject*> JobSettingsOfKey(MPersistentObject* settings, uint32_t key) {
    std::vector<MPersistentObject*> found;
    CollectJobs(settings, key, found);
    return found;
}

// --- Named forms ---------------------------------------------------------------------------

namespace {

// The custom paper; user forms have the ids after it.
constexpr SHORT kCustomPaper = 0x4000;

} // namespace

SHORT PaperOfFormName(std::u16string_view name) {
    for (const NamedForm& form : kNamedForms)
        if (name == form.name)
            return form.paper;
    return 0;
}

SHORT PaperOfFormName(std::string_view name) {
    // A byte outside ASCII is no character of these names, in any code page.
    std::u16string wide;
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return 0;
        wide.push_back(char16_t(c));
    }
    return PaperOfFormName(std::u16string_view(wide));
}

SHORT NamedFormPaper(MPersistentObject* settings, SHORT paper) {
    if (WORD(paper) <= WORD(kCustomPaper))
        return paper;
    for (MPersistentObject* child :
         ChildrenOf(settings ? settings->FindByKey(keys::kCustomSizes) : nullptr)) {
        const auto* size = MClassCast<GCustomMediaSize>(child);
        if (size && size->GetId() == WORD(paper)) {
            const SHORT builtIn =
                PaperOfFormName(std::string_view(size->GetName().data(), size->GetName().length()));
            return builtIn ? builtIn : paper;
        }
    }
    return paper;
}

// --- Two-sided printing --------------------------------------------------------------------

namespace {

// The sizes (media ids) the sheet turns over; every other size is printed on one side.
constexpr SHORT kTurnedPapers[] = {1, 6, 17, 21, 22, 23, 27, 39, 40, 42, 43, 44};

} // namespace

SHORT PrintedPaper(const SettingsView& settings) {
    return settings.Read(settings.Read(keys::kPrintOnOtherPaper) != 0 ? keys::kTargetPaper
                                                                      : keys::kPaperSize);
}

bool PaperTakesTwoSided(MPersistentObject* configuration, SHORT paper) {
    if (std::find(std::begin(kTurnedPapers), std::end(kTurnedPapers), paper) ==
        std::end(kTurnedPapers))
        return false;
    // The manual-duplex filter prints a paper its duplex unit does not take one-sided, or by
    // hand where the back side is printed so.
    MPersistentObject* unitTakes =
        configuration ? configuration->FindByKey(keys::kDuplexMedia) : nullptr;
    if (!unitTakes || ValueOr(configuration, keys::kBackSide, 0) != 0)
        return true;
    const std::vector<MPersistentObject*> listed = ChildrenOf(unitTakes);
    return std::any_of(listed.begin(), listed.end(), [paper](MPersistentObject* member) {
        const auto* id = MClassCast<GValueAttribute>(member);
        return id && WORD(id->GetValue()) == WORD(paper);
    });
}

bool MediaTypeTakesTwoSided(std::string_view type) {
    const media_type::NamedType* named = media_type::TypeNamed(type);
    return !named || named->twoSided;
}

TwoSidedBlock BlockOfTwoSided(MPersistentObject* configuration, SHORT paper,
                              std::string_view type) {
    if (!PaperTakesTwoSided(configuration, paper))
        return TwoSidedBlock::kPaper;
    if (!MediaTypeTakesTwoSided(type))
        return TwoSidedBlock::kMediaType;
    return TwoSidedBlock::kNone;
}

bool TwoSidedReads(uint32_t key) {
    return key == keys::kDuplex || key == keys::kPaperSize || key == keys::kPrintOnOtherPaper ||
           key == keys::kTargetPaper || key == keys::kMediaType;
}

std::vector<FittedSetting> FitTwoSided(SettingsView& settings, MPersistentObject* configuration,
                                       SHORT paper, std::string_view type) {
    const SHORT asked = settings.Read(keys::kDuplex);
    if (asked == 0)
        return {};
    const TwoSidedBlock block = BlockOfTwoSided(configuration, paper, type);
    if (block == TwoSidedBlock::kNone)
        return {};
    settings.Write(keys::kDuplex, 0);
    return {{keys::kDuplex, asked, 0, MissingDevice::kDuplexUnit, FittedSetting::Rule::kTwoSided,
             block}};
}

// --- Installed options -----------------------------------------------------------------------

namespace {

// The output bin of a record a bin no longer there leaves: the standard one, as the device
// sheet sets it when the output accessory changes.
constexpr SHORT kStandardOutputBin = 1;
// The storage modes that keep the job on the hard disk: quick copy and the stored job.
constexpr SHORT kQuickCopy = 1;
constexpr SHORT kStoredJob = 3;
// What the installable options store for a feature the printer does not offer (65535).
constexpr SHORT kNotOffered = -1;

// The number of a tray or bin as the settings keep it; 0 for a bin they cannot keep.
SHORT PartNumber(MPersistentObject* part) {
    if (const auto* tray = MClassCast<GTray>(part))
        return SHORT(tray->GetTrayId());
    if (const auto* bin = MClassCast<GBin>(part))
        return SHORT(GBin::SettingNumber(bin->GetBinId()));
    return 0;
}

void Add(std::vector<SHORT>& numbers, SHORT number) {
    if (number != 0 && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
        numbers.push_back(number);
}

bool Holds(const std::vector<SHORT>& numbers, SHORT number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// The numbers of every model's trays or bins, and apart those of the models the installed
// devices are used in; then only those of the first that the second does not hold are kept.
void Missing(MPersistentObject* devices, MPersistentObject* options, LONG kind,
             std::vector<SHORT>& missing) {
    std::vector<SHORT> installed;
    for (MPersistentObject* child : ChildrenOf(devices)) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (!device || device->GetKind() != kind)
            continue;
        const DeviceUse use = UseOf(*device, options);
        std::vector<WORD> models;
        device->ListModels(models);
        for (WORD id : models) {
            const bool there = use.installed && id == use.model;
            for (MPersistentObject* part : ChildrenOf(device->GetModel(id)))
                Add(there ? installed : missing, PartNumber(part));
        }
    }
    std::erase_if(missing, [&](SHORT number) { return Holds(installed, number); });
}

} // namespace

DeviceUse UseOf(const GPaperHandlingDevice& device, MPersistentObject* installedOptions) {
    DeviceUse use{device.IsInstalled(), device.GetSelectedModel()};
    if (!device.IsOptional())
        return use;
    const bool input = device.GetKind() == GPaperHandlingDevice::kInputDevice;
    if (const auto* chosen = FindSetting<GStringAttribute>(
            installedOptions, input ? keys::kInputAccessory : keys::kOutputAccessory))
        use.installed = chosen->GetValue() == device.GetName();
    const std::optional<SHORT> model =
        input ? std::nullopt : NumberOf(installedOptions, keys::kOutputAccessoryModel);
    if (use.installed && model && device.HasModel(WORD(*model)))
        use.model = WORD(*model);
    return use;
}

SHORT SettingsTreeView::Read(uint32_t key) const { return ValueOr(tree_, key, 0); }

void SettingsTreeView::Write(uint32_t key, SHORT value) {
    ForEachChild(tree_, [&](MPersistentObject& child) {
        if (auto* held = MClassCast<GValueAttribute>(&child); held && child.Key() == key)
            held->SetValue(value);
        SettingsTreeView(&child).Write(key, value);
    });
}

InstalledOptions OptionsInstalled(MPersistentObject* installedOptions,
                                  MPersistentObject* paperHandlingDevices) {
    InstalledOptions installed;
    installed.devices = DevicesInstalled(installedOptions);
    installed.disk = ValueOr(installedOptions, keys::kMultiloomInstalled, 1) == 1;
    if (installedOptions) {
        const std::optional<SHORT> edge = NumberOf(installedOptions, keys::kEdgeToEdgeAvailable);
        installed.edgeToEdge = edge && *edge != 0 && *edge != kNotOffered;
    }
    Missing(paperHandlingDevices, installedOptions, GPaperHandlingDevice::kInputDevice,
            installed.trays);
    Missing(paperHandlingDevices, installedOptions, GPaperHandlingDevice::kOutputDevice,
            installed.bins);
    return installed;
}

std::vector<FittedSetting> FitToInstalledOptions(SettingsView& settings,
                                                 const InstalledOptions& installed) {
    std::vector<FittedSetting> fitted;
    const auto fit = [&](uint32_t key, bool there, SHORT now, MissingDevice missing) {
        const SHORT asked = settings.Read(key);
        if (there || asked == now)
            return;
        settings.Write(key, now);
        fitted.push_back({key, asked, now, missing});
    };
    const InstalledDevices& devices = installed.devices;
    fit(keys::kDuplex, devices.duplex, 0, MissingDevice::kDuplexUnit);
    fit(keys::kBooklet, devices.booklet, 0, MissingDevice::kDuplexUnit);
    fit(keys::kStapling, devices.stapler, 0, MissingDevice::kStapler);
    fit(keys::kBookletMaker, devices.stapler, 0, MissingDevice::kStapler);
    fit(keys::kCollate, devices.collation, 0, MissingDevice::kCollation);
    if (!installed.bins.empty())
        fit(keys::kOutputBin, !Holds(installed.bins, settings.Read(keys::kOutputBin)),
            kStandardOutputBin, MissingDevice::kOutputBin);
    // The source combo's last pick and the copy of the first page's pick that chooses the job's
    // fuser variables hold a tray as the sources do (or a media type, which no device holds):
    // left alone, they would still send the job to the tray the sources gave up.
    if (!installed.trays.empty())
        for (uint32_t source : {keys::kPaperSource, keys::kOtherPagesSource, keys::kBackCoverSource,
                                keys::kLastSourcePick, keys::kMediaTypeSelector})
            fit(source, !Holds(installed.trays, settings.Read(source)), kSourceByType,
                MissingDevice::kPaperSource);
    if (!installed.disk) {
        const SHORT mode = settings.Read(keys::kJobStorage);
        if (mode == kQuickCopy || mode == kStoredJob) {
            fit(keys::kJobStorage, false, 0, MissingDevice::kHardDisk);
            fit(keys::kStoredJobPrivate, false, 0, MissingDevice::kHardDisk);
        }
        fit(keys::kJobStorageOption, false, 0, MissingDevice::kHardDisk);
        fit(keys::kMultiloomOption, false, 0, MissingDevice::kHardDisk);
    }
    // A value above 0 asks for the paper's edge (the job control says YES for any of them);
    // -1 asks nothing of the printer, and stays.
    if (!installed.edgeToEdge && settings.Read(keys::kEdgeToEdge) > 0)
        fit(keys::kEdgeToEdge, false, 0, MissingDevice::kEdgeToEdge);
    return fitted;
}

} // namespace setting_rules
