// The installer of one font DIMM: PFM and PCM files picked by the user become the fonts of a
// new data file for the first free DIMM location; picked font data files (".tnd") are copied
// into the driver's directory and become DIMMs of their own. What cannot be used is listed
// by kind for the error dialog.
//
// A copied data file never replaces a file already there or a file another DIMM uses: it
// gets a name of its own. A data file picked from the driver's directory itself is
// registered where it lies.
#pragma once

#include "fonts/storage/GFontImportErrors.h"
#include "ui/framework/GUIElement.h"

#include <vector>

class GPrinterContext;

class GDimmInstaller : public GUIElement, public GFontImportErrors {
public:
    static constexpr const char16_t* kDefaultName = u"New Font Dimm";

    explicit GDimmInstaller(GUISession* session);
    GDimmInstaller(GUISession* session, GPrinterContext* printer);

    // The first free DIMM location (6-9), looked up again while there is none; 10: none.
    int FreeLocation();
    const KvWString& Name() const { return name_; }
    void SetName(const KvWString& name) { name_ = name; }

    // Forgets the files picked before; the names are kept upper-cased.
    void SetPicked(const std::vector<KvWString>& names);
    const std::vector<KvWString>& Picked() const { return picked_; }

    // Installs the picked files of the directory that match the pattern ("*.tnd": data
    // files, else imports): 1 when something was installed.
    int Install(const KvWString& directory, const KvWString& pattern);

    const std::vector<KvWString>& FormatErrors() const { return formatErrors_; }
    const std::vector<KvWString>& UnsupportedFormats() const { return unsupported_; }
    const std::vector<KvWString>& FontsToInstall() const { return toInstall_; }
    bool HasErrors() const {
        return !formatErrors_.empty() || !unsupported_.empty() || !toInstall_.empty();
    }

    // The data files Install wrote anew (copies and imports), which the DIMMs added name: a
    // configuration dialog that is cancelled deletes them with those DIMMs.
    const std::vector<KvWString>& WrittenFiles() const { return written_; }

    void AddFormatError(const KvWString& file) override { formatErrors_.push_back(file); }
    void AddUnsupportedFormat(const KvWString& file) override { unsupported_.push_back(file); }
    void AddFontToInstall(const KvWString& font) override { toInstall_.push_back(font); }

private:
    bool IsPicked(const KvWString& name) const;
    int Import(const std::vector<KvWString>& names, const std::vector<KvWString>& paths);
    // Copies the data file into the driver's directory and registers it for the free
    // location: false when it is no usable data file (no regular file, larger than a font
    // data file can be, or damaged as the judgement of font data files finds it) or cannot
    // be copied or registered; writeFailed tells that the copy could not be written, which
    // was told with the file and the reason (the file picked is no file with errors).
    bool Register(const KvWString& path, bool& writeFailed);
    // Where a picked data file goes in the driver's directory.
    KvWString CopyTarget(const KvWString& path);

    GPrinterContext* printer_;
    KvWString name_;
    int location_;
    std::vector<KvWString> picked_;
    std::vector<KvWString> formatErrors_;
    std::vector<KvWString> unsupported_;
    std::vector<KvWString> toInstall_;
    std::vector<KvWString> written_;
};
