// The import of a PCM cartridge file: several PFM files one after the other, and a title.
// Each PFM is copied into a temporary file of the printer's temporary directory, imported
// as a PFM file and added to the target DIMM file; what cannot be used goes to the
// installer's error lists. The temporary files are removed again.
//
// Header (little-endian): at 4 the end of the PFM area, at 8 the title's offset (512 bytes
// are read there at most), at 12 the first PFM's offset. Each PFM holds its size at its
// offset 2; a PFM shorter than 117 bytes or ending past the area ends the import.
#pragma once

#include "fonts/storage/GFontImport.h"

#include <memory>

class GFontDimmFile;
class GFontImportErrors;
class GPfmFontImport;
class GPrinterContext;

class GPcmFontImport : public GFontImport {
public:
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kPfmAreaEndAt = 4;
    static constexpr size_t kTitleAt = 8;
    static constexpr size_t kFirstPfmAt = 12;
    static constexpr size_t kTitleSize = 512;
    static constexpr size_t kPfmSizeAt = 2;
    static constexpr const char16_t* kMemberTemplate = u"PCM&&&&&.PFM";

    // errors may be null: failures are then only counted out.
    GPcmFontImport(const KvWString& path, GPrinterContext& printer, GFontDimmFile& target,
                   GFontImportErrors* errors);
    ~GPcmFontImport() override;

    // 1 when at least one PFM was added to the target; the cartridge's title (when it has
    // one) then becomes the target's title.
    int Import() override;

    const KvWString& Title() const { return title_; }
    // The fonts the last import added.
    DWORD AddedCount() const { return added_; }

protected:
    // The import of one extracted PFM file.
    virtual std::unique_ptr<GPfmFontImport> NewPfmImport(const KvWString& path);

private:
    // Copies a PFM into a new temporary file: its path, or empty.
    KvWString Extract(const std::vector<char>& bytes);

    KvWString title_;
    GPrinterContext& printer_;
    GFontDimmFile& target_;
    GFontImportErrors* errors_;
    DWORD added_ = 0;
};
