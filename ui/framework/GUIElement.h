// The page elements that hold the session: the root of everything on a page that touches the
// settings, the feature item bound to one attribute key, and the range feature item that also
// reads the bounds of a range attribute of the capabilities.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GUISession;

class GUIElement {
public:
    explicit GUIElement(GUISession* session) : session_(session) {}
    virtual ~GUIElement() = default;
    // 0 show and enable, 1 show disabled, 2 hide.
    virtual SHORT State() { return 0; }
    virtual DWORD AccessMode();

    // The value attribute of the settings; 0 when absent.
    SHORT GetSettingValue(uint32_t key) const;
    GUISession* Session() const { return session_; }

private:
    GUISession* session_;
};

class GFeatureItem : public GUIElement {
public:
    GFeatureItem(GUISession* session, uint32_t key) : GUIElement(session), key_(key) {}
    virtual int SetValue(SHORT value);
    // 1 when the key changed in the open action.
    virtual int WasChanged();
    // 0 when absent.
    virtual SHORT CurrentValue();
    uint32_t Key() const { return key_; }

private:
    uint32_t key_;
};

class GRangeFeatureItem : public GFeatureItem {
public:
    GRangeFeatureItem(GUISession* session, uint32_t key, uint32_t rangeKey)
        : GFeatureItem(session, key), rangeKey_(rangeKey) {}
    // The range of the capabilities: 32767 when absent.
    virtual WORD RangeMaximum();
    // 0 when absent, as are the step and the default.
    virtual WORD RangeMinimum();
    virtual WORD RangeStep();
    virtual WORD RangeDefault();
    uint32_t RangeKey() const { return rangeKey_; }

private:
    uint32_t rangeKey_;
};
