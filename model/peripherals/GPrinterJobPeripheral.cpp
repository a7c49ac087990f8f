/*
 * Gives a job a narrow view of the printer it holds: each call is passed straight to the printer,
 * and the two driver queries answer for the output driver the printer found under key 101.
 */
#include "model/peripherals/GPrinterJobPeripheral.h"

#include "model/GConfiguration.h"
#include "model/peripherals/GPrinter.h"

GCountedPtr GPrinterJobPeripheral::Process(GCommand* command) { return printer_.Process(command); }

void GPrinterJobPeripheral::Reset() { printer_.Reset(); }

BOOL GPrinterJobPeripheral::QueryJobMode() { return printer_.QueryJobMode(); }

GScale GPrinterJobPeripheral::GetScale(GState* documentState, GState* pageState,
                                       uint32_t pageIndex) {
    // The printer's scale walk writes a mode here; it is dropped, and callers get only the scale.
    LONG mode = 0;
    return printer_.GetScale(documentState, pageState, pageIndex, &mode);
}

bool GPrinterJobPeripheral::OutputDriverIsClassId(KvClassId id) {
    GFilter* driver = printer_.GetOutputDriver();
    return driver && driver->IsClassId(id);
}

KvClassId GPrinterJobPeripheral::OutputDriverClassId() {
    GFilter* driver = printer_.GetOutputDriver();
    // Class id 0 is the answer when the printer holds no output driver.
    return driver ? driver->classId() : 0;
}

MPersistentObject* GPrinterJobPeripheral::GetConfiguration() { return printer_.GetConfiguration(); }
