// The printer peripheral as the job command builder sees it: every command goes through the
// printer's pass, the chain's job-mode and scale questions go to the printer, and the
// installed output driver (its child 101) tells the builder which language the job takes.
#pragma once

#include "graphics/GJobPeripheral.h"

class GPrinter;

class GPrinterJobPeripheral : public GJobPeripheral {
public:
    // The printer stays the caller's; it must outlive this object.
    explicit GPrinterJobPeripheral(GPrinter& printer) : printer_(printer) {}

    GCountedPtr Process(GCommand* command) override;
    void Reset() override;
    BOOL QueryJobMode() override;
    GScale GetScale(GState* documentState, GState* pageState, uint32_t pageIndex) override;
    bool OutputDriverIsClassId(KvClassId id) override;
    KvClassId OutputDriverClassId() override;
    MPersistentObject* GetConfiguration() override;
    GPrinter& Printer() const { return printer_; }

private:
    GPrinter& printer_;
};
