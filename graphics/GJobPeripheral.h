// What the job command builder asks of the printer peripheral it sends its commands into. The
// peripheral is a pipeline element of a later layer; it implements this interface (through an
// adapter of its own layer), so the builder never includes upward.
#pragma once

#include "graphics/GTransformAttribute.h"
#include "kv/KvCollectable.h"
#include "persist/GCountedPtr.h"
#include "platform/kernel/WinTypes.h"

class GCommand;
class GState;
class MPersistentObject;

class GJobPeripheral {
public:
    virtual ~GJobPeripheral() = default;

    // Passes one command through the peripheral and answers what comes back. The command
    // passes under counted references: a new command with no holder goes when the answer does.
    virtual GCountedPtr Process(GCommand* command) = 0;
    // Makes the peripheral ready for another job.
    virtual void Reset() = 0;
    // Whether the chain lets the job scale its pages.
    virtual BOOL QueryJobMode() = 0;
    // The scale the chain gives the page.
    virtual GScale GetScale(GState* documentState, GState* pageState, uint32_t pageIndex) = 0;
    // Whether the installed output driver answers to the class id; false without a driver.
    virtual bool OutputDriverIsClassId(KvClassId id) = 0;
    // The installed output driver's class id; 0 without one.
    virtual KvClassId OutputDriverClassId() = 0;
    // The peripheral's configuration (copies range 199, gray composite 970), or null.
    virtual MPersistentObject* GetConfiguration() = 0;
};
