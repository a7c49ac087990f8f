/*
 * Parses a record's font id from the start of its name, and gives a PostScript font record its
 * release and download-number behaviour, both of which act through the owning driver when there is
 * one. The references wrap either a new record made for a driver or an existing record.
 */
#include "output/postscript/GPSDownloadedFont.h"

LONG FontIdFromName(const KvCString& name) {
    const char* text = name.data();
    const uint32_t length = name.length() < 32 ? name.length() : 32;
    uint32_t i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative)
        ++i;
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the value reaches 2^31, further digits are skipped so the int64 cannot overflow,
        // and the clamp below caps it; for example "-9999999999" gives -2147483647.
        if (value < 0x80000000LL)
            value = value * 10 + (text[i] - '0');
    }
    if (value > 0x7FFFFFFFLL)
        value = 0x7FFFFFFFLL;
    return static_cast<LONG>(negative ? -value : value);
}

GPSDownloadedFont::GPSDownloadedFont(GPSDownloadedFontOwner* owner)
    : GDownloadedFont(owner), owner_(owner) {}

void GPSDownloadedFont::Release() {
    // A record with no printer memory charged has nothing to undo.
    if (Bytes() == 0)
        return;
    if (owner_) {
        // The sub-fonts are defined under the id at the start of the name.
        if (State() != kResident) {
            owner_->DeleteFontFamily(FontIdFromName(Name()), State());
            downloadNumber_ = 0;
        }
        owner_->ReleaseDeviceMemory(Bytes());
    }
    ClearCharge();
    ClearUsed();
}

DWORD GPSDownloadedFont::DownloadNumber() {
    if (downloadNumber_ == 0 && owner_)
        downloadNumber_ = owner_->NextDownloadNumber();
    return downloadNumber_;
}

void GPSDownloadedFont::ResetDownloadNumbers() {
    if (owner_)
        owner_->ResetDownloadNumbers();
}

GPSDownloadedFontRef::GPSDownloadedFontRef(GPSDownloadedFontOwner* owner)
    : GDownloadedFontRef(new GPSDownloadedFont(owner)) {}

GPSDownloadedFontRef::GPSDownloadedFontRef(GPSDownloadedFont* record)
    : GDownloadedFontRef(record) {}
