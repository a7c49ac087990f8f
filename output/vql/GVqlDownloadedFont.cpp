/*
 * Hands out and gives back the printer ids of one realised font. The font's own id and one id per
 * 256-code block are each taken from the host's counter on first need and kept, so later calls
 * answer the same id. Release deletes those soft fonts unless the record is printer-resident,
 * gives the charged memory back to the driver and forgets the sent characters and glyphs. The
 * handle factories wrap a new record or a shared one.
 */
#include "output/vql/GVqlDownloadedFont.h"

DWORD GVqlDownloadedFont::FontId() {
    // Without a host the id stays 0 and is asked for again on the next call.
    if (fontId_ == 0 && host_)
        fontId_ = host_->NextSoftFontId();
    return fontId_;
}

DWORD GVqlDownloadedFont::BlockId(WORD code) {
    Block& block = blocks_[code >> 8];
    if (block.id == 0 && host_)
        block.id = host_->NextSoftFontId();
    return block.id;
}

BOOL GVqlDownloadedFont::ResetIds() {
    if (host_)
        host_->ResetSoftFontIds();
    return 1;
}

void GVqlDownloadedFont::Release() {
    // A record that holds no printer memory has nothing on the printer to delete.
    if (Bytes() == 0) {
        ClearCharge();
        ClearUsed();
        sentGlyphs_.Clear();
        return;
    }
    // A resident font has no soft fonts to delete, but its memory is still given back below.
    if (host_ && State() != kResident) {
        if (fontId_ != 0) {
            host_->DeleteSoftFont(fontId_);
            fontId_ = 0;
        }
        // The blocks keep their ids for the next download, which sends their headers again.
        for (Block& block : blocks_) {
            if (block.id != 0)
                host_->DeleteSoftFont(block.id);
            block.headerSent = 0;
        }
    }
    if (GDownloadedFontDriver* driver = Driver())
        driver->ReleaseDeviceMemory(Bytes());
    ClearCharge();
    ClearUsed();
    sentGlyphs_.Clear();
}

std::unique_ptr<GVqlDownloadedFontRef> GVqlDownloadedFontRef::Create(GDownloadedFontDriver* driver,
                                                                     GVqlSoftFontHost* host) {
    return std::make_unique<GVqlDownloadedFontRef>(new GVqlDownloadedFont(driver, host));
}

std::unique_ptr<GVqlDownloadedFontRef> GVqlDownloadedFontRef::NewRef() const {
    return std::make_unique<GVqlDownloadedFontRef>(Font());
}
