// The first base of the per-printer driver object: it owns the settings record object and joins
// the printer's model with the spooler's forms database and the stored settings. It gives the
// default settings of a printer (the configuration's templates, the quick set named "Base",
// the values stored per printer and the custom sizes of the forms database), the record size
// and the per-user record cut, the application-flag permission, the remote-printer test, the
// matching between the spooler's forms and the printer's paper sizes, the translation of paper
// ids (the operating system's paper numbers: a built-in form at position p is p + 1, any other
// form 16384 + p as a media id; 256, the custom paper, is media 16384), the custom sizes kept
// as forms, and the synchronisation of the forms database with the printer's papers.
//
// It is also what the settings record asks of the driver object (GDevModeOwner). The forms of
// the spooler are read once after each load of the settings and kept until the next one, or
// until the object itself changes the forms database.
#pragma once

#include "platform/store/Spooler.h"
#include "winnt40/GDevModeOwner.h"
#include "winnt40/services/GDriverObjectBase.h"

#include <memory>
#include <optional>
#include <vector>

class GCustomMediaSize;
class GDevMode;
class GFormToTrayDatabase;
class GMedia;

// One form of the spooler's forms database, sizes in thousandths of a millimetre.
struct GForm {
    DWORD flags = FORM_USER;
    KvWString name;
    SIZEL size{};
    RECTL area{};
    bool IsBuiltIn() const { return (flags & FORM_BUILTIN) != 0; }
};
using GFormList = std::vector<GForm>;

class GDriverBase : public GDevModeOwner, public virtual GDriverObjectBase {
public:
    // The application flags that ask for records without the private part.
    static constexpr DWORD kPublicOnlyFlags = 0x40100;
    // The record sizes: the whole record, and its public part.
    static constexpr DWORD kRecordSize = 1172;
    static constexpr DWORD kPublicRecordSize = 220;
    // Bits of the change flags: the document settings state and the paper cache are stale.
    static constexpr DWORD kDocumentStateStale = 1;
    static constexpr DWORD kPaperCacheStale = 2;
    // Paper ids: the custom paper as the operating system numbers it and as media; the first
    // id of the forms that are not built in; the largest and smallest custom sizes.
    static constexpr WORD kCustomPaper = 256;
    static constexpr WORD kCustomMedia = 16384;
    static constexpr WORD kLargestCustom = 17384;
    static constexpr WORD kSmallestCustom = 17385;
    // How far a form may differ from a paper size and still be it (thousandths of a mm).
    static constexpr LONG kFormTolerance = 100;
    // The value name under which the printer keeps its base quick set, and what a missing
    // value reads as.
    static constexpr char16_t kBaseQuickSet[] = u"Base";
    static constexpr char16_t kNoValue[] = u"<none>";

    ~GDriverBase() override;

    // --- The settings record object ------------------------------------------------------
    // The record object, or null before the first load.
    GDevMode* GetRecordObject() const { return record_.get(); }
    DWORD GetChangeFlags() const { return changeFlags_; }
    DWORD IsDefaultsLoaded() const { return defaultsLoaded_; }

    // --- Settings sources ----------------------------------------------------------------
    // 1,172; or 220 when the application flags ask for the public part only, and then, with
    // cut, the user's stored record of the printer (HKCU "Printers\DevModes2") is cut to its
    // public part.
    DWORD GetRecordSize(BOOL cut);
    // Whether "EnableDevmodeAppflag" (HKCU, then HKLM) lets the application flags ask for
    // public records: 1 unless a DWORD value 0 says no.
    BOOL IsDevmodeAppflagEnabled();
    // 1 when the printer's PRINTER_INFO_2 names a server.
    BOOL IsRemotePrinter();
    // The printer's settings as its model lays them out: the settings template (359) as the
    // root 360, the document-section template (259) as section 362 with the default paper in
    // place of its 259 (as 260), the page-section template (256) as section 363. A new tree
    // the caller owns; null without a configuration.
    MPersistentObject* GetSettingsTree() override;
    // The settings tree with the printer's base quick set selected, its stored defaults
    // applied and the custom sizes of the forms database.
    MPersistentObject* GetDefaultSettings() override;
    // The installable options stored as printer data, as KeptSettingObject keeps them.
    MPersistentObject* FindInstalledOptions() override;
    // The record's settings with the stored setting objects (the per-printer object's).
    virtual MPersistentObject* GetCurrentSettings() = 0;
    // The values the printer stores for the attributes its configuration lists (950) go into
    // the settings, and the configuration's 958 says whether the system's OEM code page is a
    // Far-East one. Only with the settings' installable options (365).
    virtual void ApplyStoredDefaults(MPersistentObject* settings);
    // The settings' custom-size list (276) mirrors the forms that are not built in.
    void RefreshCustomSizes(MPersistentObject* settings);
    // The setting object stored as printer data under its key, when it is an attribute
    // composite; a new object, or null.
    virtual MPersistentObject* LoadSettingObject(uint32_t key) = 0;
    // The same object as the per-printer object keeps it, read again only when the stored
    // bytes changed: null when none is stored. It holds until the next load of the key.
    virtual MPersistentObject* KeptSettingObject(uint32_t key) = 0;

    // --- The spooler's forms -------------------------------------------------------------
    // The forms database through the printer (a copy); false when it cannot be read.
    static bool EnumForms(HANDLE printer, GFormList& forms);
    static bool GetForm(HANDLE printer, const KvWString& name, GForm& form);
    // The forms as this object read them last (read again after each load of the settings),
    // through its printer handle or, without one, the printer opened by its name.
    const GFormList& Forms();
    // The next use of the forms reads them again.
    void DropForms() { forms_.reset(); }
    // A form this object added, changed or deleted: the forms and the paper lists built
    // from them are read again.
    void FormsChanged() {
        forms_.reset();
        changeFlags_ |= kPaperCacheStale;
    }

    // Whether the form is the paper (a media in dots of its resolution, its width and height
    // exchanged at 90 and 270 degrees) or the custom size, within the tolerances.
    static bool FormMatchesPaper(const GForm& form, const GMedia& paper, LONG toleranceX,
                                 LONG toleranceY);
    static bool FormMatchesCustom(const GForm& form, const GCustomMediaSize& size, LONG toleranceX,
                                  LONG toleranceY);
    // Whether the form lies between the smallest and the largest custom size of the printer
    // at the resolutions and orientation; always without check, and when the printer has no
    // custom sizes.
    bool FormFitsCustomRange(const GForm& form, WORD xResolution, WORD yResolution,
                             LONG orientation, bool check);
    // Whether the form at the position is one of the printer's papers: it fits the custom
    // range, and a built-in form must be one the paper-id map knows. While the form-to-tray
    // database (the document settings state's, else the stored installable options') holds
    // an association other than its default, only the papers it associates are listed.
    bool IsFormListed(const GFormList& forms, DWORD position, WORD xResolution, WORD yResolution,
                      LONG orientation, bool check);
    // 1 when a paper size of the printer is the form, 2 when it fits the custom range, 0.
    int FindPaperForForm(const GForm& form, WORD xResolution, WORD yResolution, LONG orientation,
                         bool check);
    // Adds the form of that name for the paper (Flags FORM_PRINTER), or, with update, sets the
    // size of such a form that is not built in: 1 when a form was added or set.
    BOOL AddOrUpdateFormForPaper(HANDLE printer, const GMedia& paper, const KvWString& name,
                                 bool update);
    // The same for a custom size, with the flags given to a new form.
    BOOL AddOrUpdateFormForCustom(HANDLE printer, const GCustomMediaSize& size, DWORD flags,
                                  bool update);
    // Appends to the list a custom size for each form that is not built in (id 16384 + its
    // position, thousandths of a millimetre, the smaller side as width): the number added.
    DWORD CollectUserForms(MPersistentObject& list);
    // Printer set-up: a form for each paper size of the printer that the operating system
    // has no number for (named as the model names the paper) and for each custom size of the
    // settings template, unless a form that is not built in is that size already. 1 when the
    // forms could be read.
    virtual BOOL SynchronizeForms();

    // --- Custom sizes as forms -----------------------------------------------------------
    // Keeps the custom size as a user form (a form of its name takes its size), gives it
    // the id of that form and brings the settings' custom-size list up to date. 1 when the
    // form was added or set.
    BOOL AddCustomSize(GCustomMediaSize& size, MPersistentObject* settings);
    // Deletes the form of the custom size's name and refills the settings' custom-size list:
    // 1 when the form was deleted.
    BOOL RemoveCustomSize(const GCustomMediaSize& size, MPersistentObject* settings);
    // A custom size of a custom-size list (the composite given, or the one it holds) goes as
    // RemoveCustomSize takes it; anything else as the base removes it.
    BOOL RemoveAndDelete(MPersistentObject* child, MPersistentObject* composite) override;
    // The media of a media id: 16384 the custom size of the settings (1260 by 1261, tenths
    // of a millimetre), a higher id the form at id - 16384, any other the printer's paper
    // size at the resolutions and rotation. A new GCustomMediaSize or GMedia the caller
    // owns; null when there is none.
    MPersistentObject* MakeMediaForId(WORD id, WORD xResolution, WORD yResolution, LONG rotation,
                                      MPersistentObject* settings);

    // --- What the record asks ------------------------------------------------------------
    const KvWString& GetPrinterName() const override { return GDriverObjectBase::GetPrinterName(); }
    const KvWString& GetDriverName() const override { return GDriverObjectBase::GetDriverName(); }
    GConfiguration* GetConfiguration() override { return GDriverObjectBase::GetConfiguration(); }
    GSettingsTreeSource& GetTreeSource() override { return *this; }
    DWORD GetFlags() override { return GDriverObjectBase::GetFlags(); }
    SHORT GetColourCapability() override { return GDriverObjectBase::GetColourCapability(); }
    // Paper numbers to media ids and back through the forms database (see the head of the
    // file); the base's paper-id map for the built-in forms.
    bool ToInternalId(WORD& id) override;
    bool ToExternalId(WORD& id) override;
    WORD GetDefaultPaper() override { return GDriverObjectBase::GetDefaultPaper(); }
    bool HasResolution(SHORT x, SHORT y) override { return GDriverObjectBase::HasResolution(x, y); }
    // A built-in paper number the printer has a paper size for at the angle, or a form that
    // is not built in and fits the custom range; wider, any form that fits it.
    bool HasPaper(SHORT paper, LONG angle, bool wider) override;
    MPersistentObject* GetTrayMap() override { return GetOsTrayMap(); }
    MPersistentObject* GetPaperSizes() override { return GDriverObjectBase::GetPaperSizes(); }
    // Copies the values of the tree as read onto the attributes of the same place, key and
    // class in the converted tree.
    void CarryOverSettings(MPersistentObject& read, MPersistentObject& converted) override;
    bool GetFormName(DWORD position, KvWString& name) override;
    bool FindFormPaper(const KvWString& name, LONG angle, WORD& paper) override;

    // --- The resource library ------------------------------------------------------------
    // The user-interface resource library the model names (401), beside the module; the
    // caller frees what LoadResourceLibrary answers. Null when there is none.
    KvWString GetResourceLibraryPath();
    HMODULE LoadResourceLibrary();
    // A string of the library, at most maxLength characters; empty when it has none.
    static KvWString LoadText(HMODULE library, UINT id, int maxLength);

protected:
    GDriverBase();

    // The resolutions and orientation the paper look-ups use: those of the record's
    // settings (600 by 600 when it has none), 0 for a portrait record, else 90.
    WORD RecordXResolution() const;
    WORD RecordYResolution() const;
    LONG RecordOrientation() const;
    // The form-to-tray database that decides which papers are listed: the document settings
    // state's, else the stored installable options' (kept in held); null when it holds only
    // its default association.
    GFormToTrayDatabase* CountingFormToTray(std::unique_ptr<MPersistentObject>& held);
    bool IsListed(const GFormList& forms, DWORD position, WORD xResolution, WORD yResolution,
                  LONG orientation, bool check, GFormToTrayDatabase* formToTray);

    std::unique_ptr<GDevMode> record_;
    // All ones after each load of the settings (and before the first).
    DWORD changeFlags_ = 0xFFFFFFFFu;
    // 1 when the record object was built from the defaults, 0 when from a record.
    DWORD defaultsLoaded_ = 0;

private:
    // The smallest and the largest custom size at the resolutions and orientation, in
    // thousandths of a millimetre as portrait sheets; false without them.
    bool CustomRange(WORD xResolution, WORD yResolution, LONG orientation, SIZEL& smallest,
                     SIZEL& largest);

    std::optional<GFormList> forms_;
};
