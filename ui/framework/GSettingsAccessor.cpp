/*
 * A view over one composite of the settings tree that reads and writes attributes by key. Writes
 * are refused when readOnly_ is set. A change to an existing value or string is reported to the
 * session before a copy carrying the new value replaces the child. Descend moves the view down
 * into a child composite. The media lookups combine the media pool, the orientation and a
 * resolution from the installed feature services.
 */
#include "ui/framework/GSettingsAccessor.h"

#include "model/GAttributeComposite.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/StringConversions.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"

int GSettingsAccessor::Exists(uint32_t key) const {
    return composite_ && composite_->FindByKey(key) ? 1 : 0;
}

MPersistentObject* GSettingsAccessor::FindTyped(uint32_t key, KvClassId classId) const {
    if (!composite_)
        return nullptr;
    MPersistentObject* found = composite_->FindByKey(key);
    return found && found->classId() == classId ? found : nullptr;
}

MPersistentObject* GSettingsAccessor::FindComposite(uint32_t key) const {
    // Both attribute composites and enum attributes count as composites.
    if (MPersistentObject* found = FindTyped(key, GAttributeComposite::kClassId))
        return found;
    return FindTyped(key, GEnumAttribute::kClassId);
}

MPersistentObject* GSettingsAccessor::FindQuickSetDefaults() const {
    return composite_ ? composite_->FindByKey(keys::kQuickSetDefaults) : nullptr;
}

int GSettingsAccessor::Descend(uint32_t key) {
    MPersistentObject* found = FindComposite(key);
    if (!found)
        return 0;
    // The view moves in place; on failure it stays where it was.
    composite_ = found;
    return 1;
}

int GSettingsAccessor::GetValue(uint32_t key, SHORT& value) const {
    auto* found = static_cast<GValueAttribute*>(FindValue(key));
    // A missing key reads 0, so callers that ignore the answer see 0.
    value = found ? found->GetValue() : 0;
    return found ? 1 : 0;
}

namespace {

// One of the four fields of a range attribute as the unsigned word the pages read.
template <class Read>
int RangeField(const GSettingsAccessor& view, uint32_t key, WORD& value, Read read) {
    auto* found = static_cast<GRangeAttribute*>(view.FindRange(key));
    // The field is narrowed to WORD, so a value outside 0 .. 65535 wraps.
    value = found ? static_cast<WORD>(read(*found)) : 0;
    return found ? 1 : 0;
}

} // namespace

int GSettingsAccessor::RangeMaximum(uint32_t key, WORD& value) const {
    return RangeField(*this, key, value, [](const GRangeAttribute& r) { return r.GetMaximum(); });
}
int GSettingsAccessor::RangeMinimum(uint32_t key, WORD& value) const {
    return RangeField(*this, key, value, [](const GRangeAttribute& r) { return r.GetMinimum(); });
}
int GSettingsAccessor::RangeStep(uint32_t key, WORD& value) const {
    return RangeField(*this, key, value, [](const GRangeAttribute& r) { return r.GetStep(); });
}
int GSettingsAccessor::RangeValue(uint32_t key, WORD& value) const {
    return RangeField(*this, key, value, [](const GRangeAttribute& r) { return r.GetValue(); });
}

int GSettingsAccessor::GetString(uint32_t key, KvWString& text) const {
    KvCString narrow;
    const int found = GetNarrowString(key, narrow);
    // The text is emptied first, so a missing key leaves it empty.
    text = KvWString();
    if (found)
        WidenString(narrow, text);
    return found;
}

int GSettingsAccessor::GetNarrowString(uint32_t key, KvCString& text) const {
    auto* found = static_cast<GStringAttribute*>(FindString(key));
    text = found ? found->GetValue() : KvCString();
    return found ? 1 : 0;
}

int GSettingsAccessor::GetValueList(uint32_t key, GValueList& list) const {
    list.Clear();
    // The media pool key is answered from the pool's media, not from child attributes.
    if (key == keys::kMediaPool)
        return GetMediaList(list);
    MPersistentObject* found = FindComposite(key);
    if (!found)
        return 0;
    std::unique_ptr<MChildIterator> children(found->NewChildIterator());
    while (children && children->Advance()) {
        auto* value = MClassCast<GValueAttribute>(children->Current());
        // A child that is not exactly a GValueAttribute fails the read with 0; values appended
        // before it stay in the list.
        if (!value || value->classId() != GValueAttribute::kClassId)
            return 0;
        list.Append(value->GetValue());
    }
    return 1;
}

int GSettingsAccessor::SetValue(uint32_t key, SHORT value) {
    if (readOnly_ || !composite_)
        return 0;
    // In the interlock composite a missing key is first made holding the value. The found
    // attribute then already equals the value, so the write answers 1 with no change record.
    if (composite_->Key() == keys::kInterlocks && !Exists(key))
        CreateValue(key, value);
    auto* found = static_cast<GValueAttribute*>(FindValue(key));
    if (!found)
        return 0;
    // An equal value records no change and replaces nothing.
    if (found->GetValue() == value)
        return 1;
    // The change is recorded with the old attribute, before the replacement.
    if (session_)
        session_->RecordChange(*found, nullptr);
    GValueAttribute replacement(*found);
    replacement.SetValue(value);
    composite_->ReplaceChildByKey(key, &replacement);
    return 1;
}

int GSettingsAccessor::SetNarrowString(uint32_t key, const KvCString& text) {
    if (readOnly_)
        return 0;
    auto* found = static_cast<GStringAttribute*>(FindString(key));
    if (!found)
        return 0;
    const KvCString& old = found->GetValue();
    // Strings are compared by length and then by content; equal strings answer 1 with no change
    // record.
    if (old.length() == text.length() &&
        std::char_traits<char>::compare(old.data(), text.data(), text.length()) == 0)
        return 1;
    if (session_)
        session_->RecordChange(*found, nullptr);
    // The replacement is built from the text and key, not copied from the old attribute.
    GStringAttribute replacement(text, key);
    composite_->ReplaceChildByKey(key, &replacement);
    return 1;
}

int GSettingsAccessor::SetString(uint32_t key, const KvWString& text) {
    if (readOnly_)
        return 0;
    KvCString narrow;
    NarrowString(text, narrow);
    return SetNarrowString(key, narrow);
}

int GSettingsAccessor::CreateValue(uint32_t key, SHORT value) {
    if (readOnly_ || !composite_)
        return 0;
    // An existing key is left unchanged and still answers 1, so CreateValue never overwrites.
    if (!Exists(key))
        composite_->AddChild(std::make_unique<GValueAttribute>(value, key));
    return 1;
}

int GSettingsAccessor::SetValueList(uint32_t key, const GValueList& list) {
    if (readOnly_ || !composite_)
        return 0;
    auto values = std::make_unique<GAttributeComposite>(key);
    for (int32_t value : list.Values())
        values->AddChild(std::make_unique<GValueAttribute>(static_cast<SHORT>(value), 0));
    // A list written again replaces the one before: a second composite of the key would stay
    // behind the first, and every reader would go on finding the old values.
    if (FindComposite(key))
        composite_->ReplaceChildByKey(key, values.get());
    else
        composite_->AddChild(std::move(values));
    return 1;
}

std::unique_ptr<MPersistentObject> GSettingsAccessor::CloneAttribute(uint32_t key) const {
    MPersistentObject* found = composite_ ? composite_->FindByKey(key) : nullptr;
    // CloneTree copies the attribute with its children; an absent key gives null.
    return std::unique_ptr<MPersistentObject>(found ? found->CloneTree() : nullptr);
}

bool GSettingsAccessor::ReplaceAttribute(uint32_t key, const MPersistentObject& attribute) {
    return composite_ && composite_->ReplaceChildByKey(key, &attribute);
}

int GSettingsAccessor::HasChangeRecord(uint32_t key) const {
    return session_ ? session_->MatchChangeRecord(key, nullptr) : 0;
}

GMedia* GSettingsAccessor::FindMedia(WORD paperId, LONG angle, WORD resolution) const {
    return FindMediaXY(paperId, angle, resolution, resolution);
}

GMedia* GSettingsAccessor::FindMediaXY(WORD paperId, LONG angle, WORD xResolution,
                                       WORD yResolution) const {
    // A user size is asked of the session first. When the session has no media for it, the lookup
    // falls back to paper id 1 in the pool.
    if (paperId >= kFirstUserSize && paperId <= kLastUserSize) {
        if (session_) {
            auto* media =
                MClassCast<GMedia>(session_->CustomSizeMedia(paperId, xResolution, yResolution));
            if (media)
                return media;
        }
        paperId = 1;
    }
    auto* pool = static_cast<GMediaPool*>(FindTyped(keys::kMediaPool, GMediaPool::kClassId));
    return pool ? pool->FindMedia(paperId, angle, xResolution, yResolution) : nullptr;
}

LONG GSettingsAccessor::Rotation() const {
    SHORT angle = 0;
    GetValue(keys::kOrientation, angle);
    return angle;
}

void GSettingsAccessor::ReadResolution(WORD& x, WORD& y) const {
    x = y = kDefaultResolution;
    auto read = GUIFeatureServices::Installed().readResolution;
    // x and y are reset when the reader fails, so values it half wrote do not stay.
    if (!read || !session_ || !read(*session_, x, y))
        x = y = kDefaultResolution;
}

GMedia* GSettingsAccessor::FindMediaForPaper(WORD paperId) const {
    WORD x = 0, y = 0;
    ReadResolution(x, y);
    return FindMediaXY(paperId, Rotation(), x, y);
}

int GSettingsAccessor::GetMediaList(GValueList& list) const {
    list.Clear();
    auto* pool = static_cast<GMediaPool*>(FindTyped(keys::kMediaPool, GMediaPool::kClassId));
    if (!pool)
        return 0;
    const LONG angle = Rotation();
    WORD x = 0, y = 0;
    ReadResolution(x, y);
    // The bounds start wide open. With kPrintOnOtherPaper at 0, they narrow to the sizes of the
    // smallest and largest custom media the pool holds.
    GShortPair minimum{0, 0}, maximum{32767, 32767};
    SHORT otherSize = 0;
    GetValue(keys::kPrintOnOtherPaper, otherSize);
    if (otherSize == 0) {
        if (GMedia* smallest = pool->FindMedia(kSmallestCustomMedia, angle, x, y))
            minimum = smallest->GetPaperSize();
        if (GMedia* largest = pool->FindMedia(kLargestCustomMedia, angle, x, y))
            maximum = largest->GetPaperSize();
    }
    std::unique_ptr<GMediaIterator> media(pool->CreateMediaIterator(angle, x, y, minimum, maximum));
    int whole = 1;
    while (media->Advance()) {
        GMedia* entry = media->CurrentMedia();
        // A null entry marks the result 0, but the walk goes on, so the list still gets the rest.
        if (!entry) {
            whole = 0;
            continue;
        }
        list.Append(entry->GetMediaId());
    }
    return whole;
}
