/*
 * Holds the custom paper sizes the dialog edits: the working size lives in the session's interlock
 * values under keys::kCustomSize, and the stored named sizes are the children of the settings'
 * custom size collection. Working() creates the working size on first use, and every later change
 * goes through ReplaceWorking, which records the old value before swapping in a copy. Add and
 * RemoveStored change the collection through the driver object, recording the collection first and
 * rebuilding the working size afterwards. At start-up the file also installs CustomPaperSizes in
 * the framework's feature services, so media and name look-ups by id reach the stored sizes.
 */
#include "ui/pages/GCustomPaperSizeFeature.h"

#include "kv/KvWString.h"
#include "model/GMedia.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/pages/GCustomSizeText.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/GProfileSectionAccessor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Snapshots the children so that callers can index them and walk them again. A null composite, a
// null iterator or a null child adds nothing, so callers never see a null entry.
std::vector<MPersistentObject*> Children(MPersistentObject* composite) {
    std::vector<MPersistentObject*> children;
    if (!composite)
        return children;
    std::unique_ptr<MChildIterator> each(composite->NewChildIterator());
    while (each && each->Advance())
        if (MPersistentObject* child = each->Current())
            children.push_back(child);
    return children;
}

// Depth-first search that stops at the first match. Trays are compared by id and are not searched
// further; any other composite child is searched recursively.
bool HasTray(MPersistentObject* object, WORD trayId) {
    for (MPersistentObject* child : Children(object)) {
        if (auto* tray = MClassCast<GTray>(child)) {
            if (tray->GetTrayId() == trayId)
                return true;
        } else if (child->AsComposite() && HasTray(child, trayId)) {
            return true;
        }
    }
    return false;
}

// Widens both names from multibyte before comparing, and only ASCII a to z is folded to upper
// case. So "a4 wide" matches "A4 WIDE", but two accented letters that differ only in case do not
// match. Names whose wide lengths differ never match.
bool SameName(const KvCString& a, const KvCString& b) {
    const KvWString wa(a, KvWString::multiByte), wb(b, KvWString::multiByte);
    if (wa.length() != wb.length())
        return false;
    for (uint32_t i = 0; i < wa.length(); ++i) {
        char16_t x = wa.data()[i], y = wb.data()[i];
        if (x < 0x80 && x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y < 0x80 && y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The path passed to RecordChange for the working size, which is an interlock value. The
// collection is recorded with a null path.
const GKeyPath kInterlockPath{keys::kInterlocks};

// The settings' custom sizes as the framework's media look-ups ask for them.
class CustomPaperSizes : public GCustomPaperSizes {
public:
    // kFirstUserSize is the custom paper that a record brings, and its size comes from the
    // settings. Any other id is looked up among the stored sizes and gives null when none has it.
    // Each call builds a temporary feature, so it reads the collection as it is now.
    MPersistentObject* MakeMedia(GUISession& session, WORD sizeId, WORD xResolution,
                                 WORD yResolution) override {
        if (sizeId == GCustomPaperSizeFeature::kFirstUserSize)
            return CustomPaperMedia(session, xResolution, yResolution);
        GCustomPaperSizeFeature sizes(&session);
        const GCustomMediaSize* size = sizes.FindById(sizeId);
        if (!size)
            return nullptr;
        return GCustomMediaSize::MakeMedia(*size, session.Settings(), session.Capabilities(),
                                           xResolution, yResolution);
    }

private:
    // The custom paper a record brings (paper 256): its width and length, in tenths of a
    // millimetre, are settings of their own.
    static MPersistentObject* CustomPaperMedia(GUISession& session, WORD xResolution,
                                               WORD yResolution) {
        // A missing, zero or negative width or length gives null instead of an empty media.
        GSettingsAccessor settings = session.MakeAccessor();
        SHORT width = 0, length = 0;
        if (!settings.GetValue(keys::kCustomWidth, width) ||
            !settings.GetValue(keys::kCustomLength, length) || width <= 0 || length <= 0)
            return nullptr;
        // Tenths of a millimetre times 100 gives the thousandths of kMillimetres. For example, a
        // width of 2100 becomes 210000, which is 210 mm.
        const GCustomMediaSize size(GCustomPaperSizeFeature::kFirstUserSize, KvCString(),
                                    CustomSizeText::kMillimetres, ULONG(width) * 100,
                                    ULONG(length) * 100, 0);
        return GCustomMediaSize::MakeMedia(size, session.Settings(), session.Capabilities(),
                                           xResolution, yResolution);
    }

public:
    // The stored multibyte name is widened. The answer is false when no stored size has the id.
    bool EntryName(GUISession& session, WORD sizeId, KvWString& name) override {
        GCustomPaperSizeFeature sizes(&session);
        const GCustomMediaSize* size = sizes.FindById(sizeId);
        if (!size)
            return false;
        name = KvWString(size->GetName(), KvWString::multiByte);
        return true;
    }
    bool FindEntry(GUISession& session, const KvWString& name, WORD& sizeId) override {
        bool lost = false;
        const KvCString narrow = name.toMultiByteText(&lost);
        // A name the code page cannot hold names no stored size: its '?' would match another.
        GCustomPaperSizeFeature sizes(&session);
        const GCustomMediaSize* size = lost ? nullptr : sizes.FindByName(narrow);
        if (!size)
            return false;
        sizeId = size->GetId();
        return true;
    }
};

// Runs once during dynamic initialization. The instance is function-static, so the pointer handed
// to the services stays valid for the rest of the program. The constructor names kInstalled so
// that the feature refers to it.
const bool kInstalled = [] {
    static CustomPaperSizes sizes;
    GUIFeatureServices::Installed().customSizes = &sizes;
    return true;
}();

} // namespace

// The limits start under the plain smallest and largest ids, in inches, with a zero size. They
// switch to the by-tray ids when the settings name a limits tray that no installed input device
// offers. A limit whose media the device lacks stays at 0 by 0.
GCustomPaperSizeFeature::GCustomPaperSizeFeature(GUISession* session)
    : GFeatureItem(session, keys::kPaperSize),
      minSize_(kSmallest, KvCString("MinSize"), CustomSizeText::kInches, 0, 0, 0),
      maxSize_(kLargest, KvCString("MaxSize"), CustomSizeText::kInches, 0, 0, 0) {
    (void)kInstalled;
    if (Session() && Session()->MakeAccessor().Exists(keys::kLimitsTray)) {
        SHORT tray = kDefaultLimitsTray;
        // When the setting exists but cannot be read, the tray falls back to the default.
        if (!Session()->MakeAccessor().GetValue(keys::kLimitsTray, tray))
            tray = kDefaultLimitsTray;
        if (!IsOffered(tray)) {
            minSize_.SetId(kSmallestByTrays);
            maxSize_.SetId(kLargestByTrays);
        }
    }
    LoadSizeOf(minSize_, minSize_.GetId());
    LoadSizeOf(maxSize_, maxSize_.GetId());
}

// Setting 1 means inches and 2 means millimetres. Any other value defers to the system: with
// choice 0 and iMeasure 1 the answer is inches, and setting 1 is written back. Every call writes
// the setting through SetUnits.
LONG GCustomPaperSizeFeature::Units() {
    SHORT choice = 0;
    if (Session())
        Session()->MakeAccessor().GetValue(keys::kMeasurementUnit, choice);
    // The settings' choice, else the system's measurement system.
    const bool inches =
        choice == 1 ||
        (choice != 2 && GProfileSectionAccessor("intl").GetNumber("iMeasure", 0) == 1);
    const LONG unit = inches ? CustomSizeText::kInches : CustomSizeText::kMillimetres;
    // The unit the system chose becomes the settings' own, so that the dialog and the paper
    // page keep showing it after the system's choice changes.
    SetUnits(unit);
    return unit;
}

void GCustomPaperSizeFeature::SetUnits(LONG unit) {
    if (!Session())
        return;
    // Nothing is converted here: the sizes are read in the unit, so that switching back and
    // forth leaves every size as it was entered.
    Session()->MakeAccessor().SetValue(keys::kMeasurementUnit, unit != 0 ? 2 : 1);
}

// Each axis starts at 600 and is replaced only by a positive value found under the resolution
// subtree. A missing subtree leaves both axes at 600.
void GCustomPaperSizeFeature::Resolution(WORD& x, WORD& y) {
    x = y = kDefaultResolution;
    if (!Session())
        return;
    GSettingsAccessor view = Session()->MakeAccessor();
    if (!view.Descend(keys::kResolution))
        return;
    SHORT value = 0;
    if (view.GetValue(keys::kResolutionX, value) && value > 0)
        x = WORD(value);
    if (view.GetValue(keys::kResolutionY, value) && value > 0)
        y = WORD(value);
}

// The media is looked up at the session's resolution. Its paper size in dots becomes hundredths of
// an inch, rounded half up and never below 0: 5100 dots at 600 dpi gives 5100 / 600 × 100 + 0.5 =
// 850.5, which is 850, or 8.50 inches.
bool GCustomPaperSizeFeature::LoadSizeOf(GCustomMediaSize& size, WORD paperId) {
    if (!Session())
        return false;
    WORD x = 0, y = 0;
    Resolution(x, y);
    GMedia* media = Session()->MakeCapabilityAccessor().FindMediaXY(paperId, 0, x, y);
    if (!media)
        return false;
    // A media without its resolution is taken at the usual one rather than divided by 0.
    const double xDpi = media->GetXResolution() ? media->GetXResolution() : kDefaultResolution;
    const double yDpi = media->GetYResolution() ? media->GetYResolution() : kDefaultResolution;
    const GShortPair dots = media->GetPaperSize();
    const auto hundredths = [](SHORT length, double dpi) {
        return ULONG(std::max(0.0, length / dpi * 100 + 0.5));
    };
    // The unit is saved, the size is set in inches, and then the unit is put back, so the caller's
    // size keeps the unit it had.
    const LONG unit = size.GetUnit();
    size.SetUnitAndSize(CustomSizeText::kInches, hundredths(dots.x, xDpi),
                        hundredths(dots.y, yDpi));
    size.SetUnit(unit);
    return true;
}

GULongPair GCustomPaperSizeFeature::InUnits(const GCustomMediaSize& size) {
    // When the size cannot be given in the unit, the answer is a zero pair. Each call goes through
    // Units(), which also writes the unit setting.
    const std::optional<GULongPair> converted = size.GetSizeIn(Units());
    return converted ? *converted : GULongPair{};
}

// The returned reference is the session's interlock object. ReplaceWorking, Add and RemoveStored
// remove it, so a caller that needs the value across those calls copies it first, as
// SetWorkingName and Add do.
const GCustomMediaSize& GCustomPaperSizeFeature::Working() {
    static const GCustomMediaSize kNone;
    if (!Session())
        return kNone;
    if (auto* working =
            MClassCast<GCustomMediaSize>(Session()->FindInterlockValue(keys::kCustomSize)))
        return *working;
    // The first look: the paper of the settings, not recorded, since nothing was edited.
    SHORT paper = 1;
    Session()->MakeAccessor().GetValue(keys::kPaperSize, paper);
    GCustomMediaSize fresh;
    const GCustomMediaSize* stored = FindById(WORD(paper));
    if (stored)
        fresh = *stored;
    else {
        fresh = GCustomMediaSize(0, KvCString(), Units(), 0, 0, 0);
        if (!LoadSizeOf(fresh, WORD(paper)))
            LoadSizeOf(fresh, 1);
    }
    fresh.SetKey(keys::kCustomSize);
    // This is added without RecordChange or SetChanged, so a first look does not count as an edit.
    // The value is then found again because the session now owns it.
    Session()->AddInterlockValue(std::make_unique<GCustomMediaSize>(fresh));
    auto* working = MClassCast<GCustomMediaSize>(Session()->FindInterlockValue(keys::kCustomSize));
    return working ? *working : kNone;
}

// The old value is recorded before it is removed, so the change records hold it. The copy always
// carries the kCustomSize key, whatever key the argument had.
void GCustomPaperSizeFeature::ReplaceWorking(const GCustomMediaSize& size) {
    if (!Session())
        return;
    if (MPersistentObject* old = Session()->FindInterlockValue(keys::kCustomSize))
        Session()->RecordChange(*old, &kInterlockPath);
    auto copy = std::make_unique<GCustomMediaSize>(size);
    copy->SetKey(keys::kCustomSize);
    Session()->RemoveInterlockValue(keys::kCustomSize);
    Session()->AddInterlockValue(std::move(copy));
    Session()->SetChanged(1);
}

// The working copy is first brought into the current unit, so the width is taken in the unit the
// entry shows. If that conversion fails, nothing changes. The height is kept as it is.
void GCustomPaperSizeFeature::SetWorkingWidth(ULONG width) {
    GCustomMediaSize working(Working());
    if (working.GetUnit() != Units() && !working.SetUnit(Units()))
        return;
    working.SetSize(width, working.GetSize().y);
    ReplaceWorking(working);
}

void GCustomPaperSizeFeature::SetWorkingHeight(ULONG height) {
    GCustomMediaSize working(Working());
    if (working.GetUnit() != Units() && !working.SetUnit(Units()))
        return;
    working.SetSize(working.GetSize().x, height);
    ReplaceWorking(working);
}

// The id, unit and size are kept; only the name changes. The new value is built before
// ReplaceWorking removes the object that current refers to.
void GCustomPaperSizeFeature::SetWorkingName(const KvCString& name) {
    const GCustomMediaSize& current = Working();
    GCustomMediaSize renamed(current.GetId(), name, current.GetUnit(), current.GetSize().x,
                             current.GetSize().y, keys::kCustomSize);
    ReplaceWorking(renamed);
}

void GCustomPaperSizeFeature::SetCurrent(WORD paperId) {
    // A user id with a stored size becomes a copy of that size, including its name and id.
    if (paperId >= kFirstUserSize && paperId <= kLastUserSize)
        if (const GCustomMediaSize* stored = FindById(paperId)) {
            ReplaceWorking(*stored);
            return;
        }
    // The custom paper a record brought has its size in the settings; a custom size that
    // is gone has none, and Letter's is taken.
    if (paperId > kFirstUserSize && paperId <= kLastUserSize)
        paperId = 1;
    GCustomMediaSize fresh(0, KvCString(), Units(), 0, 0, keys::kCustomSize);
    if (!LoadSizeOf(fresh, paperId) && paperId == kFirstUserSize)
        LoadSizeOf(fresh, 1);
    ReplaceWorking(fresh);
}

MPersistentObject* GCustomPaperSizeFeature::Collection() {
    return Session() ? Session()->MakeAccessor().FindCustomSizes() : nullptr;
}

// A linear search that returns the first stored size whose name matches by SameName.
const GCustomMediaSize* GCustomPaperSizeFeature::FindByName(const KvCString& name) {
    for (MPersistentObject* child : Children(Collection()))
        if (auto* size = MClassCast<GCustomMediaSize>(child);
            size && SameName(size->GetName(), name))
            return size;
    return nullptr;
}

// A linear search by id. Children that are not custom sizes are skipped.
const GCustomMediaSize* GCustomPaperSizeFeature::FindById(WORD id) {
    for (MPersistentObject* child : Children(Collection()))
        if (auto* size = MClassCast<GCustomMediaSize>(child); size && size->GetId() == id)
            return size;
    return nullptr;
}

// next_ counts every child, including the ones that are not sizes, and is kept between calls. The
// children are read again on each call, so a collection that changes during a walk moves the
// position.
bool GCustomPaperSizeFeature::NextSize(KvCString& name, WORD& id) {
    const std::vector<MPersistentObject*> children = Children(Collection());
    while (next_ < children.size()) {
        if (auto* size = MClassCast<GCustomMediaSize>(children[next_++])) {
            name = size->GetName();
            id = size->GetId();
            return true;
        }
    }
    return false;
}

// Only installed input devices count. Each one is searched in the tree of its selected model.
bool GCustomPaperSizeFeature::IsOffered(SHORT trayId) {
    MPersistentObject* devices =
        Session() && Session()->Capabilities()
            ? Session()->Capabilities()->FindByKey(keys::kPaperHandlingDevices)
            : nullptr;
    for (MPersistentObject* child : Children(devices)) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (!device || device->GetKind() != GPaperHandlingDevice::kInputDevice ||
            !device->IsInstalled())
            continue;
        if (HasTray(device->GetModel(device->GetSelectedModel()), WORD(trayId)))
            return true;
    }
    return false;
}

// Needs the driver object and the collection; without either it returns 0 and changes nothing.
BOOL GCustomPaperSizeFeature::Add() {
    GUISession* session = Session();
    GUIDriver* driver = session ? session->DriverObject() : nullptr;
    MPersistentObject* list = Collection();
    if (!driver || !list)
        return 0;
    const GCustomMediaSize before(Working());
    GCustomMediaSize size(before);
    const GULongPair dimensions = size.GetSize();
    // The stored copy is portrait: a working size of 1100 by 850 is stored as 850 by 1100. Its key
    // is cleared because only the interlock value carries kCustomSize.
    if (dimensions.x > dimensions.y)
        size.SetSize(dimensions.y, dimensions.x);
    size.SetKey(0);
    // Both the working size and the collection are recorded before either changes. The working
    // value is taken out while the driver adds, and taken keeps it alive until the function
    // returns.
    if (MPersistentObject* old = session->FindInterlockValue(keys::kCustomSize))
        session->RecordChange(*old, &kInterlockPath);
    session->RecordChange(*list, nullptr);
    std::unique_ptr<MPersistentObject> taken = session->RemoveInterlockValue(keys::kCustomSize);
    const BOOL added = driver->AddCustomSize(size, session->Settings());
    // What the driver object refused stays the user's working size.
    auto back = std::make_unique<GCustomMediaSize>(added ? size : before);
    back->SetKey(keys::kCustomSize);
    session->AddInterlockValue(std::move(back));
    session->SetChanged(1);
    return added;
}

// The probe takes the stored size's key and id, so only the remaining contents decide the match. A
// name that no stored size has gives false.
bool GCustomPaperSizeFeature::MatchesStored() {
    const GCustomMediaSize& working = Working();
    const GCustomMediaSize* stored = FindByName(working.GetName());
    if (!stored)
        return false;
    GCustomMediaSize probe(working);
    probe.SetKey(stored->Key());
    probe.SetId(stored->GetId());
    return stored->IsSameContents(&probe);
}

BOOL GCustomPaperSizeFeature::RemoveStored(WORD id) {
    GUISession* session = Session();
    GUIDriver* driver = session ? session->DriverObject() : nullptr;
    MPersistentObject* list = Collection();
    const GCustomMediaSize* found = FindById(id);
    if (!driver || !list || !found)
        return 0;
    // The removed size is copied because the driver may free the object that found points to.
    const GCustomMediaSize removed(*found);
    // Ids are positions among the forms: the sizes after the removed one move down, so the
    // settings that name one are found again by its name.
    GSettingsAccessor settings = session->MakeAccessor();
    struct Follow {
        uint32_t key;
        bool present;
        KvCString name;
    } follow[] = {{keys::kPaperSize, false, {}}, {keys::kTargetPaper, false, {}}};
    // A setting that holds the removed id, or a value that no stored size has (a standard paper),
    // is left for later. Only the names of other stored sizes are remembered.
    for (Follow& each : follow) {
        SHORT value = 0;
        if (!settings.GetValue(each.key, value) || WORD(value) == id)
            continue;
        if (const GCustomMediaSize* held = FindById(WORD(value))) {
            each.present = true;
            each.name = held->GetName();
        }
    }
    const KvCString workingName = Working().GetName();
    session->RecordChange(*list, nullptr);
    // A refusal returns 0, but the collection has already been recorded.
    if (!driver->RemoveCustomSize(removed, session->Settings()))
        return 0;
    SHORT fallback = 1;
    if (!session->MakeDeviceAccessor().GetValue(keys::kPaperSize, fallback))
        fallback = 1;
    // A setting that held the removed id takes the device's paper setting, or 1. One that held
    // another stored size takes whatever id its name has now. For example, with sizes 16385, 16386
    // and 16387, removing 16386 and finding "B" at 16386 afterwards moves a setting of 16387 to
    // 16386. A name that is gone gives the fallback.
    for (const Follow& each : follow) {
        SHORT value = 0;
        if (!settings.GetValue(each.key, value))
            continue;
        if (WORD(value) == id) {
            settings.SetValue(each.key, fallback);
        } else if (each.present) {
            const GCustomMediaSize* moved = FindByName(each.name);
            settings.SetValue(each.key, moved ? SHORT(moved->GetId()) : fallback);
        }
    }
    // The working size follows its name to its new id. If its name was the removed size's, it
    // matches nothing and is left alone.
    if (const GCustomMediaSize* moved = FindByName(workingName);
        moved && moved->GetId() != WorkingId()) {
        GCustomMediaSize working(Working());
        working.SetId(moved->GetId());
        ReplaceWorking(working);
    }
    return 1;
}

// A linear search of the session's change records for the key. Without a session the answer is
// false.
bool GCustomPaperSizeFeature::Recorded(uint32_t key) const {
    if (!Session())
        return false;
    // The records of the whole action: the settling has taken the changed keys by now.
    for (const auto& record : Session()->ChangeRecords())
        if (record->Key() == key)
            return true;
    return false;
}

// Besides the base item's answer, the collection, the first page's own paper, the working size and
// the unit all count as changes.
int GCustomPaperSizeFeature::WasChanged() {
    return GFeatureItem::WasChanged() || Recorded(keys::kCustomSizes) ||
                   Recorded(keys::kFirstPageOwnPaper) || Recorded(keys::kCustomSize) ||
                   Recorded(keys::kMeasurementUnit)
               ? 1
               : 0;
}

// The answer is 2 only while the edited-section interlock value exists and reads 1 or 2.
// Otherwise, including when there is no session, it is 0.
SHORT GCustomPaperSizeFeature::State() {
    if (!Session())
        return 0;
    auto* tab = Session()->MakeInterlockAccessor().FindValue(keys::kEditedSection);
    SHORT value = 0;
    if (tab && Session()->MakeInterlockAccessor().GetValue(keys::kEditedSection, value) &&
        (value == 1 || value == 2))
        return 2;
    return 0;
}
