/*
 * Drives the paper-source combo for the section named by the interlock's edited section: 0 is the
 * first page, 1 the other pages, and any other value the back cover. GPaperSourceFeature maps the
 * section to its lock, its setting keys and its current value, and writes a chosen tray or media
 * type into the matching keys. It lists sources as the trays of installed input devices, followed
 * by tray-map entries that no input tray uses. GPaperSourceWrapper fills the combo from these
 * lists, may append media type names, keeps the selection on the current value, and may show a
 * timed notice after a manual-source pick.
 */
#include "ui/pages/GPaperSourceFeature.h"

#include "model/GMedia.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GResourceMapping.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GTimedModalDialog.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCustomPaperListWrapper.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GModalDialog.h"
#include "ui/pages/GPaperDevices.h"
#include "ui/pages/MediaTypes.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/GDisplayStringLoader.h"

#include <algorithm>

namespace {

std::vector<MPersistentObject*> Children(MPersistentObject* composite) {
    // Takes a snapshot of the non-null children in iterator order. A null composite, or one that
    // gives no iterator, yields an empty vector.
    std::vector<MPersistentObject*> children;
    std::unique_ptr<MChildIterator> each(composite ? composite->NewChildIterator() : nullptr);
    while (each && each->Advance())
        if (MPersistentObject* child = each->Current())
            children.push_back(child);
    return children;
}

// Trays may sit in sub-composites of a device model.
void CollectTrays(MPersistentObject* holder, std::vector<GTray*>& trays) {
    // Searches depth first: a tray is taken where it is found, and any other composite is searched
    // in place, so trays keep their order of appearance.
    for (MPersistentObject* child : Children(holder)) {
        if (auto* tray = MClassCast<GTray>(child))
            trays.push_back(tray);
        else if (child->AsComposite())
            CollectTrays(child, trays);
    }
}

bool IsTypeId(SHORT value) {
    // SetValue tests values against the media-type range before the tray-number range.
    return value >= SHORT(media_type::kAutomatic) && value <= SHORT(media_type::kLastForced);
}

} // namespace

// --- GPaperSourceFeature ----------------------------------------------------------------

SHORT GPaperSourceFeature::Setting(uint32_t key) { return GetSettingValue(key); }

SHORT GPaperSourceFeature::Tab() {
    // Without a session, or when the value is missing, the section reads as 0, the first page.
    SHORT tab = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kEditedSection, tab);
    return tab;
}

SHORT GPaperSourceFeature::State() {
    if (!Session())
        return 0;
    GSettingsAccessor locks = Session()->MakeInterlockAccessor();
    SHORT state = 0;
    switch (Tab()) {
    case 0:
        locks.GetValue(keys::kFirstSourceLock, state);
        return state;
    case 1:
        locks.GetValue(keys::kOtherSourcesLock, state);
        return state;
    default:
        locks.GetValue(keys::kBackCoverSourceLock, state);
        // The back cover is locked when its lock reads 1 or its mode is anything but 2. In mode 2
        // it is open only when every form-tray link is at its default.
        if (state == 1 || Setting(keys::kBackCoverMode) != 2)
            return 1;
        // With forms linked to trays the printer picks the cover's tray itself.
        return UIHelpers::FormTrayLinksAllDefault(*Session()) ? 0 : 1;
    }
}

SHORT GPaperSourceFeature::CurrentValue() {
    switch (Tab()) {
    case 0:
        return Setting(keys::kPaperSource);
    case 1:
        return Setting(keys::kOtherPagesSource);
    default: {
        // Reading the cover's value can write a setting: in mode 1, a cover source that differs
        // from the first page's is overwritten with it before being returned.
        const SHORT first = Setting(keys::kPaperSource);
        // A cover printed as the first page follows the first page's tray.
        if (Setting(keys::kBackCoverMode) == 1 && Setting(keys::kBackCoverSource) != first &&
            Session())
            Session()->MakeAccessor().SetValue(keys::kBackCoverSource, first);
        return Setting(keys::kBackCoverSource);
    }
    }
}

int GPaperSourceFeature::WasChanged() {
    if (!Session())
        return 0;
    if (GFeatureItem::WasChanged())
        return 1;
    // A change of the edited section in the interlocks also counts, since it changes which value
    // the combo shows.
    GSettingsAccessor settings = Session()->MakeAccessor();
    // The cover's source follows its mode, so the combo must follow both.
    return settings.HasChangeRecord(keys::kOtherPagesSource) ||
                   settings.HasChangeRecord(keys::kPaperSource) ||
                   settings.HasChangeRecord(keys::kFirstPageOwnPaper) ||
                   settings.HasChangeRecord(keys::kBackCoverSource) ||
                   settings.HasChangeRecord(keys::kBackCoverMode) ||
                   Session()->MakeInterlockAccessor().HasChangeRecord(keys::kEditedSection)
               ? 1
               : 0;
}

int GPaperSourceFeature::SetValue(SHORT value) {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    const SHORT tab = Tab();
    // When the first-page-own-paper setting is 0, a first-page choice is copied to the other pages
    // and, for trays, to the cover as well.
    const bool followFirst = Setting(keys::kFirstPageOwnPaper) == 0;
    if (IsTypeId(value)) {
        // The type id is turned into a name through the media-type table and the user's media
        // names, and it is the name that is stored.
        const KvCString name =
            MediaTypeIdToName(WORD(value), UserMediaNames(session->FindUserMediaNames()));
        if (tab == 0) {
            // The type selector is written only where the settings already hold it.
            if (settings.Exists(keys::kMediaTypeSelector))
                settings.SetValue(keys::kMediaTypeSelector, value);
            settings.SetNarrowString(keys::kMediaType, name);
            settings.SetValue(keys::kPaperSource, kByType);
            if (followFirst) {
                settings.SetNarrowString(keys::kOtherPagesMediaType, name);
                settings.SetValue(keys::kOtherPagesSource, kByType);
            }
        } else if (tab == 1) {
            settings.SetNarrowString(keys::kOtherPagesMediaType, name);
            settings.SetValue(keys::kOtherPagesSource, kByType);
        } else {
            // The cover's own type: the other pages keep theirs.
            settings.SetNarrowString(keys::kBackCoverMediaType, name);
            settings.SetValue(keys::kBackCoverSource, kByType);
        }
    } else if (value >= 1 && value <= kLastSource) {
        if (tab == 0) {
            if (settings.Exists(keys::kMediaTypeSelector))
                settings.SetValue(keys::kMediaTypeSelector, value);
            settings.SetValue(keys::kPaperSource, value);
            if (followFirst) {
                settings.SetValue(keys::kOtherPagesSource, value);
                settings.SetValue(keys::kBackCoverSource, value);
            }
        } else if (tab == 1) {
            settings.SetValue(keys::kOtherPagesSource, value);
        } else {
            const SHORT mode = Setting(keys::kBackCoverMode);
            // In cover modes 0 and 1 the pick is ignored: the cover keeps its current source, or
            // in mode 1 is set back to the first page's. Only other modes take the value.
            settings.SetValue(keys::kBackCoverSource,
                              mode == 0 || mode == 1 ? CurrentValue() : value);
        }
    }
    // Every call records the raw value as the last pick, and every call reports success.
    settings.SetValue(keys::kLastSourcePick, value);
    return 1;
}

void GPaperSourceFeature::FillSources(std::vector<SHORT>& values, std::vector<KvWString>* names) {
    values.clear();
    if (names)
        names->clear();
    MPersistentObject* devices =
        Session() && Session()->Capabilities()
            ? Session()->Capabilities()->FindByKey(keys::kPaperHandlingDevices)
            : nullptr;
    for (MPersistentObject* child : Children(devices)) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        // Only installed input devices count, and only the trays of each device's selected model.
        if (!device || device->GetKind() != GPaperHandlingDevice::kInputDevice ||
            !device->IsInstalled())
            continue;
        std::vector<GTray*> trays;
        CollectTrays(device->GetModel(device->GetSelectedModel()), trays);
        for (GTray* tray : trays) {
            values.push_back(SHORT(tray->GetTrayId()));
            if (!names)
                continue;
            KvWString name;
            GDisplayStringLoader(UIHelpers::GetUIResourceHandle(), &tray->GetDisplayString())
                .LoadText(name);
            // A tray whose display string loads empty is named after its media, converted from
            // multibyte. A tray with neither still gets an empty name, so names stays parallel to
            // values.
            if (name.length() == 0 && tray->GetMedia())
                name = KvWString(tray->GetMedia()->GetName(), KvWString::multiByte);
            names->push_back(name);
        }
    }
}

void GPaperSourceFeature::ChoiceSources(std::vector<SHORT>& values, std::vector<KvWString>& names) {
    values.clear();
    names.clear();
    GUIDriver* driver = Session() ? Session()->DriverObject() : nullptr;
    auto* map = MClassCast<GResourceMappingList>(driver ? driver->GetOsTrayMap() : nullptr);
    // Returning when there is no map also covers a null session, which ForEachDevice below
    // dereferences.
    if (!map)
        return;
    std::vector<GTray*> trays;
    // Here input devices count whether or not they are installed, so any tray of a selected model
    // keeps its id out of this list.
    GPaperDevices::ForEachDevice(*Session(), [&](GPaperHandlingDevice& device) {
        if (device.GetKind() == GPaperHandlingDevice::kInputDevice)
            CollectTrays(device.GetModel(device.GetSelectedModel()), trays);
    });
    for (MPersistentObject* member : Children(map)) {
        auto* mapping = MClassCast<GResourceMapping>(member);
        if (!mapping || std::any_of(trays.begin(), trays.end(), [&](GTray* tray) {
                return SHORT(tray->GetTrayId()) == mapping->GetInternalId();
            }))
            continue;
        KvWString name;
        // A mapping is skipped when its string id does not load a non-empty resource string.
        if (UIHelpers::LoadResourceString(UINT(mapping->GetStringId()), name) <= 0)
            continue;
        values.push_back(mapping->GetInternalId());
        names.push_back(name);
    }
}

// --- GPaperSourceWrapper ----------------------------------------------------------------

GPaperSourceWrapper::GPaperSourceWrapper(std::unique_ptr<GPaperSourceFeature> feature,
                                         const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GPaperSourceWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    // The value is selected both before and after Fill. Fill clears the combo, so the selection
    // that remains is the one made after it.
    combo_.SelectByData(LPARAM(WORD(feature_->CurrentValue())));
    Fill();
    combo_.SelectByData(LPARAM(WORD(feature_->CurrentValue())));
}

void GPaperSourceWrapper::Fill() {
    combo_.Clear();
    std::vector<SHORT> values;
    std::vector<KvWString> names;
    feature_->FillSources(values, &names);
    for (size_t i = 0; i < values.size(); ++i)
        combo_.AddStringWithData(names[i], LPARAM(WORD(values[i])));
    // The capabilities list the same after the trays, as bins of their own.
    feature_->ChoiceSources(values, names);
    for (size_t i = 0; i < values.size(); ++i)
        combo_.AddStringWithData(names[i], LPARAM(WORD(values[i])));
    // Media type names are added only when the automatic-as-plain setting is 1. Each carries its
    // resource id as data, and a name whose string does not load is skipped.
    if (feature_->GetSettingValue(keys::kAutomaticAsPlain) != 1)
        return;
    for (WORD id = kFirstTypeName; id <= kLastTypeName; ++id) {
        KvWString text;
        if (UIHelpers::LoadResourceString(id, text) > 0)
            combo_.AddStringWithData(text, LPARAM(id));
    }
}

void GPaperSourceWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    UpdateState();
    // Reselecting reads the current value, which for the cover can itself rewrite the cover
    // source.
    combo_.SelectByData(LPARAM(WORD(feature_->CurrentValue())));
}

void GPaperSourceWrapper::OnCommand() {
    const LRESULT index = combo_.CurrentIndex();
    const LRESULT data = index == CB_ERR ? CB_ERR : combo_.ItemData(int(index));
    // Nothing picked is the choice by media type.
    feature_->SetValue(data == CB_ERR || WORD(data) == 0xFFFF ? GPaperSourceFeature::kByType
                                                              : SHORT(data));
}

void GPaperSourceWrapper::ShowManualNotice() {
    GSettingsAccessor settings = feature_->Session()->MakeAccessor();
    SHORT show = 0;
    // The notice runs only when the notice setting reads 1; a missing key shows nothing.
    if (!settings.GetValue(keys::kSourceNotice, show) || show != 1)
        return;
    GTimedModalDialog notice(GPaperSourceFeature::kManualNotice, feature_->Session(),
                             GPaperSourceFeature::kManualNoticeSeconds, keys::kSourceNotice, 0, 0);
    notice.RunModal(DialogWindow(), 0);
}

LRESULT GPaperSourceWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0)) {
        // Other notifications from this combo return 0 and do not reach the base class.
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        OnCommand();
        // The notice comes after the write, so it appears only once the manual source is stored.
        if (feature_->Session() && combo_.SelectedData() == GPaperSourceFeature::kManualSource)
            ShowManualNotice();
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

// --- GCustomSizeButtonWrapper -----------------------------------------------------------

GCustomSizeButtonWrapper::GCustomSizeButtonWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                                                   const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

GCustomSizeButtonWrapper::~GCustomSizeButtonWrapper() = default;

void GCustomSizeButtonWrapper::UpdateState() { SetState(feature_->State()); }

void GCustomSizeButtonWrapper::OnCommand() {
    GUISession* session = feature_->Session();
    if (!session)
        return;
    // The feature is given the current paper size before the dialog opens.
    feature_->SetCurrent(WORD(feature_->GetSettingValue(keys::kPaperSize)));
    HWND owner = DialogWindow();
    // The dialog runs modally, owned by the page, and this method writes nothing back once it
    // closes.
    MakeCustomPaperSizeDialog(*session, owner)->RunDialog(owner, 0);
}
