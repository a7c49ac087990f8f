/*
 * Manages the session's watermark list, the selected watermark name and one shared working copy of
 * a watermark. Each item acquires the shared state in its constructor and releases it in its
 * destructor, so all items of a session see the same copy and mode. LoadCurrentWatermark clones
 * the selected stored watermark into the copy. The setters record each edit under the copy's own
 * path and move the mode from stored to edited. AddCurrentToList clones the copy back into the
 * list.
 */
#include "ui/pages/GWatermarkFeature.h"

#include "model/GAttributeComposite.h"
#include "model/GOsVersionInfo.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GFileVersionInfo.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GSessionShared.h"
#include "winnt40/GWatermarkDefaults.h"
#include "winnt40/services/osfactry.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The copy being edited lies outside the settings; its change records carry a path that no
// revert can follow into the settings (the id value is no composite), so undoing an action
// never writes the copy's fields over a stored watermark.
const GKeyPath kCopyPath{keys::kWatermarkStateLow};

// The shade when the printer names none (a grey level, not a key).
constexpr SHORT kShadeWithoutSetting = 224;
// The first size belongs to the nameless entry and size i+1 to name i, so there is one more size
// than there are names.
constexpr UINT kDefaultNames[] = {11074, 11076, 11075};
constexpr UINT kDefaultSizes[] = {11077, 11078, 11079, 11080};

struct IdValue {
    UINT id;
    SHORT value;
};
constexpr IdValue kStyles[] = {{11061, 0}, {11062, 1}, {11063, 2}, {11064, 3}};
// An unknown shade id gives the value 224, and an unknown value gives the id paired with 224 here,
// so failed lookups agree in both directions.
constexpr IdValue kShades[] = {{11089, 255}, {11090, 224}, {11091, 192}, {11092, 160}, {11093, 128},
                               {11094, 96},  {11095, 64},  {11096, 32},  {11097, 0}};
constexpr UINT kLightShade = 11090;
struct IdColour {
    UINT id;
    GWatermarkFeature::Rgb rgb;
    COLORREF swatch;
};
// An id not listed here gives white from ColourValue and the kOtherSwatch swatch from
// SwatchColour; an unlisted colour gives kGrey from ColourIdOf.
constexpr IdColour kColours[] = {
    {11083, {255, 0, 0}, 0x0000FF}, {11084, {255, 255, 0}, 0x00FFFF},
    {11085, {0, 255, 0}, 0x00FF00}, {11086, {0, 255, 255}, 0xFFFF00},
    {11087, {0, 0, 255}, 0xFF0000}, {11088, {255, 0, 255}, 0xFF00FF},
};
constexpr COLORREF kOtherSwatch = 0x7F7F7F;

// The children are gathered into a vector; a null composite or a null iterator gives an empty
// vector, so an absent list looks empty.
std::vector<MPersistentObject*> Children(MPersistentObject* composite) {
    std::vector<MPersistentObject*> children;
    std::unique_ptr<MChildIterator> each(composite ? composite->NewChildIterator() : nullptr);
    while (each && each->Advance())
        if (MPersistentObject* child = each->Current())
            children.push_back(child);
    return children;
}

KvCString NameOf(MPersistentObject* watermark) {
    auto* name = MClassCast<GStringAttribute>(
        watermark ? watermark->FindByKey(keys::kWatermarkEntryName) : nullptr);
    return name ? name->GetValue() : KvCString();
}

// Compares length and bytes exactly, with no case folding, so Draft and draft are different names.
bool Same(const KvCString& a, const KvCString& b) {
    return a.length() == b.length() &&
           std::char_traits<char>::compare(a.data(), b.data(), a.length()) == 0;
}

} // namespace

GWatermarkFeature::GWatermarkFeature(GUISession* session)
    : GFeatureItem(session, keys::kWatermarkName) {
    // Without a session, state_ stays null; SelectionMode then reports kNone and Current returns
    // null.
    if (session)
        state_ = SessionShared::Acquire<GWatermarkState>(*session, keys::kWatermarkStateLow,
                                                         keys::kWatermarkStateHigh, sharedId_);
}

GWatermarkFeature::~GWatermarkFeature() {
    if (Session())
        SessionShared::Release(*Session(), keys::kWatermarkStateLow, keys::kWatermarkStateHigh,
                               sharedId_, state_);
}

SHORT GWatermarkFeature::State() {
    SHORT lock = 0;
    // Without a session or without the interlock value, the lock reads 0.
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kWatermarkLock, lock);
    return lock;
}

// --- The list ------------------------------------------------------------------------------

MPersistentObject* GWatermarkFeature::List() {
    GUISession* session = Session();
    if (!session || !session->Settings())
        return nullptr;
    if (MPersistentObject* list = session->WatermarkList())
        return list;
    // Settings of an older version may hold no list: the watermarks the user makes need one.
    MPersistentObject* settings = session->Settings();
    MPersistentObject* section = settings->FindByKey(keys::kWatermarkSection);
    // A section key that exists but is not a composite cannot take the list, so a composite
    // section is added and the key is looked up again.
    if (!section || !section->AsComposite()) {
        settings->AddChild(std::make_unique<GAttributeComposite>(keys::kWatermarkSection));
        section = settings->FindByKey(keys::kWatermarkSection);
    }
    if (section)
        section->AddChild(std::make_unique<GAttributeComposite>(keys::kWatermarks));
    // The result is read back from the session, so it is null when the new list still cannot be
    // reached there.
    return session->WatermarkList();
}

KvCString GWatermarkFeature::Text(UINT id) {
    KvWString text;
    UIHelpers::LoadResourceString(id, text);
    return text.toMultiByteText();
}

void GWatermarkFeature::MakeDefaultWatermarks() {
    MPersistentObject* list = List();
    // Defaults go only into an empty list; a list with any watermark is left as it is.
    if (!list || !Children(list).empty())
        return;
    GFileVersionInfo version(UIHelpers::GetUIResourceHandle());
    GOsVersionInfo os;
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetOsVersion(os);
    // The font depends on the code page of the UI resources and on the family of the running
    // system; without an OS factory, a default GOsVersionInfo supplies the family.
    const GDefaultWatermarkFont font =
        WatermarkDefaults::FontFor(version.CodePage(), os.GetFamily());
    SHORT shade = kShadeWithoutSetting;
    // The shade comes from the settings, then from the capabilities, and finally from
    // kShadeWithoutSetting.
    if (!Session()->MakeAccessor().GetValue(keys::kWatermarkShade, shade))
        if (!Session()->MakeCapabilityAccessor().GetValue(keys::kWatermarkShade, shade))
            shade = kShadeWithoutSetting;
    // Point sizes are resource strings read with atoi, so text that does not start with digits
    // gives 0.
    auto points = [](UINT id) { return SHORT(std::atoi(Text(id).data())); };
    // The nameless entry comes first and carries the none text; each named default uses its
    // resource text as both its name and its text.
    list->AddChild(WatermarkDefaults::MakeEntry(KvCString(), Text(kNoneText), font, 0,
                                                points(kDefaultSizes[0]), shade));
    for (size_t i = 0; i < std::size(kDefaultNames); ++i) {
        const KvCString name = Text(kDefaultNames[i]);
        list->AddChild(
            WatermarkDefaults::MakeEntry(name, name, font, 1, points(kDefaultSizes[i + 1]), shade));
    }
}

MPersistentObject* GWatermarkFeature::FindByName(const KvCString& name) {
    for (MPersistentObject* watermark : Children(List()))
        if (Same(NameOf(watermark), name))
            return watermark;
    return nullptr;
}

void GWatermarkFeature::LoadCurrentWatermark() {
    if (!state_)
        return;
    // Clearing first leaves the copy null when no watermark is found, not even the nameless one.
    state_->current.reset();
    MakeDefaultWatermarks();
    MPersistentObject* found = FindByName(SelectedName());
    if (!found) {
        // A selection that names no stored watermark is reset to none, which also sets the
        // placement to no watermark, and the nameless entry is loaded instead.
        SelectByName(KvCString());
        found = FindByName(KvCString());
    }
    if (found)
        state_->current.reset(found->CloneTree());
    // The name is read again after any reset, so a missing selection ends in kNone and a found one
    // in kStored.
    state_->mode = SelectedName().length() != 0 ? kStored : kNone;
}

void GWatermarkFeature::SelectByName(const KvCString& name) {
    GSettingsAccessor settings = Session()->MakeAccessor();
    if (name.length() == 0 || Same(name, Text(kNoneText))) {
        // The entry that stands for no watermark is stored as no name at all.
        settings.SetValue(keys::kWatermarkPlacement, kNoWatermark);
        settings.SetNarrowString(keys::kWatermarkName, KvCString());
        return;
    }
    settings.SetNarrowString(keys::kWatermarkName, name);
    SHORT placement = 0;
    // Only a placement of no watermark is changed to all pages, so first page only survives
    // picking another watermark; when no placement is stored, nothing is written.
    if (settings.GetValue(keys::kWatermarkPlacement, placement) && placement == kNoWatermark)
        settings.SetValue(keys::kWatermarkPlacement, kAllPages);
}

KvCString GWatermarkFeature::SelectedName() {
    KvCString name;
    if (Session())
        Session()->MakeAccessor().GetNarrowString(keys::kWatermarkName, name);
    return name;
}

void GWatermarkFeature::MakeUniqueName(KvCString& out) {
    const KvCString text = CurrentText();
    // Empty text gives an empty name without searching the list.
    if (text.length() == 0) {
        out = KvCString();
        return;
    }
    const std::string base(text.data(), text.length());
    const KvCString separator = Text(kNumberSeparator);
    const std::string numbered = base + std::string(separator.data(), separator.length());
    if (SelectionMode() == kEdited) {
        // An edited watermark keeps its name while the name still says what it shows.
        const KvCString stored = SelectedName();
        const std::string name(stored.data(), stored.length());
        bool fits = name == base;
        // A stored name fits when it equals the text, or when it is numbered followed by digits
        // only; the length test demands at least one digit. With text Draft and separator string
        // S, DraftS3 fits and DraftS does not.
        if (!fits && name.size() > numbered.size() &&
            name.compare(0, numbered.size(), numbered) == 0)
            fits = name.find_first_not_of("0123456789", numbered.size()) == std::string::npos;
        if (fits) {
            out = stored;
            return;
        }
    }
    std::string name = base;
    // The bare text is tried first, then the text with 2, 3 and so on after the separator, until
    // no stored watermark has the name; with Draft and DraftS2 stored, the result is DraftS3.
    for (int n = 2; FindByName(KvCString(name.c_str())); ++n)
        name = numbered + std::to_string(n);
    out = KvCString(name.c_str());
}

int GWatermarkFeature::ListIsFull() {
    const size_t count = Children(List()).size();
    const WORD mode = SelectionMode();
    // A new copy that is not yet stored counts as one more watermark.
    const size_t pending = (mode == kNew || mode == kEditedNew) ? 1 : 0;
    GSettingsAccessor interlock = Session()->MakeInterlockAccessor();
    // With the default limit of 31, 30 stored watermarks plus a pending new one leave no room,
    // since 31 is not above 31; without shared state the list is reported full.
    if (state_ && state_->limit > count + pending) {
        // When there is room, 2 is written to the create lock; a full list first stores the reason
        // string id and then writes 1.
        interlock.SetValue(keys::kWatermarkCreateLock, 2);
        return 0;
    }
    interlock.SetValue(keys::kWatermarkCreateReason, SHORT(kListFull));
    interlock.SetValue(keys::kWatermarkCreateLock, 1);
    return 1;
}

void GWatermarkFeature::AddCurrentToList() {
    const WORD mode = SelectionMode();
    // Only a new or edited copy is stored; kNone and kStored leave the list untouched.
    if (mode != kNew && mode != kEditedNew && mode != kEdited)
        return;
    const KvCString name = CurrentWatermarkName();
    MPersistentObject* list = List();
    if (name.length() == 0 || !list || !state_->current)
        return;
    // An edited stored watermark is replaced: its old entry is deleted first, and DeleteSelected
    // leaves none selected until the name is selected again below.
    if (mode == kEdited)
        DeleteSelected();
    // The list is recorded before the clone goes in, so the addition belongs to the open action,
    // and the copy stays separate from the stored clone.
    Session()->RecordChange(*list, nullptr);
    list->AddChild(state_->current->CloneTree());
    SelectByName(name);
    state_->mode = kStored;
}

void GWatermarkFeature::DeleteSelected() {
    const WORD mode = SelectionMode();
    const KvCString selected = SelectedName();
    MPersistentObject* list = List();
    // Only a stored or edited selection has an entry to remove; in every mode the selection ends
    // as none.
    if ((mode == kStored || mode == kEdited) && selected.length() != 0 && list) {
        if (MPersistentObject* stored = FindByName(selected)) {
            Session()->RecordChange(*list, nullptr);
            delete list->RemoveChild(stored);
        }
    }
    SelectByName(KvCString());
}

WORD GWatermarkFeature::SelectionMode() { return state_ ? state_->mode : WORD(kNone); }

void GWatermarkFeature::SetMode(WORD mode) {
    // Values above kEdited are ignored, as is any call made without shared state.
    if (state_ && mode <= kEdited)
        state_->mode = mode;
}

// --- The copy ----------------------------------------------------------------------------------

MPersistentObject* GWatermarkFeature::Current() {
    if (!state_)
        return nullptr;
    // The copy is loaded on first use, so any getter or setter may create the defaults and reset
    // the selection.
    if (!state_->current)
        LoadCurrentWatermark();
    return state_->current.get();
}

void GWatermarkFeature::Touched() {
    // Only a stored watermark becomes edited; a new or already edited one keeps its mode.
    if (state_ && state_->mode == kStored)
        state_->mode = kEdited;
}

void GWatermarkFeature::SetCurrentString(uint32_t key, const KvCString& text) {
    MPersistentObject* current = Current();
    if (!current)
        return;
    auto* found = MClassCast<GStringAttribute>(current->FindByKey(key));
    // Writing the text the field already holds records nothing and does not mark the watermark
    // edited.
    if (found && Same(found->GetValue(), text))
        return;
    const GStringAttribute replacement(text, key);
    // An absent field is recorded through a temporary attribute that holds the new text, under the
    // copy's path so that CopyChanged can match it.
    Session()->RecordChange(found ? static_cast<const MPersistentObject&>(*found) : replacement,
                            &kCopyPath);
    if (found)
        current->ReplaceChildByKey(key, &replacement);
    else
        current->AddChild(std::make_unique<GStringAttribute>(text, key));
    Touched();
}

void GWatermarkFeature::SetCurrentValue(uint32_t key, SHORT value) {
    MPersistentObject* current = Current();
    if (!current)
        return;
    GValueAttribute* found = FindValue(current, key);
    if (found && found->GetValue() == value)
        return;
    const GValueAttribute replacement(value, key);
    Session()->RecordChange(found ? static_cast<const MPersistentObject&>(*found) : replacement,
                            &kCopyPath);
    // A watermark of an older list may lack the field: the user's choice must not vanish.
    if (found)
        found->SetValue(value);
    else
        current->AddChild(std::make_unique<GValueAttribute>(value, key));
    Touched();
}

SHORT GWatermarkFeature::CurrentNumber(uint32_t key, SHORT absent) {
    return ValueOr(Current(), key, absent);
}

KvCString GWatermarkFeature::CurrentString(uint32_t key) {
    const GStringAttribute* found = FindSetting<GStringAttribute>(Current(), key);
    return found ? found->GetValue() : KvCString();
}

void GWatermarkFeature::SetName(const KvCString& text) {
    SetCurrentString(keys::kWatermarkEntryName, text);
}
void GWatermarkFeature::SetText(const KvCString& text) {
    SetCurrentString(keys::kWatermarkText, text);
}
void GWatermarkFeature::SetFontName(const KvCString& text) {
    SetCurrentString(keys::kWatermarkFace, text);
}
void GWatermarkFeature::SetCharSet(SHORT value) { SetCurrentValue(keys::kWatermarkCharSet, value); }
void GWatermarkFeature::SetStyleById(UINT id) {
    SetCurrentValue(keys::kWatermarkStyle, StyleValue(id));
}
void GWatermarkFeature::SetSize(SHORT value) { SetCurrentValue(keys::kWatermarkPointSize, value); }
void GWatermarkFeature::SetAngleMode(SHORT value) {
    SetCurrentValue(keys::kWatermarkAngleMode, value);
}
void GWatermarkFeature::SetAngle(SHORT value) { SetCurrentValue(keys::kWatermarkAngle, value); }
void GWatermarkFeature::SetShadeById(UINT id) {
    SetCurrentValue(keys::kWatermarkLevel, ShadeValue(id));
}

void GWatermarkFeature::SetColourById(UINT id) {
    // Each channel is written and recorded separately; an unknown id writes white.
    const Rgb colour = ColourValue(id);
    SetCurrentValue(keys::kWatermarkRed, colour.red);
    SetCurrentValue(keys::kWatermarkGreen, colour.green);
    SetCurrentValue(keys::kWatermarkBlue, colour.blue);
}

UINT GWatermarkFeature::StyleId() { return StyleIdOf(CurrentNumber(keys::kWatermarkStyle, 0)); }
UINT GWatermarkFeature::ShadeId() {
    // A missing level reads as 224, the value whose id is kLightShade.
    return ShadeIdOf(CurrentNumber(keys::kWatermarkLevel, kShadeWithoutSetting));
}
UINT GWatermarkFeature::ColourId() {
    // Missing channels read as 0, and black is not in the table, so such a copy shows kGrey.
    return ColourIdOf({CurrentNumber(keys::kWatermarkRed, 0),
                       CurrentNumber(keys::kWatermarkGreen, 0),
                       CurrentNumber(keys::kWatermarkBlue, 0)});
}
SHORT GWatermarkFeature::Size() { return CurrentNumber(keys::kWatermarkPointSize, 0); }
SHORT GWatermarkFeature::AngleMode() {
    return CurrentNumber(keys::kWatermarkAngleMode, kHorizontal);
}
SHORT GWatermarkFeature::Angle() { return CurrentNumber(keys::kWatermarkAngle, 0); }
SHORT GWatermarkFeature::CharSet() { return CurrentNumber(keys::kWatermarkCharSet, 1); }
KvCString GWatermarkFeature::FontName() { return CurrentString(keys::kWatermarkFace); }
KvCString GWatermarkFeature::CurrentWatermarkName() {
    return CurrentString(keys::kWatermarkEntryName);
}
KvCString GWatermarkFeature::CurrentText() { return CurrentString(keys::kWatermarkText); }

// --- Change tests --------------------------------------------------------------------------

int GWatermarkFeature::CopyChanged(uint32_t key) {
    // Copy changes are matched through kCopyPath; the selection and list tests below pass no path,
    // so they match changes to the settings.
    return Session() ? Session()->MatchChangeRecord(key, &kCopyPath) : 0;
}

int GWatermarkFeature::SelectionChanged() {
    return Session() ? Session()->MatchChangeRecord(keys::kWatermarkName, nullptr) : 0;
}

int GWatermarkFeature::ListChanged() {
    return Session() ? Session()->MatchChangeRecord(keys::kWatermarks, nullptr) : 0;
}

int GWatermarkFeature::NameChanged() { return CopyChanged(keys::kWatermarkEntryName); }

int GWatermarkFeature::AnyAttributeChanged() {
    if (SelectionChanged())
        return 1;
    // The watermark name is not in this list; NameChanged tests it separately.
    for (uint32_t key :
         {keys::kWatermarkFace, keys::kWatermarkStyle, keys::kWatermarkStyleExtra,
          keys::kWatermarkPointSize, keys::kWatermarkAngleMode, keys::kWatermarkAngle,
          keys::kWatermarkRed, keys::kWatermarkGreen, keys::kWatermarkBlue, keys::kWatermarkLevel})
        if (CopyChanged(key))
            return 1;
    return 0;
}

// --- Value tables ------------------------------------------------------------------------------

SHORT GWatermarkFeature::StyleValue(UINT id) {
    // An unknown id gives 0, the value of the first style.
    for (const IdValue& style : kStyles)
        if (style.id == id)
            return style.value;
    return 0;
}

UINT GWatermarkFeature::StyleIdOf(SHORT value) {
    for (const IdValue& style : kStyles)
        if (style.value == value)
            return style.id;
    return kStyles[0].id;
}

SHORT GWatermarkFeature::ShadeValue(UINT id) {
    for (const IdValue& shade : kShades)
        if (shade.id == id)
            return shade.value;
    return kShadeWithoutSetting;
}

UINT GWatermarkFeature::ShadeIdOf(SHORT value) {
    for (const IdValue& shade : kShades)
        if (shade.value == value)
            return shade.id;
    return kLightShade;
}

GWatermarkFeature::Rgb GWatermarkFeature::ColourValue(UINT id) {
    for (const IdColour& colour : kColours)
        if (colour.id == id)
            return colour.rgb;
    return {255, 255, 255};
}

UINT GWatermarkFeature::ColourIdOf(Rgb rgb) {
    for (const IdColour& colour : kColours)
        if (colour.rgb.red == rgb.red && colour.rgb.green == rgb.green &&
            colour.rgb.blue == rgb.blue)
            return colour.id;
    return kGrey;
}

COLORREF GWatermarkFeature::SwatchColour(UINT id) {
    for (const IdColour& colour : kColours)
        if (colour.id == id)
            return colour.swatch;
    return kOtherSwatch;
}
