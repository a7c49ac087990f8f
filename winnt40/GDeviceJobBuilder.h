// The concrete job command builder: the rendering side's per-printer object. It is entered in
// the driver server's device table (the factory that makes it is the device-object factory
// below), so that stored document starts and spooled pages find it by its object id, the
// cookie the table knows it by. It answers the builder's questions from what the per-printer
// object restored (the printer configuration, the flag word, the paper sizes and the printer
// peripheral of the model), from the job's settings its caller hands it, and owns the job's
// font database.
#pragma once

#include "graphics/GJobCommandBuilder.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/services/GDriverObjectBase.h"

#include <map>
#include <memory>

class GFontDatabase;
class GPrinterJobPeripheral;
class GWatermarkFont;

class GDeviceJobBuilder : public GJobCommandBuilder, public virtual GDriverObjectBase {
public:
    GDeviceJobBuilder(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
                      const KvWString& portName);
    ~GDeviceJobBuilder() override;

    // The job's settings state (sections 362 to 365); the builder takes it. Null: none.
    void SetJobSettings(GState* settings);
    // The element the commands go into in place of the model's printer peripheral (the caller
    // keeps it; it must outlive the job); null goes back to the printer peripheral.
    void SetJobPeripheral(GJobPeripheral* peripheral) { peripheralOverride_ = peripheral; }

    // The cookie of the device table the builder is entered under; 0 while it is in none.
    DWORD GetObjectId() const override;
    // A nested path gets its closing flag when the caller's argument asks for it.
    bool ClosePathFigure(DWORD argument) override { return argument != 0; }
    // The outermost path goes down as a graphic with the current graphic bundle.
    void EmitPath(GPathGraphic* path, DWORD argument) override;
    GState* GetJobSettings() override { return settings_.get(); }
    MPersistentObject* GetJobConfiguration() override;
    DWORD GetJobFlags() const override { return GetFlags(); }
    MPersistentObject* GetJobPaperSizes() override { return GetPaperSizes(); }
    // The override, else the model's printer peripheral (a GPrinter), else null.
    GJobPeripheral* GetJobPeripheral() override;
    // The printer data value "PassThrough" is a non-zero number.
    bool IsPassThroughDataSet() override;
    GPrinterContext* GetPrinterContext() override { return this; }
    GFontDatabase* GetFontDatabase() override { return database_.get(); }
    void RenewFontDatabase() override;
    void ReleaseFonts() override;
    // Releases what the job held and deletes the font database.
    void OnDetach() override;

    // The watermark: a font made for the description (its character height, face, style and
    // character set, and the angle its text runs at on paper of the size), kept under the
    // handle answered until its release; 0 for a description without a character height.
    // The graphic is the text centred on the paper along the font's angle, drawn with a
    // brush of the colour, in a handle of its own on the font's body (null for a handle the
    // builder does not hold or an empty text). The fonts go when the job's font database
    // goes.
    DWORD MakeWatermarkFont(const GWatermarkFontDescription& description,
                            GShortPair paperSize) override;
    void ReleaseWatermarkFont(DWORD font) override;
    GCommand* MakeWatermarkGraphic(KvWString text, DWORD font, GShortPair paperSize,
                                   const GRGBColor& color, const GMedia& media,
                                   SHORT charSet) override;
    size_t WatermarkFontCount() const { return watermarkFonts_.size(); }

    // --- The per-printer object ----------------------------------------------------------
    void* GetDeviceObject() override { return static_cast<GJobCommandBuilder*>(this); }
    // A copy of the job's settings (the caller owns it), or null without settings.
    MPersistentObject* GetSettingsTree() override;
    // The builder serves no exported call.
    GDriverInterface* GetInterface() override { return nullptr; }
    // Parked by the driver server: the job's objects go.
    void OnRelease() override { OnDetach(); }

    // The factory of the host program and the tests: the module's, which also makes the
    // device objects, as job command builders of this class.
    class OSFactory : public GUIOSFactory {
    public:
        // Makes the process's factory when there is none (null when that is another class or
        // cannot be made).
        static OSFactory* Create();
        GDriverObjectBase* CreateDeviceObject(const GPrinterKey& key) override;

    protected:
        OSFactory() = default;
    };

private:
    void ReleaseWatermarkFonts();

    std::unique_ptr<GState> settings_;
    std::unique_ptr<GFontDatabase> database_;
    std::unique_ptr<GPrinterJobPeripheral> printerPeripheral_;
    GJobPeripheral* peripheralOverride_ = nullptr;
    // The watermark fonts by handle; their bodies may sit in the font database, so they go
    // before it.
    std::map<DWORD, std::unique_ptr<GWatermarkFont>> watermarkFonts_;
    DWORD nextWatermarkFont_ = 1;
};
