/*
 * Lock writes open a fresh interlock accessor of the session on each call, and
 * RegisterInterlockRules adds one listener per installed rule factory.
 */
#include "ui/framework/GInterlockRule.h"

#include "platform/ui/User.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"

int GInterlockRule::RaiseLock(uint32_t key, SHORT level) {
    GSettingsAccessor view = session_->MakeInterlockAccessor();
    if (!view.Exists(key))
        return view.CreateValue(key, level);
    SHORT current = 0;
    // A lock is only raised: current 2 with level 1 answers 1 and writes nothing, while current 0
    // with level 2 writes 2. A failed read also falls through to the write.
    if (view.GetValue(key, current) && current >= level)
        return 1;
    return view.SetValue(key, level);
}

int GInterlockRule::ClearLock(uint32_t key) {
    GSettingsAccessor view = session_->MakeInterlockAccessor();
    if (!view.Exists(key))
        return view.CreateValue(key, 0);
    return view.SetValue(key, 0);
}

int GInterlockRule::ShowMessage(HWND window, const WCHAR* text, const WCHAR* caption, UINT flags) {
    return MessageBoxW(window, text, caption, flags);
}

void RegisterInterlockRules(GUISession& session) {
    // The feature layers fill the table in the rules' running order.
    for (auto make : GUIFeatureServices::Installed().rules)
        if (make)
            session.AddListener(make(session));
}
