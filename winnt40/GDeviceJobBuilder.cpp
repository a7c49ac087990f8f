/*
 * Implements the per-printer job command builder's simple answers and its lifetime. It owns the
 * job's settings state, a font database made at construction and a cached job peripheral that
 * wraps the model's printer. Teardown, by destruction or OnDetach, first runs the base class's
 * detach, then drops the watermark fonts, then releases the font database's fonts. The nested
 * factory reuses the process's factory when one exists and builds each device object as a builder
 * from a printer key.
 */
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GDeviceJobBuilderWatermark.h"

#include "fonts/ftdtabse.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPathGraphic.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/peripherals/GPrinter.h"
#include "model/peripherals/GPrinterJobPeripheral.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GPrinterKey.h"

#include <new>

GDeviceJobBuilder::GDeviceJobBuilder(HANDLE printer, const KvWString& printerName,
                                     const KvWString& driverName, const KvWString& portName)
    : GDriverObjectBase(printer, printerName, driverName, portName),
      database_(std::make_unique<GFontDatabase>(this)) {}

GDeviceJobBuilder::~GDeviceJobBuilder() {
    // The job's commands and fonts go before the parts they were made from.
    GJobCommandBuilder::OnDetach();
    ReleaseWatermarkFonts();
    if (database_)
        database_->ReleaseAll();
}

void GDeviceJobBuilder::SetJobSettings(GState* settings) { settings_.reset(settings); }

DWORD GDeviceJobBuilder::GetObjectId() const {
    GDriverServer* server = GDriverServer::Instance();
    DWORD cookie = 0;
    // The cookie stays 0 when there is no driver server or the table does not hold this builder.
    return server && server->DeviceCookieOf(cookie, this) ? cookie : 0;
}

void GDeviceJobBuilder::EmitPath(GPathGraphic* path, DWORD /*argument*/) {
    if (!path)
        return;
    // A path without a body takes the current graphic bundle before it is submitted.
    if (!path->GetBody())
        path->SetBody(GetGraphicBundle());
    Submit(path);
}

MPersistentObject* GDeviceJobBuilder::GetJobConfiguration() { return GetConfiguration(); }

MPersistentObject* GDeviceJobBuilder::GetSettingsTree() {
    return settings_ ? settings_->CloneTree() : nullptr;
}

GJobPeripheral* GDeviceJobBuilder::GetJobPeripheral() {
    if (peripheralOverride_)
        return peripheralOverride_;
    auto* printer = dynamic_cast<GPrinter*>(GetPrinterPeripheral());
    if (!printer) {
        // The wrapper is dropped so that a later printer never sees a stale one.
        printerPeripheral_.reset();
        return nullptr;
    }
    // Comparing addresses rebuilds the wrapper only when the model now holds a different GPrinter
    // object.
    if (!printerPeripheral_ || &printerPeripheral_->Printer() != printer)
        printerPeripheral_ = std::make_unique<GPrinterJobPeripheral>(*printer);
    return printerPeripheral_.get();
}

bool GDeviceJobBuilder::IsPassThroughDataSet() {
    GOSFactory* factory = GOSFactory::Instance();
    return factory && factory->GetPrinterDataDword(*this, KvWString(u"PassThrough"), 0) != 0;
}

void GDeviceJobBuilder::RenewFontDatabase() {
    ReleaseWatermarkFonts();
    if (database_)
        database_->ReleaseAll();
    // The assignment destroys the old database only after its fonts and the watermark fonts were
    // released.
    database_ = std::make_unique<GFontDatabase>(this);
}

void GDeviceJobBuilder::ReleaseFonts() {
    if (database_)
        database_->ReleaseAll();
}

void GDeviceJobBuilder::OnDetach() {
    GJobCommandBuilder::OnDetach();
    ReleaseWatermarkFonts();
    if (database_)
        database_->ReleaseAll();
    // GetFontDatabase answers null from here until RenewFontDatabase runs.
    database_.reset();
}

// --- The factory ----------------------------------------------------------------------------

GDeviceJobBuilder::OSFactory* GDeviceJobBuilder::OSFactory::Create() {
    if (GOSFactory* factory = Instance())
        return dynamic_cast<OSFactory*>(factory);
    auto* factory = new (std::nothrow) OSFactory;
    // A factory whose lock could not be made is discarded.
    if (factory && !factory->factoryLock_) {
        delete factory;
        return nullptr;
    }
    return factory;
}

GDriverObjectBase* GDeviceJobBuilder::OSFactory::CreateDeviceObject(const GPrinterKey& key) {
    return new (std::nothrow) GDeviceJobBuilder(key.GetPrinterHandle(), key.GetPrinterName(),
                                                key.GetDriverName(), key.GetPortName());
}
