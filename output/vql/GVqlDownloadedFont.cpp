#include "output/vql/GVqlDownloadedFont.h"

DWORD GVqlDownloadedFont::FontId() {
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
    if (host_ && State() != kResident) {
        if (fontId_ != 0)
            host_->DeleteSoftFont(fontId_);
        for (const Block& block : blocks_)
            if (block.id != 0 && block.id != fontId_)
                host_->DeleteSoftFont(block.id);
    }
    if (GDownloadedFontDriver* driver = Driver(); driver && Bytes() != 0)
        driver->ReleaseDeviceMemory(Bytes());
    ClearCharge();
    ClearUsed();
    fontId_ = 0;
    blocks_.fill(Block{});
}

std::unique_ptr<GVqlDownloadedFontRef> GVqlDownloadedFontRef::Create(GDownloadedFontDriver* driver,
                                                                     GVqlSoftFontHost* host) {
    return std::make_unique<GVqlDownloadedFontRef>(new GVqlDownloadedFont(driver, host));
}

std::unique_ptr<GVqlDownloadedFontRef> GVqlDownloadedFontRef::NewRef() const {
    return std::make_unique<GVqlDownloadedFontRef>(Font());
}
