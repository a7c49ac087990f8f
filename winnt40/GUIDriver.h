// The per-printer driver object of the user-interface module: the driver server makes one per
// printer through the operating-system factory, and every exported printer-driver call runs as
// one of its operations. It joins the driver base (GDriverBase: the settings record object,
// the forms database, the settings sources) and the interface part the server hands out
// (GDriverInterface) over their shared virtual base, which holds the printer and its model.
//
// The object loads the settings of a call from the record handed in or from the printer's
// defaults (and does nothing for the record or the defaults it holds already), commits edited
// settings to the printer's data (the setting objects 368, 366 and 365, stored under their
// keys) and to the record object, writes the printer's default record, and opens a second
// printer handle with all access when the one it was given cannot write the printer's data.
// It answers the document properties without a user interface, the record conversion and the
// device capabilities; the paper lists it answers are kept until the next load.
//
// The property sheets: a document or device sheet keeps a sheet context and a host (GCPSOSUI)
// from its INIT to its DESTROY; the host asks the printer's configuration plug-ins for the
// pages. OK commits the edited settings (stored in the printer's data unless the sheet may
// not change them) and writes the caller's record, or the printer's default record for a
// device sheet; a commit that fails is told to the user and ends the sheet as cancelled.
//
// It also answers the printer events, the upgrade and the job check, and the document events
// with the watermark it draws into the application's pages.
#pragma once

#include "platform/store/DriverUi.h"
#include "platform/ui/PropertySheet.h"
#include "winnt40/GDriverBase.h"
#include "winnt40/GJobHooks.h"
#include "winnt40/GWatermarkDescription.h"
#include "winnt40/services/GDriverInterface.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GCPSOSUI;
class GExtensionLoader;
struct GSheetContext;

class GUIDriver : public GDriverBase, public GDriverInterface {
public:
    // Mode bits of the document properties.
    static constexpr DWORD kUpdate = 1; // DM_UPDATE
    static constexpr DWORD kCopy = 2;   // DM_COPY
    static constexpr DWORD kPrompt = 4; // DM_PROMPT
    static constexpr DWORD kModify = 8; // DM_MODIFY
    static constexpr DWORD kAdvanced = 0x10;
    static constexpr DWORD kNoPermission = 0x20; // DM_NOPERMISSION
    static constexpr DWORD kUserDefault = 0x40;  // DM_USER_DEFAULT
    // The mode that asks for the minimal private part.
    static constexpr DWORD kMinimalMode = 0x100A;
    // The conversion modes.
    static constexpr DWORD kConvert = 1;       // CDM_CONVERT
    static constexpr DWORD kConvert351 = 2;    // CDM_CONVERT351
    static constexpr DWORD kDriverDefault = 4; // CDM_DRIVER_DEFAULT
    // The capability answer for an index the driver does not know, and for a failure.
    static constexpr DWORD kCapabilityError = 0xFFFFFFFFu;
    // The private capability index, the size of its block and the block's signature.
    static constexpr WORD kPrivateCapability = 0x5154;
    static constexpr DWORD kPrivateBlockSize = 1538;
    static constexpr WORD kPrivateBlockSignature = 0x5049;
    // Lengths of the names the capabilities answer, in characters.
    static constexpr size_t kBinNameLength = 24;
    static constexpr size_t kPaperNameLength = 64;
    // The custom paper's name in the resource library.
    static constexpr UINT kCustomPaperString = 10120;
    // The application flag that keeps quality presets out of the resolutions.
    static constexpr DWORD kNoPresetResolutions = 0x20000000;
    // The header flags of the sheets, and the device sheet's icon.
    static constexpr WORD kSheetHeaderFlags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
    static constexpr ULONG_PTR kDeviceSheetIcon = 64082;
    // The device-query capability that the settings' device query status
    // (keys::kDeviceQueryStatus) stands for.
    static constexpr DWORD kDeviceQueryCapability = 0x10000;
    // The module's strings of the message shown when the settings could not be saved.
    static constexpr UINT kCommitFailedText = 13690;
    static constexpr UINT kCommitFailedCaption = 13691;

    GUIDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
              const KvWString& portName);
    ~GUIDriver() override;
    GUIDriver(const GUIDriver&) = delete;
    GUIDriver& operator=(const GUIDriver&) = delete;

    // --- Settings ------------------------------------------------------------------------
    // Loads the settings of the record (null: the printer's defaults) into the record
    // object, rebuilt unless it holds that record or the defaults already. An unusable
    // record leaves the defaults in force. 1, or what the record object's load answers.
    virtual BOOL LoadSettings(const DEVMODEW* record);
    // Commits the settings: the custom sizes go, the printer's data is applied, the setting
    // objects 368, 366 and 365 are stored as printer data (with store) and the rest updates
    // the record object. The settings hold all they held afterwards. 1 when all succeeded.
    virtual BOOL CommitSettings(MPersistentObject* settings, BOOL store);
    // The setting object stored under its key, when it is an attribute composite: a new copy
    // of the one KeptSettingObject keeps.
    MPersistentObject* LoadSettingObject(uint32_t key) override;
    // Restored again only when the bytes stored are not those it was restored from.
    MPersistentObject* KeptSettingObject(uint32_t key) override;
    // Stores the setting object as printer data under its key: 1 when stored.
    virtual BOOL StoreSettingAsPrinterData(MPersistentObject& object);
    // The all-access handle while it is in use, else the printer handle.
    HANDLE GetPrinterHandle() const override;

    // --- The exported calls, with the calls' arguments -----------------------------------
    virtual DWORD DeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability,
                                     void* output, DEVMODEW* record);
    // The size of the record for mode 0 or a null output; else the no-user-interface or
    // sheet road: 1 (IDOK), 2 (IDCANCEL) or a negative failure.
    virtual LONG DocumentPropertiesEntry(HWND window, HANDLE printer, LPWSTR deviceName,
                                         DEVMODEW* output, DEVMODEW* input, DWORD mode);
    virtual LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual LONG AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName,
                                            DEVMODEW* output, DEVMODEW* input);
    // 1 or 0 with the thread's last error (87 a record refused, 122 a buffer too small with
    // the record's size in needed).
    virtual BOOL ConvertDevMode(LPWSTR printerName, DEVMODEW* input, DEVMODEW* output, LONG* needed,
                                DWORD mode);
    virtual LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter);
    virtual BOOL PrinterProperties(HWND window, HANDLE printer);
    virtual BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
    virtual BOOL UpgradePrinter(DWORD level, LPBYTE info);
    virtual BOOL PrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM parameter);
    // The printer's name and handle; 0.
    virtual DWORD GetPrinterIdentity(KvWString& name, HANDLE& handle);

    // --- The capability answers, one per index (outputs may be null) ----------------------
    virtual DWORD DcBinNames(void* output);
    virtual DWORD DcBins(void* output);
    virtual DWORD DcCopies();
    virtual DWORD DcDriverVersion();
    virtual DWORD DcDuplex();
    virtual DWORD DcEnumResolutions(void* output);
    virtual DWORD DcExtra();
    virtual DWORD DcFields();
    virtual DWORD DcFileDependencies(void* output);
    virtual DWORD DcMaxExtent();
    virtual DWORD DcMinExtent();
    virtual DWORD DcOrientation();
    virtual DWORD DcPaperNames(void* output);
    virtual DWORD DcPapers(void* output);
    virtual DWORD DcPaperSize(void* output);
    virtual DWORD DcSize();
    virtual DWORD DcTrueType();
    virtual DWORD DcSpecVersion();
    virtual DWORD DcUnknown(WORD capability);
    virtual DWORD DcCollate();
    virtual DWORD DcPrivate(void* output);
    // What the paper choices of the property sheets are told of each paper: its paper id
    // and name, and the context they gave. Its answer (whether the paper was taken) does
    // not stop the walk.
    using MediaNameCallback = BOOL (*)(WORD id, const KvWString& name, void* context);
    // The papers a document may choose, as the capabilities list them but for the trays'
    // assignments: the forms the printer takes, in the order of the forms database, each
    // under its media id (a built-in form through the paper map, any other form 16384 + its
    // position), then the custom paper (16384). Without customSizes, the forms users made
    // and the custom paper are left out. The settings are not read. The number reported.
    virtual DWORD EnumMediaNames(MediaNameCallback callback, void* context, DWORD customSizes,
                                 MPersistentObject* settings);
    // The papers the printer offers: the spooler's forms it takes, in their order, then the
    // custom paper (256). Names 64 characters each, paper ids, sizes in tenths of a
    // millimetre; each output may be null. The count.
    virtual DWORD EnumPapers(WCHAR* names, WORD* ids, POINT* sizes);
    virtual DWORD DcColorDevice();

    // --- The printer handles and the printer's default record -----------------------------
    // A second handle on the printer with all access (any open one closed first): 1, or 0
    // with none open.
    virtual BOOL OpenAllAccessHandle();
    // Closes it and stops using it. 1.
    virtual BOOL CloseAllAccessHandle();
    // 1 uses the all-access handle, when one is open; any other value stops using it.
    virtual void UseAllAccessHandle(DWORD on);
    // Whether the printer's data can be written, switching to an all-access handle when the
    // handle in use cannot: 1 when the write succeeded.
    virtual BOOL TestRegistryWrite();
    // The record object's record becomes the printer's default record: 1 when the spooler
    // took it.
    virtual BOOL WritePrinterDefaultRecord();

    // --- The property sheets -------------------------------------------------------------
    // A new sheet context for this object's current settings, or null.
    virtual GSheetContext* MakeSheetContext();
    virtual void FreeSheetContext(GSheetContext* context);
    // Has the first plug-in make and destroy one page without a sheet. 1.
    virtual BOOL RunPluginsWithoutSheet();
    // The access mode a document sheet opened with the mode bits gets; it may leave the
    // all-access handle open and in use.
    virtual DWORD DocumentSheetAccess(DWORD mode);
    GSheetContext* GetSheetContext() const { return sheetContext_; }
    GCPSOSUI* GetSheetHost() const { return sheetHost_.get(); }

    // --- The document properties ---------------------------------------------------------
    virtual LONG DocumentPropertiesNoUI(DOCUMENTPROPERTYHEADER& header);
    virtual LONG DocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName,
                                    DEVMODEW* output, DEVMODEW* input, DWORD mode);

    // --- Operations of the virtual base --------------------------------------------------
    // Reads the process's main module path; when it changed, the application flags are
    // taken again.
    virtual void RefreshCallerModule();
    // Takes the process's application flags; the bits that ask for public records stay only
    // while "EnableDevmodeAppflag" allows them.
    void TakeApplicationFlags(DWORD flags);
    // The record's settings with the stored setting objects 365, 366 and 368, else the
    // default settings; a new tree the caller owns.
    MPersistentObject* GetCurrentSettings() override;
    // The settings state the capabilities read: the current settings, built again when
    // missing or stale. The object keeps it.
    MPersistentObject* GetDocumentSettings();
    // Takes over the key's handle; a key naming another printer drops what was loaded for
    // the printer served (its settings, papers and forms).
    void Retarget(const GPrinterKey& key) override;
    void OnRelease() override;
    // The device query of the base; when it succeeded for a plain query (flags 0), the
    // configuration plug-ins bring the settings in line with what the device reported: 1
    // when one of them changed something, else the query's answer.
    DWORD QueryDevice(DWORD flags) override;
    // The module makes no device objects.
    void* GetDeviceObject() override { return nullptr; }
    GPrinterKey* MakeKey() const override;
    GExtensionLoader* GetExtensionLoader() override { return extensions_.get(); }
    GExtensionHooks* GetExtensionHooks() override;
    // With a name: the printer's data made writable for the step, the settings loaded, the
    // document settings state built again, and after a registration that succeeded the
    // document settings committed (stored) and made the printer's default record. An empty
    // name answers the printer's extension-support value; 5 when the printer takes none.
    WORD RegisterExtension(const char* name, DWORD argument) override;

    // --- Document events (GUIDriverDocEvents.cpp) -----------------------------------------
    // One stage of a device context's life or of a document printed on it: 1, 0 or -1 by
    // event, as the graphics engine expects them.
    virtual int DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in,
                              ULONG outSize, PVOID out);
    // Tells the rendering module the user's, the computer's and the domain's names; a name
    // that cannot be had is not sent.
    virtual void SendIdentityEscapes(HDC dc);
    // Tells the rendering module the document ended (flag 1), for documents printed on both
    // sides. 1.
    virtual BOOL SendEndDocEscape(HDC dc, DWORD flag);
    // The word that identifies the printer's loaded model in a stamped record.
    DWORD DocumentStamp() const;
    DWORD GetPageCounter() const { return pageCounter_; }
    // The last device context on the object has gone: a job it left open ends as aborted.
    void EndContexts();
    GJobHooks& GetJobHooks() { return jobHooks_; }

    // --- The watermark on the application's pages (GUIDriverWatermark.cpp) ---------------
    // Chooses the document's watermark from the document settings state: the mode, the
    // greyscale flag and the entry. 1.
    virtual BOOL PrepareWatermark();
    // At a page end: draws the watermark when the mode asks for it on this page. 1 when
    // nothing was to be drawn, else what the drawing answered.
    virtual BOOL DrawWatermarkOnPage(HDC dc);
    // Takes the entry's text, font and colour into the description. 1, or 0 without memory.
    virtual BOOL LoadWatermark(MPersistentObject& entry);
    // Draws the text centred on the page at its angle, bracketed by the watermark escape:
    // 1, or 0 without a description.
    virtual BOOL DrawWatermarkText(HDC dc);
    // Fills an empty watermark list of the settings with the four default entries.
    virtual void CreateDefaultWatermarks(MPersistentObject* settings);
    // The text colour of a watermark of level (0 to 255) whose red, green and blue values
    // are each only tested for zero.
    static COLORREF WatermarkColour(LONG level, LONG red, LONG green, LONG blue, bool greyscale);
    DWORD GetWatermarkMode() const { return watermarkMode_; }
    const GWatermarkDescription* GetWatermark() const { return watermark_.get(); }

    // --- Printer events, upgrade and the job check (GUIDriverPrinterEvents.cpp) ----------
    // The font location the configuration names (445) becomes location 6's path.
    virtual void ApplyFontLocation();
    // A printer connection's font data files, copied from the print server.
    virtual void CopyFilesFromServer();
    // The events of DrvPrinterEvent, one operation each.
    virtual BOOL OnAddConnection(DWORD flags, LPARAM parameter);
    virtual BOOL OnDeleteConnection(DWORD flags, LPARAM parameter);
    virtual BOOL OnInitialize(DWORD flags, LPARAM parameter);
    virtual BOOL OnDelete(DWORD flags, LPARAM parameter);
    virtual BOOL OnCacheRefresh(DWORD flags, LPARAM parameter);
    virtual BOOL OnCacheDelete(DWORD flags, LPARAM parameter);
    virtual BOOL OnOtherEvent(LPWSTR printerName, int event, DWORD flags, LPARAM parameter);
    // The print server's driver directory for a connection's name: the server's part (the
    // text before the third backslash) followed by "\print$\w32x86\2\"; empty for the
    // name of a local printer.
    static std::u16string ServerDriverDirectory(const KvWString& printerName);

    // The cookie under which the driver server holds the object while a property sheet is
    // open (from its INIT to its DESTROY).
    DWORD GetSheetCookie() const { return sheetCookie_; }
    void SetSheetCookie(DWORD cookie) { sheetCookie_ = cookie; }
    // Whether the all-access handle is open and in use.
    HANDLE GetAllAccessHandle() const { return allAccess_; }
    bool UsesAllAccessHandle() const { return useAllAccess_ != 0; }

protected:
    // Asks every configuration plug-in of the printer to bring the document settings in
    // line with the configuration: 1 when one of them answered that it did. The plug-ins
    // come with the property sheets; until a printer has them loaded, none answers.
    virtual BOOL ConfigurationToSettings();

private:
    // INIT of either sheet: a new context and host (those of a sheet still open go first).
    bool OpenSheet(PROPSHEETUI_INFO& info, DWORD pageKind);
    // DESTROY of either sheet.
    void CloseSheet();
    // SET_RESULT with OK: commit (stored with store) and then write. Tells the user when it
    // failed, once: the apply of the sheet's other pages, which the same OK sends, fails at
    // once without trying again. Without printerData the setting objects that could not be stored
    // as printer data fail nothing: a document sheet's user may not change the printer, and the
    // document's settings are taken all the same.
    bool CommitSheet(bool store, bool printerData, const std::function<bool()>& write);
    // Fills the sheet's header.
    void FillSheetHeader(PROPSHEETUI_INFO_HEADER& header, WORD flags, LPWSTR title, ULONG_PTR icon);
    // Rebuilds the paper cache when the last load made it stale.
    void FillPaperCache();
    // Puts the setting objects the printer's data stores (365, 366, 368) in place of the
    // defaults' own, so that committing the defaults loses none of them.
    void KeepStoredSettingObjects(MPersistentObject& defaults);
    // The trays as the bin answers list them: bin number, and name (24 characters at most).
    struct Bin {
        WORD number;
        KvWString name;
    };
    // Every tray of an installed input device that has a bin number, then the paper sources
    // of the tray map that no tray holds. With the library, names are filled in.
    std::vector<Bin> EnumTrays(HMODULE library);
    // The custom size of the media id at the record's resolution, in tenths of a millimetre
    // packed as (width low, height high); 0 when the printer has none.
    DWORD Extent(WORD mediaId);

    // A setting object as last restored from the printer's data, with the bytes and the model
    // it was read from. Every settings record converted reads the installable options, so
    // each load compares the bytes stored now rather than restoring them against the model
    // again; anyone may have changed them since, another process too.
    struct RestoredSettingObject {
        uint32_t key = 0;
        uint32_t modelGeneration = 0;
        std::vector<BYTE> bytes;
        std::unique_ptr<MPersistentObject> object; // null: the bytes restore to nothing usable
    };
    std::vector<RestoredSettingObject> restoredObjects_;

    HANDLE printerHandle_ = nullptr;
    HANDLE allAccess_ = nullptr;
    DWORD useAllAccess_ = 0;
    // Whether settings were committed since the document settings state was built.
    bool documentStateBehind_ = false;
    // The paper cache.
    std::vector<std::array<WCHAR, kPaperNameLength>> paperNames_;
    std::vector<WORD> paperIds_;
    std::vector<POINT> paperSizes_;
    std::u16string callerModule_;
    DWORD sheetCookie_ = 0;
    GSheetContext* sheetContext_ = nullptr;
    std::unique_ptr<GCPSOSUI> sheetHost_;
    std::unique_ptr<GExtensionLoader> extensions_;
    // The sheet's title when the caller named no printer.
    std::u16string sheetTitle_;
    // Whether the last commit's settings were taken by the record object.
    bool modelCommitted_ = false;
    // Whether a commit of the open sheet failed.
    bool sheetCommitFailed_ = false;
    // The document events' state: the pages of the document, the job hooks, and the
    // watermark chosen for the document (mode 0 none, 1 first page, 2 every page).
    DWORD pageCounter_ = 0;
    GJobHooks jobHooks_;
    DWORD watermarkMode_ = 0;
    DWORD watermarkSuppressed_ = 0;
    DWORD watermarkGreyscale_ = 0;
    std::unique_ptr<GWatermarkDescription> watermark_;
};
