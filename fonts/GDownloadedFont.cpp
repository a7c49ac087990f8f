/*
 * Charges printer memory for a downloaded font through its driver and gives it back on release.
 * Also counts the references that keep a record alive.
 */
#include "fonts/GDownloadedFont.h"

GDownloadedFont::GDownloadedFont(GDownloadedFontDriver* driver) : driver_(driver) {}

GDownloadedFont::~GDownloadedFont() = default;

DWORD GDownloadedFont::AddBytes(DWORD n) {
    bytes_ += n;
    return driver_ ? driver_->ReserveDeviceMemory(n) : n;
}

void GDownloadedFont::Release() {
    // A record with nothing charged has nothing to delete or give back, so a second release does
    // nothing.
    if (bytes_ == 0)
        return;
    if (driver_) {
        if (state_ != kStateResident)
            driver_->DeleteFontByName(name_);
        driver_->ReleaseDeviceMemory(bytes_);
    }
    ClearCharge();
    used_.Clear();
}

void GDownloadedFont::ClearCharge() {
    characterCount_ = 0;
    bytes_ = 0;
}

GDownloadedFontRef::GDownloadedFontRef(GDownloadedFont* record) : record_(record) {
    ++record_->references_;
}

GDownloadedFontRef::~GDownloadedFontRef() {
    if (--record_->references_ == 0)
        delete record_;
}
