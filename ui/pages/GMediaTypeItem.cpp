/*
 * Backs the paper-type combo. GMediaTypeItem reads and writes the type name stored under the key
 * of the section the page shows, and maps names to type ids through the printer's names and the
 * user's own names. GMediaTypeComboWrapper fills the combo and turns each pick into a Store call.
 * The section comes from the interlock settings' edited-section value, so every read and write
 * follows the tab shown. RefreshUserNames runs before each name-to-id mapping, so user ids always
 * come from the current list.
 */
#include "ui/pages/GMediaTypeItem.h"

#include "model/GFormToTrayDatabase.h"
#include "model/GTintaraAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GPaperSourceFeature.h"
#include "ui/pages/MediaTypes.h"

namespace {

// These ids show a resource string loaded by the id itself; other ids are either user names or
// have no text of their own.
bool ShowsResourceText(WORD id) {
    return (id >= media_type::kAutomatic && id <= media_type::kRough) ||
           (id >= media_type::kHeavy && id <= media_type::kEnvelope);
}

bool IsUserId(WORD id) { return id >= media_type::kFirstUser && id <= media_type::kLastUser; }

// The name of a type another feature forces on the page. The source combo's last pick is
// such a type too, so every type with a name of its own keeps it: a pick of "Preprinted"
// there must not turn into plain paper.
KvCString ForcedName(WORD id) {
    // An empty name means the id has no name of its own, so the forced type falls back to plain
    // paper.
    const KvCString named = MediaTypeIdToName(id);
    return named.length() != 0 ? named : KvCString("Plain");
}

} // namespace

// --- GMediaTypeItem ---------------------------------------------------------------------

GMediaTypeItem::GMediaTypeItem(GUISession* session) : GUIElement(session) {}

GMediaTypeItem::~GMediaTypeItem() = default;

// Stays 0, the first-page section, when there is no session or the interlock settings hold no
// edited section.
SHORT GMediaTypeItem::Section() {
    SHORT section = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kEditedSection, section);
    return section;
}

// Any section other than 0 or 1 maps to the back-cover key, so an out-of-range section still gets
// a valid key.
uint32_t GMediaTypeItem::NameKey(SHORT section) {
    return section == 0   ? keys::kMediaType
           : section == 1 ? keys::kOtherPagesMediaType
                          : keys::kBackCoverMediaType;
}

// The old iterator is dropped first, so a session without user media names keeps none from an
// earlier call. The list's order gives the user ids: entry i is kFirstUser + i.
std::vector<KvCString> GMediaTypeItem::RefreshUserNames() {
    userNames_.reset();
    MPersistentObject* names = Session() ? Session()->FindUserMediaNames() : nullptr;
    if (names)
        userNames_.reset(names->NewChildIterator());
    return UserMediaNames(names);
}

SHORT GMediaTypeItem::State() {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    const SHORT section = Section();
    const SHORT forced = GetSettingValue(keys::kLastSourcePick);
    // Values from kAutomatic through kLastForced are types the source pick forces. Each state
    // query writes such a type to the section's key. For the first page, when it has no paper of
    // its own, the type also goes to the other-pages key, so the two stay equal.
    if (forced >= SHORT(media_type::kAutomatic) && forced <= SHORT(media_type::kLastForced)) {
        const KvCString name = ForcedName(WORD(forced));
        settings.SetNarrowString(NameKey(section), name);
        if (section == 0 && GetSettingValue(keys::kFirstPageOwnPaper) == 0)
            settings.SetNarrowString(keys::kOtherPagesMediaType, name);
        return 1;
    }
    GSettingsAccessor locks = session->MakeInterlockAccessor();
    SHORT state = 0, reason = 0;
    locks.GetValue(keys::kBackCoverSourceState, state);
    locks.GetValue(keys::kBackCoverSourceReason, reason);
    // The first section never takes a lock here. The other-pages section takes the back-cover
    // source's state only for reasons 5161 and 5163. The back-cover section is locked outright
    // unless the back-cover mode is 2; in that mode it takes the state for reasons 5162 and 5164.
    switch (section) {
    case 0:
        return 0;
    case 1:
        return reason == 5161 || reason == 5163 ? state : 0;
    default:
        if (GetSettingValue(keys::kBackCoverMode) != 2)
            return 1;
        return reason == 5164 || reason == 5162 ? state : 0;
    }
}

bool GMediaTypeItem::CurrentDisplayName(KvWString& name) {
    name = KvWString();
    if (!Session())
        return false;
    KvCString stored;
    Session()->MakeAccessor().GetNarrowString(NameKey(Section()), stored);
    const std::vector<KvCString> users = RefreshUserNames();
    WORD id = MediaTypeNameToId(stored, users);
    // With this flag set, the automatic type shows under the plain type's text.
    if (id == media_type::kAutomatic && GetSettingValue(keys::kAutomaticAsPlain) == 1)
        id = media_type::kPlain;
    if (ShowsResourceText(id))
        return UIHelpers::LoadResourceString(id, name) > 0;
    // A user's own name shows as itself; an unknown name shows nothing.
    const size_t index = size_t(id - media_type::kFirstUser);
    // The user name at the id's slot must equal the stored name, or nothing shows. For example, id
    // kFirstUser + 1 with two user names shows only when users[1] is the stored string. The index
    // is read only after IsUserId passes, so the wrap for ids below kFirstUser does no harm.
    if (IsUserId(id) && index < users.size() && users[index] == stored) {
        name = KvWString(stored, KvWString::multiByte);
        return true;
    }
    return false;
}

// The combo text is not used: the name written is the one the id maps to through the current user
// names. first and second end up as the ids of the first-page and other-pages types, each either
// the pick or the value read back from its key.
void GMediaTypeItem::Store(const KvWString&, WORD id) {
    GUISession* session = Session();
    if (!session)
        return;
    GSettingsAccessor settings = session->MakeAccessor();
    const std::vector<KvCString> users = RefreshUserNames();
    const KvCString name = MediaTypeIdToName(id, users);
    // While the first page has no paper of its own, a first-page pick is copied to the other
    // pages.
    const bool follow = GetSettingValue(keys::kFirstPageOwnPaper) == 0;
    const auto readBack = [&](uint32_t key) {
        KvCString stored;
        settings.GetNarrowString(key, stored);
        return MediaTypeNameToId(stored, users);
    };
    WORD first = id, second = id;
    switch (Section()) {
    case 0:
        settings.SetNarrowString(keys::kMediaType, name);
        if (follow)
            settings.SetNarrowString(keys::kOtherPagesMediaType, name);
        else
            second = readBack(keys::kOtherPagesMediaType);
        break;
    case 1:
        settings.SetNarrowString(keys::kOtherPagesMediaType, name);
        first = readBack(keys::kMediaType);
        break;
    default:
        settings.SetNarrowString(keys::kBackCoverMediaType, name);
        first = readBack(keys::kMediaType);
        break;
    }

    // Picking gloss always sets the flag. Any other pick clears it only while the pages follow
    // each other and the first page is not gloss.
    if (id == media_type::kGloss)
        settings.SetValue(keys::kGloss, 1);
    else if (follow && first != media_type::kGloss)
        settings.SetValue(keys::kGloss, 0);

    // Treatments outside 7..10 are left alone. Inside that range, the value follows which of the
    // two types is transparency: both give 8, only the first gives 9, only the second gives 10,
    // neither gives 7. For example, a transparent first page over plain other pages gives 9.
    const SHORT treatment = GetSettingValue(keys::kColourTreatment);
    if (treatment < 7 || treatment > 10)
        return;
    const bool firstClear = first == media_type::kTransparency;
    const bool secondClear = second == media_type::kTransparency;
    const SHORT value = firstClear && secondClear ? 8 : firstClear ? 9 : secondClear ? 10 : 7;
    settings.SetValue(keys::kColourTreatment, value);
    // Treatment 7 takes the Tintara preset from the capabilities; the other values take the
    // transparency preset.
    MPersistentObject* preset = session->MakeCapabilityAccessor().FindTyped(
        value == 7 ? keys::kTintaraPreset : keys::kTintaraTransparencyPreset, kTintaraClass);
    MPersistentObject* target = settings.FindTyped(keys::kTintara, kTintaraClass);
    if (!preset || !target)
        return;
    // The preset is copied into a clone, so the stored attribute changes only when the result
    // differs. The change is recorded on the old attribute before it is replaced.
    auto copy = settings.CloneAttribute(keys::kTintara);
    auto* tintara = MClassCast<GTintaraAttribute>(copy.get());
    if (!tintara)
        return;
    tintara->CopySettings(static_cast<GTintaraAttribute*>(preset));
    if (tintara->IsSameContents(target))
        return;
    session->RecordChange(*target, nullptr);
    settings.ReplaceAttribute(keys::kTintara, *tintara);
}

int GMediaTypeItem::HasChanged() {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    // A tab switch alone counts as a change, because the combo then shows another section's type.
    if (session->MakeInterlockAccessor().HasChangeRecord(keys::kEditedSection))
        return 1;
    for (uint32_t key : {keys::kMediaType, keys::kOtherPagesMediaType, keys::kBackCoverMediaType,
                         keys::kFirstPageOwnPaper, keys::kUserMediaNames})
        if (settings.HasChangeRecord(key))
            return 1;
    // The paper size matters only while the form-to-tray database restricts the list, since the
    // size decides which types Fill offers.
    return IsRestricted() && settings.HasChangeRecord(keys::kPaperSize) ? 1 : 0;
}

bool GMediaTypeItem::IsRestricted() {
    auto* database = Session()
                         ? static_cast<GFormToTrayDatabase*>(Session()->MakeAccessor().FindTyped(
                               keys::kFormToTray, GFormToTrayDatabase::kClassId))
                         : nullptr;
    return database && database->HasNonDefaultAssociation();
}

bool GMediaTypeItem::IsAllowed(WORD id) {
    auto* database = Session()
                         ? static_cast<GFormToTrayDatabase*>(Session()->MakeAccessor().FindTyped(
                               keys::kFormToTray, GFormToTrayDatabase::kClassId))
                         : nullptr;
    if (!database)
        return false;
    // The size checked is the target paper while printing on other paper, and the document's size
    // otherwise. With no database, no type is allowed.
    const SHORT size = GetSettingValue(keys::kPrintOnOtherPaper) != 0
                           ? GetSettingValue(keys::kTargetPaper)
                           : GetSettingValue(keys::kPaperSize);
    return database->HasTrayPair(WORD(size), id);
}

// --- GMediaTypeComboWrapper -------------------------------------------------------------

GMediaTypeComboWrapper::GMediaTypeComboWrapper(std::unique_ptr<GMediaTypeItem> item,
                                               const GControlEntry* table)
    : GControlGroup(item.get(), table), item_(std::move(item)) {}

void GMediaTypeComboWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    Fill();
}

// The combo is rebuilt from scratch on each call. Each entry's item data is its type id, which
// OnCommand passes to Store.
void GMediaTypeComboWrapper::Fill() {
    combo_.Clear();
    const bool restricted = item_->IsRestricted();
    std::vector<WORD> ids{media_type::kAutomatic};
    if (item_->Session())
        for (WORD id : PrinterMediaTypes(*item_->Session()))
            ids.push_back(id);
    for (WORD id : ids) {
        KvWString text;
        // Types without a resource string are left out, the automatic one included.
        if (UIHelpers::LoadResourceString(id, text) == 0)
            continue;
        // The automatic choice is always there: some tray takes whatever comes.
        if (restricted && id != media_type::kAutomatic && !item_->IsAllowed(id))
            continue;
        combo_.AddStringWithData(text, LPARAM(id));
    }
    const std::vector<KvCString> users = item_->RefreshUserNames();
    // At most kUserCount user names are listed, so the ids stay inside the user range.
    for (size_t i = 0; i < users.size() && i < media_type::kUserCount; ++i) {
        const WORD id = WORD(media_type::kFirstUser + i);
        if (restricted && !item_->IsAllowed(id))
            continue;
        combo_.AddStringWithData(KvWString(users[i], KvWString::multiByte), LPARAM(id));
    }
}

void GMediaTypeComboWrapper::UpdateControls(int changed) {
    // Without the framework's changed flag, the combo is rebuilt only when one of the keys
    // HasChanged checks has a change record.
    if (!changed && !item_->HasChanged())
        return;
    Fill();
    KvWString name;
    // A stored type with no text leaves the rebuilt combo with no selection made here.
    if (!item_->CurrentDisplayName(name))
        return;
    const LRESULT count = combo_.Count();
    // Entries are matched by their text, and the first equal one is selected. A negative length
    // (an error) ends the search.
    for (LRESULT i = 0; i < count; ++i) {
        KvWString text;
        const LRESULT length = SendMessageW(ControlWindow(0), CB_GETLBTEXTLEN, WPARAM(i), 0);
        if (length < 0)
            break;
        // The extra character holds the terminator CB_GETLBTEXT writes; the resize drops it before
        // the comparison.
        std::u16string buffer(size_t(length) + 1, u'\0');
        SendMessageW(ControlWindow(0), CB_GETLBTEXT, WPARAM(i), LPARAM(buffer.data()));
        buffer.resize(size_t(length));
        if (buffer == std::u16string_view(name.data(), name.length())) {
            combo_.Select(int(i));
            return;
        }
    }
}

void GMediaTypeComboWrapper::OnCommand() {
    const LRESULT index = combo_.CurrentIndex();
    if (index == CB_ERR)
        return;
    const LRESULT length = SendMessageW(ControlWindow(0), CB_GETLBTEXTLEN, WPARAM(index), 0);
    // A negative error length is treated as empty text, which still leaves one character for the
    // terminator.
    std::u16string buffer(size_t(length > 0 ? length : 0) + 1, u'\0');
    SendMessageW(ControlWindow(0), CB_GETLBTEXT, WPARAM(index), LPARAM(buffer.data()));
    item_->Store(KvWString(buffer.c_str()), WORD(combo_.ItemData(int(index))));
}

LRESULT GMediaTypeComboWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only a selection change of this group's combo is acted on. Other notifications from it are
    // swallowed with 0, and messages for other controls go to the base group.
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0)) {
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        OnCommand();
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}
