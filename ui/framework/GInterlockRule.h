// The base of the interlock rules: listeners of the session that, after every change, are
// told the keys that changed and lock features (with the reason) or adjust other settings.
// Locks are value attributes of the session's interlock composite: for a feature N the lock
// state (0 free, 1 shown disabled, 2 hidden) under kLockBase + N - 1 and the reason (a
// string id) under kLockBase + N.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

class GUISession;

class GInterlockRule {
public:
    static constexpr uint32_t kLockBase = 0x40000000;
    static constexpr uint32_t StateKey(uint32_t feature) { return kLockBase + feature - 1; }
    static constexpr uint32_t ReasonKey(uint32_t feature) { return kLockBase + feature; }

    explicit GInterlockRule(GUISession* session) : session_(session) {}
    virtual ~GInterlockRule() = default;
    GInterlockRule(const GInterlockRule&) = delete;
    GInterlockRule& operator=(const GInterlockRule&) = delete;

    // At the start of the first pass of a settling.
    virtual void Reset() {}
    // The keys written in the last pass; with initial 1 the rule looks at everything.
    virtual void Apply(const std::vector<uint32_t>& changedKeys, int initial) = 0;
    virtual int Affects(uint32_t) { return 0; }
    // Raises the lock of the key to the level (never lowers it); an absent key is made with
    // the level. The interlock view's answer.
    virtual int RaiseLock(uint32_t key, SHORT level);
    // Sets the lock of the key to 0, making it when absent.
    virtual int ClearLock(uint32_t key);

    static int ShowMessage(HWND window, const WCHAR* text, const WCHAR* caption, UINT flags);

    GUISession* Session() const { return session_; }

private:
    GUISession* session_;
};

// Adds the interlock rules to the session, in the order they run.
void RegisterInterlockRules(GUISession& session);
