// The font database entry the fuzz targets of the font side read, and which their seeds hold:
// the object base, version word 1, entry id, stamp and one value (32-bit each).
#pragma once

#include "fonts/ftdtabse.h"
#include "persist/MFieldIO.h"

class FuzzFontEntry : public GFontEntry {
    M_CLASS(FuzzFontEntry, MPersistentObject, 0x7E71, Data);
    M_STORED_FORM(FuzzFontEntry);

public:
    FuzzFontEntry() = default;
    bool IsSameContents(const MPersistentObject* other) const override {
        const auto* entry = dynamic_cast<const FuzzFontEntry*>(other);
        return entry && entry->value == value;
    }
    void UpdateFrom(const GFontEntry& newer) override {
        value = static_cast<const FuzzFontEntry&>(newer).value;
    }

    LONG value = 0;

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this)
            .Version(1)
            .PutULong(EntryId())
            .PutULong(Stamp())
            .PutLong(value);
    }
    void Restore(MFieldReader in) {
        if (!in.ReadBase<MPersistentObject>(*this).Version(1))
            return;
        ULONG id = 0, stamp = 0;
        if (in.GetULong(id) && in.GetULong(stamp) && in.GetLong(value)) {
            SetEntryId(id);
            SetStamp(stamp);
        }
    }
};
