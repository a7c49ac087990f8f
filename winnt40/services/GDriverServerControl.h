// What the critical-error report and the new-handler ask of the driver server, which lies in
// a later layer: to give memory back when memory runs out, and to mark itself failed. The
// driver server implements it and makes itself the instance while it lives.
#pragma once

#include "platform/kernel/WinTypes.h"

class GDriverServerControl {
public:
    // The driver server, or null while there is none.
    static GDriverServerControl* Instance();

    GDriverServerControl(const GDriverServerControl&) = delete;
    GDriverServerControl& operator=(const GDriverServerControl&) = delete;
    // Stops being the instance.
    virtual ~GDriverServerControl();

    // Frees what it can: 1 when something was freed.
    virtual BOOL Purge() = 0;
    // From now on, objects given back are deleted instead of kept; the kept ones go.
    virtual void MarkFailed() = 0;

protected:
    GDriverServerControl() = default;
    static void SetInstance(GDriverServerControl* server);
};
