// The per-printer driver object's virtual base: the driver server keeps one such object per
// printer in use, restores the printer's model parts from its store into it (the model root
// 353, the paper-id map 191, the operating system's tray map 84 and the resource mappings
// 194), and hands it out for every exported call. The base knows the printer it serves (the
// key's handle and names), owns those parts, and answers the framework's questions about the
// printer's configuration: the paper sizes (with symmetric margins when the device asks for
// them), the default paper by country, free custom form ids, media, resolutions, id mappings
// and the tray maps stored in the printer's data.
//
// The operating-system factory reads and writes the printer's data for the object
// (GPrinterContext), and the settings-tree reader builds its template from it. The rendering
// side's job command builder is such an object too, which is why the base sits with the
// services the whole driver uses rather than with the driver server.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"
#include "winnt40/services/GPrinterContext.h"

#include <cstdint>
#include <memory>
#include <vector>

class GConfiguration;
class GDriverInterface;
class GMediaPool;
class GExtensionHooks;
class GExtensionLoader;
class GPrinterKey;
class GResourceMapping;
class GResourceMappingList;
class MPersistentObject;

class GDriverObjectBase : public GPrinterContext {
public:
    // The answer of QueryDevice when no provider serves the printer's port.
    static constexpr DWORD kNoDeviceQuery = 603;
    // The capability a device query asks the providers for.
    static constexpr DWORD kDeviceQueryCapability = 0x10000;

    // Custom form ids: the first that may be given, and the first that may not (also the
    // answer when none is free).
    static constexpr WORD kFirstCustomFormId = 16385;
    static constexpr WORD kNoFreeFormId = 17384;

    // Deletes the owned parts.
    ~GDriverObjectBase() override;
    GDriverObjectBase(const GDriverObjectBase&) = delete;
    GDriverObjectBase& operator=(const GDriverObjectBase&) = delete;

    // --- The printer -----------------------------------------------------------------------
    const KvWString& GetPrinterName() const override { return printerName_; }
    const KvWString& GetDriverName() const { return driverName_; }
    const KvWString& GetPortName() const { return portName_; }
    // The printer handle the object uses now: the key's (null when the call gave none).
    HANDLE GetPrinterHandle() const override { return printer_; }
    // The flag word: the application flags of the process the object serves (0x80
    // monochrome where colour is optional, 0x100 and 0x40000 records without the private
    // part, 0x20000000 no quality presets among the resolutions).
    DWORD GetFlags() const { return flags_; }
    void SetFlags(DWORD flags) { flags_ = flags; }

    // --- What the driver server asks -------------------------------------------------------
    // What device-table look-ups answer: the object in its own type (the rendering side's
    // job command builder), or null.
    virtual void* GetDeviceObject() = 0;
    // The part the driver server hands out.
    virtual GDriverInterface* GetInterface() = 0;
    // Takes over the key's printer handle and names: the parked object serves another call of
    // the same driver. When the key names another printer (another name or handle), what the
    // object learnt of the printer it served goes: its device state, the configuration's
    // parts that printer's data replaced, and every cached answer.
    virtual void Retarget(const GPrinterKey& key);
    // Called when the driver server parks the object in its cache.
    virtual void OnRelease() = 0;
    // Asked to give memory back when memory runs out: non-zero when it freed some.
    virtual BOOL FreeMemory();
    // A new key describing the object (its handle and names, flag 0); the caller deletes it.
    virtual GPrinterKey* MakeKey() const;

    // --- Driver extensions (the loader is a class of the driver layer: named here only) ---
    // The object's extension loader; none here.
    virtual GExtensionLoader* GetExtensionLoader() { return nullptr; }
    // The same loader as the page filters see it; none here.
    virtual GExtensionHooks* GetExtensionHooks() { return nullptr; }
    // Registers (argument 0) or unregisters the extension library of the name; an empty name
    // answers whether the printer takes extensions. Without a loader: 5, unsupported.
    virtual WORD RegisterExtension(const char* name, DWORD argument);

    // --- The parts restored from the printer's store (each setter deletes the part it
    // replaces; null leaves none) -----------------------------------------------------------
    void SetModelRoot(MPersistentObject* part);
    void SetPaperIdMap(MPersistentObject* part);
    void SetOsTrayMap(MPersistentObject* part);
    void SetResourceMappings(GResourceMappingList* part);
    MPersistentObject* GetModelRoot() const { return modelRoot_; }
    // Changes whenever what is read against the model may read otherwise: a new model root,
    // another printer served. What an object keeps of such reads holds while it is the same.
    uint32_t GetModelGeneration() const { return modelGeneration_; }
    MPersistentObject* GetPaperIdMap() const { return paperIdMap_; }
    MPersistentObject* GetOsTrayMap() const { return osTrayMap_; }
    GResourceMappingList* GetResourceMappings() const { return resourceMappings_; }

    // The configuration of the model root's printer (its child 76), or null before the parts
    // are restored.
    GConfiguration* GetConfiguration() override;
    // The settings state the derived object built for the printer's device (711 and 713
    // steer the paper sizes); the object owns it, null when none.
    MPersistentObject* GetDeviceState() const { return deviceState_; }
    void SetDeviceState(MPersistentObject* state);

    // --- Configuration answers (each null, 0 or its default when the configuration or the
    // attribute is missing) ------------------------------------------------------------------
    // The value of attribute 339, read again only after the object was re-targeted.
    virtual SHORT GetColourCapability();
    // The value of attribute 958.
    SHORT GetBitmapFontsOnly();
    // The text of string attribute 401 (the resource library's file name).
    virtual KvCString GetResourceLibrary();
    // Attribute 189 (the paper sizes), 90 (the paper-handling devices), and the printer
    // peripheral (the model root's object of the printer's class, 761).
    GMediaPool* GetMediaPool();
    MPersistentObject* GetPaperHandlingDevices();
    MPersistentObject* GetPrinterPeripheral() const;
    // The paper sizes offered now: attribute 195 when the device state sets 711; else
    // attribute 189, or, when the device state sets 713, a copy of it whose margins are
    // symmetric (each axis takes the larger of its two margins on both sides), built once
    // and kept until the object is re-targeted. The object keeps what it answers.
    MPersistentObject* GetPaperSizes();
    // Whether a media of attribute 189 has the id.
    virtual bool HasMediaId(WORD id);
    // Whether the resolution list (206) has an entry with 323 = x and 324 = y.
    virtual bool HasResolution(SHORT x, SHORT y);
    // The paper id a new document starts with: 1 (Letter) in the countries whose win.ini
    // country code is below 3, from 50 to 59 or from 500 to 599, else 23 (A4). Learnt once.
    virtual WORD GetDefaultPaper();
    // The first id from 16385 on that no paper size of the configuration uses; 17384 when
    // none below it is free.
    virtual WORD FindFreeFormId();
    // 2 for an id above 16383 or one the paper list (192) does not hold, else 1.
    virtual WORD CheckPaperId(WORD id);
    // External (operating-system) ids to internal (device) ones and back through the paper-id
    // map (191): false, the id unchanged, when it maps nothing.
    virtual bool ToInternalId(WORD& id);
    virtual bool ToExternalId(WORD& id);
    // Removes the child from the composite and deletes it: 1 when it was removed.
    virtual BOOL RemoveAndDelete(MPersistentObject* child, MPersistentObject* composite);
    // Selects the installed configuration of that name into the settings: the first entry of
    // attribute 369 whose string 370 is the name gives its settings (360), which are merged
    // into the settings (composites child by child, other attributes in place of those with
    // their key and class). False when no entry has the name.
    virtual bool SelectByName(const KvCString& name, MPersistentObject& settings);

    // --- Resource mappings -----------------------------------------------------------------
    // The mappings made for the user's media names (attribute 701): for the i-th, string id
    // 0, external id 16690 + i, internal id 50 + i. (A mapping list would take only the first:
    // it refuses a second member without a display name.)
    std::vector<GResourceMapping> MakeMediaNameMappings();
    // The mapping of an external id, copied into found: the stored mappings first, then those
    // of the media names. False when none has it.
    bool FindMapping(WORD externalId, GResourceMapping& found);
    // Every mapping: the stored ones, then those of the media names.
    std::vector<GResourceMapping> AllMappings();

    // --- The printer's data ----------------------------------------------------------------
    // Puts what the printer's data stores into the configuration: the paper-handling devices
    // ("RNXBinPool" replaces the configuration's 90), the operating system's tray map
    // ("RNXOSTrayMap" becomes part 84), the device's tray map ("RNXPDLTrayMap" replaces 85
    // under the configuration's 198) and its bin-name map ("RNXZKMBinMap" replaces 93 under
    // 198); each only when stored, and only in place of a child the model has. Then the
    // settings of state (null: the object's device state) install the accessories
    // (InstallAccessories).
    virtual void ApplyDeviceSettings(MPersistentObject* state);
    // The optional paper-handling devices of the configuration follow the installable
    // options of the settings: the input device named by 315 and the output device named by
    // 316 are installed, the other optional devices of each kind not, and the output
    // device takes the model 213 when it has it. A kind whose name the settings lack is left
    // as it is.
    void InstallAccessories(MPersistentObject& settings);
    // Copies, in the settings, the values 266, 267 and 268 of the document section (362) to
    // the page layout (329), where both sections and both values exist.
    static void ApplyValueCopyTable(MPersistentObject& settings);

    // --- Device query ----------------------------------------------------------------------
    // Asks the first device-query provider with the capability 0x10000 for a reader of this
    // printer (request: this object; argument: its port name) and runs it over the
    // configuration with argument 1: the reader's answer, or 603 when no provider answers or
    // there is no configuration.
    virtual DWORD QueryDevice(DWORD flags);

protected:
    GDriverObjectBase(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
                      const KvWString& portName);

    // Whether the key names another printer than the one the object serves.
    bool IsOtherPrinter(const GPrinterKey& key) const;

private:
    // A child of the configuration that the printer's data replaced, as it was before.
    struct Replaced {
        uint32_t groupKey; // 0: a child of the configuration itself
        uint32_t key;
        std::unique_ptr<MPersistentObject> original;
    };
    // Replaces the child with the key (under the group, when not 0) by the object stored
    // under the value name, keeping the first original.
    void ReplaceFromPrinterData(const char16_t* valueName, uint32_t groupKey, uint32_t key);
    // Puts back what the printer's data replaced, and the tray map the store gave.
    void RestoreOriginals();
    // Drops what depends on the printer served.
    void ForgetPrinter();

    HANDLE printer_ = nullptr;
    DWORD flags_ = 0;
    KvWString printerName_;
    KvWString driverName_;
    KvWString portName_;
    MPersistentObject* modelRoot_ = nullptr;
    DWORD changed_ = 1;
    uint32_t modelGeneration_ = 0;
    SHORT colourCapability_ = 0;
    MPersistentObject* paperIdMap_ = nullptr;
    MPersistentObject* osTrayMap_ = nullptr;
    GResourceMappingList* resourceMappings_ = nullptr;
    MPersistentObject* deviceState_ = nullptr;
    MPersistentObject* symmetricPaperSizes_ = nullptr;
    WORD defaultPaper_ = 0;
    std::vector<Replaced> replaced_;
    // The tray map the store gave, while the printer's data stands in its place.
    std::unique_ptr<MPersistentObject> storedOsTrayMap_;
    bool osTrayMapReplaced_ = false;
};
