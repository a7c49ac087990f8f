// Pre-printed letterhead in two-sided printing: when the printer is set up for it (308 of its
// configuration) and a duplex document (253) goes on media of the type "Letterhead" (259),
// the filter sets the document's 710 to 1 for the output and the filters after it, and turns
// every page by 180 degrees (265), so that the printed side and edge come out right. 905
// non-zero, or 710 at 1 already, leaves the document alone.
//
// Stored form after the element's part: version word 1 only.
#pragma once

#include "filters/GFilter.h"

#include <cstdint>

class GJobCommandBuilder;

class GLetterheadFilter : public GFilter {
    M_CLASS(GLetterheadFilter, GFilter, 1114, Trusted);
    M_STORED_FORM(GLetterheadFilter);

public:
    static constexpr uint32_t kVersion = 1;

    GLetterheadFilter();
    explicit GLetterheadFilter(uint32_t key);
    GLetterheadFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                      uint32_t key);
    GLetterheadFilter(const GLetterheadFilter& other) = default;
    ~GLetterheadFilter() override;

    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return 0; }

    // An orientation turned by 180 degrees (0, 90, 180 and 270; any other stays).
    static SHORT TurnedOrientation(SHORT orientation);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    void StartDocument(GCommand& command);

    // The builder of the current document (not owned).
    GJobCommandBuilder* builder_ = nullptr;
};
