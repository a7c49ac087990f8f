/*
 * Edits the form-to-tray database of the settings through GFormMediaItem. The item reads one
 * assignment per tray and writes a change by copying the database, changing the copy and swapping
 * it in as one recorded change. GFormToTrayLinkWrapper fills a tray combo, then a size combo and a
 * type combo narrowed to what the selected tray takes. It turns each combo or button notification
 * into an item call followed by a refill. Two interlock rules are registered into
 * GUIFeatureServices when the module loads: GFeatureLock83 bends the document's paper source, size
 * and media types to the assignments, and GHeldJobsLink ties held jobs and job storage to the
 * Multiloom disk.
 */
#include "ui/pages/GFormToTrayWrapper.h"

#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"

#include "model/GFormToTrayDatabase.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GPaperDevices.h"
#include "ui/pages/MediaTypes.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The first media type the page offers, and the first id of the user's own names.
constexpr WORD kFirstType = 11102;
// The types whose names the tray check knows.
constexpr WORD kLastShortType = 11111;
constexpr WORD kAutomaticType = 11101;
constexpr WORD kFirstUserType = 11139;

// Puts the copy in place of the settings' attribute of the key as one recorded change.
void ReplaceRecorded(GUISession& session, uint32_t key, const MPersistentObject& copy) {
    // The original is recorded before the replace, so HasChanged later finds a change record for
    // the key; when the settings hold no attribute of the key, the copy is dropped and nothing is
    // recorded.
    GSettingsAccessor settings = session.MakeAccessor();
    MPersistentObject* original =
        settings.Composite() ? settings.Composite()->FindByKey(key) : nullptr;
    if (!original)
        return;
    session.RecordChange(*original, nullptr);
    settings.ReplaceAttribute(key, copy);
}

// Bit 0 of the element's access mode marks it read-only; SetAssignment, ClearAssignments and
// OnMessage test it before writing anything.
bool IsReadOnly(GUIElement& element) { return (element.AccessMode() & 1) != 0; }

// The stored English name of a media type id; false when the id has none.
bool TypeName(WORD id, KvCString& name) {
    // An empty name means the id has none, and callers then treat the type as unnamed.
    name = MediaTypeIdToName(id);
    return name.length() > 0;
}

// The media type id of a stored name. The types no tray can be assigned count as unknown
// names, which no assignment holds.
WORD TypeId(GUISession& session, const KvCString& name) {
    // Ids at or below the automatic type, and user ids from kFirstUser up, pass unchanged; an id
    // between them stays only if the printer's media types list it, else it becomes kFirstUser.
    const WORD id = MediaTypeNameToId(name, UserMediaNames(session.FindUserMediaNames()));
    if (id <= media_type::kAutomatic || id >= media_type::kFirstUser)
        return id;
    const std::vector<WORD> assignable = PrinterMediaTypes(session);
    return std::find(assignable.begin(), assignable.end(), id) != assignable.end()
               ? id
               : media_type::kFirstUser;
}

} // namespace

// --- GFormMediaItem -------------------------------------------------------------------------

DWORD GFormMediaItem::EnumerateForms(Callback callback, void* context) {
    if (!Session())
        return 0;
    // The last argument is 1 when the kPaperOverride setting is 0 and 0 otherwise; without a
    // session nothing is enumerated and 0 is returned.
    return Session()->EnumMediaNames(callback, context,
                                     GetSettingValue(keys::kPaperOverride) == 0 ? 1 : 0);
}

GFormToTrayDatabase* GFormMediaItem::Database() {
    MPersistentObject* settings = Session() ? Session()->Settings() : nullptr;
    return MClassCast<GFormToTrayDatabase>(settings ? settings->FindByKey(keys::kFormToTray)
                                                    : nullptr);
}

void GFormMediaItem::GetAssignment(WORD tray, WORD& size, WORD& type) {
    GFormToTrayDatabase* database = Database();
    if (!database) {
        // Without a database every tray reads as the database's default pair.
        size = GFormToTrayDatabase::kDefaultTray;
        type = GFormToTrayDatabase::kDefaultSecondValue;
        return;
    }
    size = database->GetTrayForForm(tray);
    type = database->GetSecondValueForForm(tray);
}

void GFormMediaItem::SetAssignment(WORD tray, WORD size, WORD type) {
    GFormToTrayDatabase* database = Database();
    if (!database || IsReadOnly(*this))
        return;
    // The live database is left untouched; ReplaceRecorded swaps the changed copy in after
    // recording the original.
    GFormToTrayDatabase copy(*database);
    copy.SetAssociation(tray, size, type);
    ReplaceRecorded(*Session(), keys::kFormToTray, copy);
}

void GFormMediaItem::ClearAssignments() {
    GFormToTrayDatabase* database = Database();
    if (!database || IsReadOnly(*this))
        return;
    GFormToTrayDatabase copy(*database);
    // The copy is cleared and swapped in the same way as in SetAssignment, so clearing all trays
    // is a single recorded change.
    copy.Clear();
    ReplaceRecorded(*Session(), keys::kFormToTray, copy);
}

void GFormMediaItem::ListTrays(std::vector<WORD>& ids, std::vector<KvWString>* names) {
    // Both outputs are cleared first, so a call without a session leaves them empty.
    ids.clear();
    if (names)
        names->clear();
    if (!Session())
        return;
    GPaperDevices::ForEachDevice(*Session(), [&](GPaperHandlingDevice& device) {
        // Only installed input devices count; their GTray children are listed in child order, and
        // other child kinds are skipped.
        if (!device.IsInstalled() || device.GetKind() != GPaperHandlingDevice::kInputDevice)
            return;
        ForEachChild(&device, [&](MPersistentObject& child) {
            auto* tray = MClassCast<GTray>(&child);
            if (!tray)
                return;
            ids.push_back(tray->GetTrayId());
            if (!names)
                return;
            // ids and names stay parallel: each listed tray pushes one name, the empty string when
            // neither the display text nor a mapped resource string gives one.
            KvWString name = GPaperDevices::DisplayText(tray->GetDisplayString());
            if (name.length() == 0)
                if (WORD id = GPaperDevices::MappedTrayStringId(*Session(), tray->GetTrayId()))
                    UIHelpers::LoadResourceString(id, name);
            names->push_back(name);
        });
    });
}

// The setting value is cut to a WORD.
WORD GFormMediaItem::SelectedTray() { return WORD(GetSettingValue(keys::kFormsPageTray)); }

void GFormMediaItem::SetSelectedTray(WORD tray) {
    if (Session())
        Session()->MakeAccessor().SetValue(keys::kFormsPageTray, SHORT(tray));
}

bool GFormMediaItem::IsTypeBadForSelectedTray(WORD type) {
    const WORD tray = SelectedTray();
    // Only trays 1 and 3 have restrictions; on any other tray no type is bad.
    if (tray != 1 && tray != 3)
        return false;
    KvCString name;
    // Only ids from kFirstType through kLastShortType with a stored name are checked: tray 3 with
    // an id in that range named "Labels" gives true, while an id above kLastShortType gives false
    // whatever its name.
    if (type < kFirstType || type > kLastShortType || !TypeName(type, name))
        return false;
    return name == KvCString("Card Stock") || name == KvCString("Labels");
}

bool GFormMediaItem::IsSizeBadForTray(WORD size, WORD tray) {
    static constexpr WORD kTray1Sizes[] = {0, 1, 6, 17, 23, 27, 40, 56};
    static constexpr WORD kTray3Sizes[] = {0, 1, 6, 17, 23, 40, 56};
    // A size is bad when the tray's list lacks it: size 27 passes tray 1 but fails tray 3, and no
    // size is bad for any other tray.
    if (tray == 1)
        return std::find(std::begin(kTray1Sizes), std::end(kTray1Sizes), size) ==
               std::end(kTray1Sizes);
    if (tray == 3)
        return std::find(std::begin(kTray3Sizes), std::end(kTray3Sizes), size) ==
               std::end(kTray3Sizes);
    return false;
}

int GFormMediaItem::HasChanged() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // Any of the three change records counts, so a change to the user's media names also makes
    // UpdateControls refill.
    return settings.HasChangeRecord(keys::kFormToTray) ||
                   settings.HasChangeRecord(keys::kFormsPageTray) ||
                   settings.HasChangeRecord(keys::kUserMediaNames)
               ? 1
               : 0;
}

// 0 without a session.
WORD GFormMediaItem::DefaultPaperSize() { return Session() ? Session()->QueryDriverWord() : 0; }

std::vector<KvWString> GFormMediaItem::UserMediaNames() {
    std::vector<KvWString> names;
    MPersistentObject* settings = Session() ? Session()->Settings() : nullptr;
    // A missing session, settings or names attribute gives an empty list; children that are not
    // GStringAttribute are skipped, so positions follow only the string children.
    ForEachChild(settings ? settings->FindByKey(keys::kUserMediaNames) : nullptr,
                 [&](MPersistentObject& child) {
                     if (auto* text = MClassCast<GStringAttribute>(&child))
                         names.push_back(KvWString(text->GetValue()));
                 });
    return names;
}

// --- GFormToTrayLinkWrapper -----------------------------------------------------------------

void GFormToTrayLinkWrapper::OnAttach() {
    // The combos are attached to the first three table ids before filling; FillTrays must run
    // first because it sets selectedTray_, which FillSizes and FillTypes filter by.
    trays_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    sizes_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    types_.Attach(DialogWindow(), WORD(ControlIdAt(2)));
    FillTrays();
    FillSizes();
    FillTypes();
}

WORD GFormToTrayLinkWrapper::FillTrays() {
    trays_.Clear();
    std::vector<WORD> ids;
    std::vector<KvWString> names;
    item_->ListTrays(ids, &names);
    WORD selected = item_->SelectedTray();
    bool listed = false;
    for (size_t i = 0; i < ids.size(); ++i) {
        // For example, ids {6, 18, 2} with 18 selected list 6 and 2, and since 18 is never listed
        // the result falls back to the multi-purpose tray 6.
        if (ids[i] == GFormMediaItem::kHiddenTray || ids[i] == GFormMediaItem::kAutomaticTray)
            continue;
        trays_.AddStringWithData(names[i], LPARAM(ids[i]));
        listed = listed || ids[i] == selected;
    }
    if (!listed)
        selected = GFormMediaItem::kMultiPurposeTray;
    selectedTray_ = selected;
    return selected;
}

BOOL GFormToTrayLinkWrapper::AddSize(WORD id, const KvWString& name) {
    // Returns 1 whether the size is added or skipped; tray 3 with size 27 skips it.
    if (GFormMediaItem::IsSizeBadForTray(id, selectedTray_) &&
        selectedTray_ != GFormMediaItem::kMultiPurposeTray)
        return 1;
    sizes_.AddStringWithData(name, LPARAM(id));
    return 1;
}

BOOL GFormToTrayLinkWrapper::MediaNameCallback(WORD id, const KvWString& name, void* context) {
    auto* wrapper = static_cast<GFormToTrayLinkWrapper*>(context);
    // A null context returns 0 without adding anything.
    return wrapper ? wrapper->AddSize(id, name) : 0;
}

void GFormToTrayLinkWrapper::FillSizes() {
    sizes_.Clear();
    KvWString unassigned;
    UIHelpers::LoadResourceString(GFormMediaItem::kUnassigned, unassigned);
    // The first entry carries data 0, which the page reads as no size; OnMessage relies on that
    // value.
    sizes_.AddStringWithData(unassigned, 0);
    item_->EnumerateForms(&GFormToTrayLinkWrapper::MediaNameCallback, this);
}

void GFormToTrayLinkWrapper::FillTypes() {
    types_.Clear();
    KvWString text;
    UIHelpers::LoadResourceString(GFormMediaItem::kUnassigned, text);
    types_.AddStringWithData(text, GFormMediaItem::kUnassigned);
    const bool anyType = selectedTray_ == GFormMediaItem::kMultiPurposeTray;
    const std::vector<WORD> offered =
        item_->Session() ? PrinterMediaTypes(*item_->Session()) : std::vector<WORD>{};
    for (WORD type : offered) {
        // Types whose resource string does not load are left out, and the tray filter applies
        // unless the multi-purpose tray is selected.
        if (UIHelpers::LoadResourceString(type, text) == 0)
            continue;
        if (!anyType && item_->IsTypeBadForSelectedTray(type))
            continue;
        types_.AddStringWithData(text, type);
    }
    // User names follow the printer types with consecutive ids from kFirstUserType, so the third
    // name gets kFirstUserType + 2.
    WORD id = kFirstUserType;
    for (const KvWString& name : item_->UserMediaNames())
        types_.AddStringWithData(name, id++);
}

void GFormToTrayLinkWrapper::UpdateControls(int changed) {
    // A refill while the user works a combo would take the choice back.
    if (!changed && !item_->HasChanged())
        return;
    // FillTrays may return a tray other than the stored one when the page does not list it; it is
    // written back so the setting and the combo agree.
    const WORD tray = FillTrays();
    if (tray != item_->SelectedTray())
        item_->SetSelectedTray(tray);
    trays_.SelectByData(LPARAM(tray));
    WORD size = 0, type = 0;
    item_->GetAssignment(tray, size, type);
    // Sizes and types are filled only after the tray is settled, because AddSize and FillTypes
    // filter by it; each combo is then set to the tray's stored pair.
    FillSizes();
    sizes_.SelectByData(LPARAM(size));
    FillTypes();
    types_.SelectByData(LPARAM(type));
}

void GFormToTrayLinkWrapper::OnCommand() {
    const LRESULT tray = trays_.SelectedData();
    const LRESULT size = sizes_.SelectedData();
    const LRESULT type = types_.SelectedData();
    // A combo without a choice leaves the assignment as it is.
    if (tray < 0 || size < 0 || type < 0 || tray == 0xFFFF || size == 0xFFFF || type == 0xFFFF)
        return;
    // Values are cut to WORD only after the checks above.
    item_->SetAssignment(WORD(tray), WORD(size), WORD(type));
}

LRESULT GFormToTrayLinkWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND)
        return GControlGroup::OnMessage(message, wParam, lParam);
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    int index = -1;
    // The table holds four controls; index ends as the position of the matching id, or -1 when the
    // message is for another control.
    for (WORD i = 0; i < 4; ++i)
        if (id == ControlIdAt(i))
            index = i;
    if (index < 0)
        return GControlGroup::OnMessage(message, wParam, lParam);
    // The clear button answers to a click and the combos to a selection change; any other code
    // from these controls is swallowed with 0.
    const WORD wanted = index == 3 ? WORD(BN_CLICKED) : WORD(CBN_SELCHANGE);
    if (code != wanted)
        return 0;
    // A read-only item returns 1 with nothing changed.
    if (IsReadOnly(*item_))
        return 1;
    switch (index) {
    case 0:
        // The new tray is stored before UpdateControls(1), so the refill narrows sizes and types
        // to it and selects its assignment.
        item_->SetSelectedTray(WORD(trays_.SelectedData()));
        UpdateControls(1);
        break;
    case 1:
        // No size is no type either.
        if (sizes_.SelectedData() == 0 && types_.SelectedData() != GFormMediaItem::kUnassigned)
            types_.SelectByData(GFormMediaItem::kUnassigned);
        OnCommand();
        break;
    case 2:
        // A type needs a size: the printer's default paper until the user picks one.
        if (types_.SelectedData() != GFormMediaItem::kUnassigned && sizes_.SelectedData() == 0)
            sizes_.SelectByData(LPARAM(item_->DefaultPaperSize()));
        OnCommand();
        break;
    default:
        // The refill shows the selected tray's pair as read back after the clear.
        item_->ClearAssignments();
        UpdateControls(1);
        break;
    }
    return 1;
}

// --- GFeatureLock83 -------------------------------------------------------------------------

namespace {

constexpr SHORT kAutomaticSource = 19;

GFormToTrayDatabase* DatabaseOf(GUISession* session) {
    MPersistentObject* settings = session ? session->Settings() : nullptr;
    return MClassCast<GFormToTrayDatabase>(settings ? settings->FindByKey(keys::kFormToTray)
                                                    : nullptr);
}

// True when any wanted key is among the changed keys; an empty changed list gives false.
bool Holds(const std::vector<uint32_t>& keys, std::initializer_list<uint32_t> wanted) {
    for (uint32_t key : wanted)
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return true;
    return false;
}

} // namespace

void GFeatureLock83::Reset() {
    GFormToTrayDatabase* database = DatabaseOf(Session());
    // inUse_ is set only here, so Apply does nothing until Reset has run and found a non-default
    // association.
    inUse_ = database && database->HasNonDefaultAssociation();
}

void GFeatureLock83::Apply(const std::vector<uint32_t>& changedKeys, int initial) {
    GFormToTrayDatabase* database = DatabaseOf(Session());
    if (!inUse_ || !database)
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // With trays assigned, the printer picks the tray by the paper: no source is chosen.
    SHORT ownPaper = 0;
    settings.GetValue(keys::kFirstPageOwnPaper, ownPaper);
    // The source is set and its lock raised on every Apply, whatever changed; the other pages'
    // source follows only when kFirstPageOwnPaper is nonzero.
    settings.SetValue(keys::kPaperSource, kAutomaticSource);
    if (ownPaper != 0) {
        settings.SetValue(keys::kOtherPagesSource, kAutomaticSource);
        RaiseLock(keys::kOtherSourcesLock, 1);
    }
    RaiseLock(keys::kFirstSourceLock, 1);

    // The size and type checks run on the first Apply or when one of these paper keys changed.
    if (!initial && !Holds(changedKeys, {keys::kMediaType, keys::kOtherPagesMediaType,
                                         keys::kPaperSize, keys::kPrintOnOtherPaper,
                                         keys::kTargetPaper, keys::kFirstPageOwnPaper}))
        return;
    SHORT otherSizeOn = 0, size = 0;
    settings.GetValue(keys::kPrintOnOtherPaper, otherSizeOn);
    // With printing on other paper on, the target paper is checked, else the paper size.
    settings.GetValue(otherSizeOn ? keys::kTargetPaper : keys::kPaperSize, size);
    // A size no tray holds is replaced by what GetFirstNonDefaultTray returns; when the target
    // paper was the one checked, printing on other paper is also turned off so the new paper size
    // applies.
    if (!database->IsTrayUsed(WORD(size))) {
        size = SHORT(database->GetFirstNonDefaultTray());
        if (otherSizeOn)
            settings.SetValue(keys::kPrintOnOtherPaper, 0);
        settings.SetValue(keys::kPaperSize, size);
    }
    for (uint32_t key : {keys::kMediaType, keys::kOtherPagesMediaType}) {
        // The other pages' type is checked only when the first page has its own paper; the break
        // skips it otherwise.
        if (key == keys::kOtherPagesMediaType && ownPaper == 0)
            break;
        KvCString name;
        settings.GetNarrowString(key, name);
        const WORD type = TypeId(*Session(), name);
        // An automatic type is kept; any other type is cleared to an empty name when the database
        // has no pair of the checked size and that type.
        if (type != kAutomaticType && !database->HasTrayPair(WORD(size), type))
            settings.SetNarrowString(key, KvCString());
    }
}

// --- GHeldJobsLink ------------------------------------------------------------------------

void GHeldJobsLink::Apply(const std::vector<uint32_t>& changedKeys, int initial) {
    // Runs on the first Apply or when the disk flag or held jobs changed.
    if (!initial && !Holds(changedKeys, {keys::kMultiloomInstalled, keys::kHeldJobs}))
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    GSettingsAccessor defaults = Session()->MakeDeviceAccessor();
    SHORT disk = 0;
    settings.GetValue(keys::kMultiloomInstalled, disk);
    // With the disk installed (1), held jobs are copied from the device defaults when they have
    // the value, and job storage is left alone.
    if (disk == 1) {
        SHORT held = 0;
        if (defaults.GetValue(keys::kHeldJobs, held))
            settings.SetValue(keys::kHeldJobs, held);
        return;
    }
    SHORT needsDisk = 0;
    defaults.GetValue(keys::kJobStorageNeedsMultiloom, needsDisk);
    // Job storage is turned off only when the disk flag is 0; a flag other than 0 or 1 changes
    // nothing.
    if (disk == 0 && needsDisk != 0)
        settings.SetValue(keys::kJobStorage, 0);
}

namespace {

// Runs during static initialisation and registers one factory per rule id; each factory builds a
// new rule bound to the session it is given.
const bool kRulesInstalled = [] {
    auto& rules = GUIFeatureServices::Installed().rules;
    rules[GUIFeatureServices::kFeatureLock83] = [](GUISession& session) {
        return std::unique_ptr<GInterlockRule>(new GFeatureLock83(&session));
    };
    rules[GUIFeatureServices::kHeldJobsLink] = [](GUISession& session) {
        return std::unique_ptr<GInterlockRule>(new GHeldJobsLink(&session));
    };
    return true;
}();

} // namespace

void AddFormToTrayGroups(GPageBuild& build) {
    static constexpr GControlEntry kTable[] = {
        {12003, 0}, {12006, 0}, {12008, 0}, {12009, 0}, {0, 0}};
    // The group owns the item built on the build's session; the four entries before the closing
    // zero pair are the ids ControlIdAt returns for positions 0 to 3.
    build.page.AddGroup(std::make_unique<GFormToTrayLinkWrapper>(
        std::make_unique<GFormMediaItem>(&build.session), kTable));
}
