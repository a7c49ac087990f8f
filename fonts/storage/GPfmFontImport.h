// The import of one PFM file (the metrics of one printer font) into a font record: the face
// name becomes the font name, the selection command of its driver information the selection
// text, and its character set and the symbol set the command names the record's codes.
// Then the font library of the product family ("PFMToFont" of QUOFNT32.DLL, named by
// resource string 13110) is asked to install a matching system font, and the system's font
// families tell whether one of the font's name is installed.
//
// The file is outside input: it must be shorter than 64,535 bytes and at least 117 long, and
// every field and text it points at (device, face, extension, driver information, selection
// command) must lie inside it.
#pragma once

#include "fonts/storage/GFontImport.h"

#include <string>

class GPrinterContext;

// The font library's entry: the PFM file's path (ANSI), a buffer for the installed family's
// name and its size, a 32-bit detail of a failure, and whether to add the point size to the
// name. 0 on success.
typedef int(WINAPI* GPfmToFontProc)(LPCSTR pfmPath, LPSTR familyName, int size, DWORD* detail,
                                    int addPointSize);

class GPfmFontImport : public GFontImport {
public:
    // A PFM file must be shorter than this, and at least kMinimumSize long.
    static constexpr size_t kMaximumSize = 64535;
    static constexpr size_t kMinimumSize = 117;
    // Fields of the PFM header.
    static constexpr size_t kItalicAt = 80;
    static constexpr size_t kWeightAt = 83;
    static constexpr size_t kCharSetAt = 85;
    static constexpr size_t kPixHeightAt = 88;
    static constexpr size_t kPitchAndFamilyAt = 90;
    static constexpr size_t kFirstCharAt = 95;
    static constexpr size_t kLastCharAt = 96;
    static constexpr size_t kDeviceAt = 101;
    static constexpr size_t kFaceAt = 105;
    // The extension after the header, or after the width table of a variable-pitch font.
    static constexpr size_t kExtensionAt = 117;
    static constexpr size_t kWidthTableExtensionAt = 121;
    // Inside the extension: the driver information's offset; inside that, the selection's.
    static constexpr size_t kDriverInfoAt = 22;
    static constexpr size_t kSelectionAt = 8;

    // Resource strings: the library's file name, and the text and caption of the notice that
    // the driver cannot install system fonts.
    static constexpr UINT kLibraryNameId = 13110;
    static constexpr UINT kUpdateTextId = 13111;
    static constexpr UINT kUpdateCaptionId = 13112;
    static constexpr const char16_t* kLibraryName = u"QUOFNTM.DLL";
    static constexpr int kFamilyNameSize = 128;

    // Selection modes: an escape sequence, or a "!"-delimited command; none before an import.
    enum SelectionMode { kEscapeSelection = 0, kDelimitedSelection = 1, kNoSelection = 3 };

    GPfmFontImport(const KvWString& path, GPrinterContext& printer);
    ~GPfmFontImport() override;

    int Import() override;

    int Mode() const { return mode_; }
    const KvWString& StatusText() const { return status_; }
    // The file held a face name: a failure after that is of a PFM file this driver cannot use.
    bool IsRecognized() const { return recognized_; }
    // A system font family of the font's name exists.
    bool IsInstalled() const { return installed_; }
    GPrinterContext& Printer() const { return printer_; }

    // The notice of a missing font library is shown once per process; this forgets that it
    // was (a new session of the host program, a test).
    static void ResetLibraryNotice();

    // The designation of a symbol set ("9R", "19U") as its record code, 0 when the table
    // lacks it; the code of a PFM character set.
    static WORD SymbolSetCode(const std::string& designation);
    static WORD CharSetCode(BYTE charSet);

protected:
    // Calls the font library with the file (it may rename the font), then looks for the
    // font's family and tells once per process when the library or its entry is missing.
    virtual void InstallSystemFont();
    // Whether a system font family has exactly that name.
    virtual bool IsFamilyInstalled(const KvWString& name);

private:
    // The import of the file's bytes.
    int Parse(const BYTE* bytes, size_t size);
    // Whether the text is a selection command the printer can use: sets the mode and the
    // part of the text that selects.
    bool TakeSelection(const std::string& text);

    GPrinterContext& printer_;
    int mode_ = kNoSelection;
    KvWString status_;
    bool recognized_ = false;
    bool installed_ = false;
    std::string selection_; // the selecting part, as the file holds it
};
