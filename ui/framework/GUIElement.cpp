/*
 * Routes the page elements' reads and writes through accessors the session makes for each call.
 * Without a session, writes and change checks answer 0 and reads give their fallback values.
 */
#include "ui/framework/GUIElement.h"

#include "ui/framework/GUISession.h"

DWORD GUIElement::AccessMode() { return session_ ? session_->AccessMode() : 0; }

SHORT GUIElement::GetSettingValue(uint32_t key) const {
    SHORT value = 0;
    if (session_)
        session_->MakeAccessor().GetValue(key, value);
    return value;
}

int GFeatureItem::SetValue(SHORT value) {
    return Session() ? Session()->MakeAccessor().SetValue(key_, value) : 0;
}

int GFeatureItem::WasChanged() {
    return Session() ? Session()->MakeAccessor().HasChangeRecord(key_) : 0;
}

SHORT GFeatureItem::CurrentValue() { return GetSettingValue(key_); }

WORD GRangeFeatureItem::RangeMaximum() {
    WORD value = 0;
    // Either a missing session or a failed read of the read-only capabilities falls back to
    // kNoRangeMaximum.
    if (!Session() || !Session()->MakeCapabilityAccessor().RangeMaximum(rangeKey_, value))
        return GSettingsAccessor::kNoRangeMaximum;
    return value;
}

WORD GRangeFeatureItem::RangeMinimum() {
    WORD value = 0;
    // A failed read clears value, so a missing attribute answers 0, just as a missing session
    // does.
    if (Session())
        Session()->MakeCapabilityAccessor().RangeMinimum(rangeKey_, value);
    return value;
}

WORD GRangeFeatureItem::RangeStep() {
    WORD value = 0;
    if (Session())
        Session()->MakeCapabilityAccessor().RangeStep(rangeKey_, value);
    return value;
}

WORD GRangeFeatureItem::RangeDefault() {
    WORD value = 0;
    if (Session())
        Session()->MakeCapabilityAccessor().RangeValue(rangeKey_, value);
    return value;
}
