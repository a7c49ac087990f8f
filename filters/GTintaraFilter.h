// Applies the job's automatic colour-adjustment choice (the Tintara setting, 295 of the
// document) to every graphic: text, vector graphics and raster images each get a halftone
// and a colour-map attribute chosen for their object kind, unless the graphic's bundle
// carries one already. The printer decides whether it takes the adjustment at all (339 of
// its configuration, 0 or 1); without a builder or with any other value the filter disables
// itself for the document.
//
// Stored form after the element's part: version word 3, the active flag (16 bits).
#pragma once

#include "filters/GFilter.h"

#include <cstdint>

class GJobCommandBuilder;

class GTintaraFilter : public GFilter {
    M_CLASS(GTintaraFilter, GFilter, 1107, Trusted);
    M_STORED_FORM(GTintaraFilter);

public:
    static constexpr uint32_t kVersion = 3;
    // The value of an adjustment the document carries no setting for.
    static constexpr LONG kNoSetting = 65535;
    enum ObjectKind : int32_t { kText = 0, kGraphics = 1, kRaster = 2, kNoKind = -1 };

    GTintaraFilter();
    explicit GTintaraFilter(uint32_t key);
    GTintaraFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                   uint32_t key, uint32_t active);
    GTintaraFilter(const GTintaraFilter& other) = default;
    ~GTintaraFilter() override;

    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return 0; }

    // Reads the settings of the document (once per document) and disables the filter when
    // it is not active then; 0.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    // These three let the next document start read its settings again; 0.
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPassBreak(GPassBreak* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;

    // Active when the builder's printer takes the adjustment: the six values read from
    // settings (65535 each without a setting).
    void ReadTintaraSettings(MPersistentObject* settings);
    WORD EndTintaraDocument();

    // The object kind a command class is adjusted as, or kNoKind.
    static ObjectKind KindOf(KvClassId classId);

    bool IsActive() const { return active_ != 0; }
    LONG GetHalftone(ObjectKind kind) const { return halftone_[kind]; }
    LONG GetColorMap(ObjectKind kind) const { return colorMap_[kind]; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // The builder of the current document (not owned).
    GJobCommandBuilder* builder_ = nullptr;
    uint32_t active_ = 0;
    uint32_t settingsRead_ = 0;
    LONG halftone_[3] = {kNoSetting, kNoSetting, kNoSetting};
    LONG colorMap_[3] = {kNoSetting, kNoSetting, kNoSetting};
};
