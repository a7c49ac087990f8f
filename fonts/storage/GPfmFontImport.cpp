/*
 * Reads a PFM file whole, checks every offset it follows against the bytes read, and builds a
 * device font record from the face name, the selection command and the derived codes. Import
 * resets the state and reads the file; Parse finds the selection through TakeSelection, which the
 * printer may veto, and derives codes from the two tables. Parse then writes the record and calls
 * InstallSystemFont, which may rename the font and decides IsInstalled. A process-wide flag limits
 * the missing-library notice to one showing until ResetLibraryNotice.
 */
#include "fonts/storage/GPfmFontImport.h"
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/FontReadFailure.h"
#include "fonts/storage/FontStyleSuffixes.h"
#include "fonts/storage/GDeviceFontFile.h"
#include "fonts/storage/GFontSelectionCheck.h"
#include "fonts/storage/GFontUIServices.h"

#include "kv/KvBinaryFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/MessageBox.h"
#include "platform/registry/Profile.h"
#include "platform/ui/User.h"
#include "winnt40/services/GPrinterContext.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char kEscape = '\x1B';
constexpr BYTE kScalableKind = 2;

// exchange tests and sets in one step, so even with concurrent imports only one caller shows the
// notice.
std::atomic<bool> gLibraryNoticeShown{false};

// The zero-terminated text at offset; false when it does not start, or end, inside the
// bytes.
bool TextAt(const BYTE* bytes, size_t size, size_t offset, std::string& text) {
    // An offset at or past the end fails before memchr, which is then bounded to the bytes that
    // remain.
    if (offset >= size)
        return false;
    const void* end = std::memchr(bytes + offset, 0, size - offset);
    if (!end)
        return false;
    // The text excludes its terminating zero; a zero right at offset gives an empty text that
    // still counts as found.
    text.assign(reinterpret_cast<const char*>(bytes) + offset,
                static_cast<const BYTE*>(end) - (bytes + offset));
    return true;
}

struct Designation {
    unsigned number;
    char letter;
    WORD code;
};
const Designation kDesignations[] = {
    {9, 'E', 208},  {5, 'T', 212},  {9, 'R', 209},  {9, 'G', 211},  {9, 'H', 213},
    {14, 'L', 7},   {9, 'V', 214},  {18, 'H', 216}, {18, 'C', 203}, {18, 'T', 206},
    {18, 'N', 207}, {19, 'K', 202}, {19, 'H', 205}, {19, 'T', 201}, {19, 'L', 215},
    {19, 'M', 5},   {20, 'C', 204}, {19, 'U', 210}, {579, 'L', 6},  {581, 'L', 8},
};

struct CharSet {
    BYTE charSet;
    WORD code;
};
// Looked up by CharSetCode; a character set not listed answers 210, the same code as character set
// 0.
const CharSet kCharSets[] = {
    {0, 210},   {2, 5},     {128, 202}, {129, 205}, {130, 216}, {134, 204}, {136, 206}, {161, 211},
    {162, 212}, {177, 213}, {178, 214}, {186, 215}, {204, 209}, {222, 201}, {238, 208},
};

struct FamilySearch {
    const KvWString* name;
    bool found;
};

// The found flag is rewritten on every call, but enumeration stops at the first match, so it ends
// true exactly when some family matched.
int CALLBACK NoteFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
    auto* search = reinterpret_cast<FamilySearch*>(data);
    search->found = *search->name == font->lfFaceName;
    return search->found ? 0 : 1; // found: the enumeration may stop
}

} // namespace

GPfmFontImport::GPfmFontImport(const KvWString& path, GPrinterContext& printer)
    : GFontImport(path), printer_(printer) {}

GPfmFontImport::~GPfmFontImport() = default;

void GPfmFontImport::ResetLibraryNotice() { gLibraryNoticeShown = false; }

WORD GPfmFontImport::SymbolSetCode(const std::string& designation) {
    size_t i = 0;
    uint64_t number = 0;
    // At most 9 digits are read, so number cannot overflow; a tenth digit is then taken as the
    // letter and fails the A-Z check. Example: "19U" gives number 19, i 2, letter 'U', and the
    // table answers 210.
    while (i < designation.size() && designation[i] >= '0' && designation[i] <= '9' && i < 9)
        number = number * 10 + uint64_t(designation[i++] - '0');
    // No leading digit, or digits with no letter after them, answers 0; characters after the
    // letter are ignored.
    if (i == 0 || i >= designation.size())
        return 0;
    const char letter = designation[i];
    if (letter < 'A' || letter > 'Z')
        return 0;
    // The designation's value is number x 32 + (letter - 64); the table holds its parts.
    for (const Designation& d : kDesignations)
        if (d.number == number && d.letter == letter)
            return d.code;
    return 0;
}

WORD GPfmFontImport::CharSetCode(BYTE charSet) {
    for (const CharSet& c : kCharSets)
        if (c.charSet == charSet)
            return c.code;
    return 210;
}

int GPfmFontImport::Import() {
    // Resets the mode, flags, selection and record so that a failed import leaves nothing from a
    // previous one.
    mode_ = kNoSelection;
    recognized_ = false;
    installed_ = false;
    selection_.clear();
    FreeRecord();
    KvBinaryFile file(PosixPath(Path()).c_str(), "rb");
    if (!file.isOpen() || !file.moveToEnd())
        return 0;
    const int64_t size = file.position();
    // Below 117 bytes, the header fields that Parse reads at fixed offsets (up to the face offset
    // at 105) would not all be present.
    if (size < int64_t(kMinimumSize) || size >= int64_t(kMaximumSize) || !file.moveTo(0))
        return 0;
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (!file.readChars(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
        NoteFontFileReadFailure(file.failure());
        return 0;
    }
    return Parse(bytes.data(), bytes.size());
}

bool GPfmFontImport::TakeSelection(const std::string& text) {
    std::string selecting;
    int mode;
    const size_t first = text.find('!');
    if (first != std::string::npos) {
        // "!...!selection!...": the part after the second "!" up to the third.
        const size_t second = text.find('!', first + 1);
        // With only one "!" there is no selecting part; with no third "!", the part runs to the
        // end. Example: "!a!19U!b" selects "19U".
        if (second == std::string::npos)
            return false;
        const size_t third = text.find('!', second + 1);
        selecting = text.substr(second + 1, third == std::string::npos ? std::string::npos
                                                                       : third - second - 1);
        mode = kDelimitedSelection;
    } else {
        // The escape form needs at least 4 characters starting with <ESC>(, for example
        // "<ESC>(8U".
        if (text.size() < 4 || text[0] != kEscape || text[1] != '(')
            return false;
        selecting = text;
        mode = kEscapeSelection;
    }
    // A printer without the check accepts any text; the whole text, not only the selecting part,
    // is checked.
    if (auto* check = dynamic_cast<GFontSelectionCheck*>(&printer_))
        if (!check->IsUsableFontSelection(KvCString(text.data(), uint32_t(text.size()))))
            return false;
    // The mode and selection change only on success, so a rejected first command leaves them unset
    // for the "~XL~" attempt.
    mode_ = mode;
    selection_ = selecting;
    return true;
}

int GPfmFontImport::Parse(const BYTE* bytes, size_t size) {
    std::string face;
    // A failure here leaves recognized_ false, so a caller can tell an unreadable file from an
    // unusable font.
    if (!TextAt(bytes, size, FontDwordAt(bytes, kFaceAt), face))
        return 0;
    SetName(WidenAnsi(face.data(), face.size()));
    recognized_ = true;

    std::string device;
    const bool postScript =
        TextAt(bytes, size, FontDwordAt(bytes, kDeviceAt), device) && device == "PostScript";
    const BYTE pitchAndFamily = bytes[kPitchAndFamilyAt];
    size_t extension = kExtensionAt;
    // The low bit set on a non-PostScript font moves the extension past a width table of 2 bytes
    // per character. Example: first 32 and last 255 give 121 + 2 x 223 = 567.
    if ((pitchAndFamily & 1) && !postScript) {
        const BYTE first = bytes[kFirstCharAt], last = bytes[kLastCharAt];
        if (last < first)
            return 0;
        extension = kWidthTableExtensionAt + 2 * size_t(last - first);
    }
    // Each offset that is followed must leave room for the 4-byte field read next inside the file.
    if (!FontBytesInside(size, extension, kDriverInfoAt + 4))
        return 0;
    const size_t driverInfo = FontDwordAt(bytes, extension + kDriverInfoAt);
    if (!FontBytesInside(size, driverInfo, kSelectionAt + 4))
        return 0;
    const size_t selectionAt = FontDwordAt(bytes, driverInfo + kSelectionAt);

    // The selection command, or the one after "~XL~" when the printer cannot use it.
    std::string text;
    // Without a zero before the file's end there is no fallback either, since the end of the first
    // command is unknown.
    const bool terminated = TextAt(bytes, size, selectionAt, text);
    bool usable = terminated && TakeSelection(text);
    if (!usable && terminated) {
        // The fallback is "~XL~" immediately after the first command's zero, followed by a second
        // zero-terminated command.
        const size_t after = selectionAt + text.size() + 1;
        std::string fallback;
        usable = FontBytesInside(size, after, 4) && std::memcmp(bytes + after, "~XL~", 4) == 0 &&
                 TextAt(bytes, size, after + 4, fallback) && TakeSelection(fallback);
    }
    if (!usable) {
        status_ = u" ( ";
        status_ += Path();
        status_ += u")";
        return 0;
    }
    SetSelectionText(WidenAnsi(selection_.data(), selection_.size()));

    // The symbol set the command names: mode 0 after "<ESC>(" up to the next escape, mode 1
    // after one character up to the next "!".
    std::string designation =
        selection_.substr(std::min<size_t>(mode_ == kEscapeSelection ? 2 : 1, selection_.size()));
    // Example: "<ESC>(19U<ESC>(s1P" becomes "19U". In delimited mode the selection holds no "!",
    // so everything after its first character is kept.
    designation =
        designation.substr(0, designation.find(mode_ == kEscapeSelection ? kEscape : '!'));
    const WORD designationCode = SymbolSetCode(designation);
    const WORD charSetCode = CharSetCode(bytes[kCharSetAt]);
    std::vector<WORD> codes{charSetCode};
    // Example: 19U (210) with character set 0 (210) are equal, so an escape command gets only
    // {210}; with character set 161 (211) it gets {210, 211}.
    if (designationCode != 0 && designationCode != charSetCode)
        codes = {designationCode, charSetCode};
    else if (mode_ == kDelimitedSelection)
        codes = {charSetCode, 207};

    // The record: the fixed part, the name and the selection text; word 0 holds the size.
    const size_t fixed = GDeviceFontFile::RecordLength(codes.size());
    // Each length counts one byte past its text, while memcpy below writes only the text itself.
    // Example: "Courier" gives a nameLength of 8.
    const size_t nameLength = face.size() + 1, selectionLength = selection_.size() + 1;
    // Example: "Courier" with a 10-character selection gives fixed + 2 + 8 + 11 = fixed + 21.
    const size_t recordSize = fixed + 2 + nameLength + selectionLength;
    if (!AllocRecord(recordSize))
        return 0;
    BYTE* record = MutableRecord();
    PutFontDword(record, GDeviceFontFile::kFixedLengthAt, DWORD(recordSize));
    PutFontWord(record, GDeviceFontFile::kNameLengthAt, WORD(nameLength));
    PutFontDword(record, GDeviceFontFile::kNameOffsetAt, DWORD(fixed));
    PutFontWord(record, GDeviceFontFile::kSelectionLengthAt, WORD(selectionLength));
    PutFontDword(record, GDeviceFontFile::kSelectionOffsetAt, DWORD(fixed + nameLength));
    PutFontWord(record, GDeviceFontFile::kWeightAt, FontWordAt(bytes, kWeightAt));
    // The italic flag is a single byte, widened to a word.
    PutFontWord(record, GDeviceFontFile::kItalicAt, bytes[kItalicAt]);
    record[GDeviceFontFile::kAttributeAt] = pitchAndFamily;
    record[GDeviceFontFile::kKindAt] = kScalableKind;
    PutFontWord(record, GDeviceFontFile::kHeightAt, FontWordAt(bytes, kPixHeightAt));
    PutFontWord(record, GDeviceFontFile::kCodeCountAt, WORD(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i)
        PutFontWord(record, GDeviceFontFile::kCodesAt + 2 * i, codes[i]);
    std::memcpy(record + fixed, face.data(), face.size());
    std::memcpy(record + fixed + nameLength, selection_.data(), selection_.size());

    // Installation runs before the style suffixes are added, so the library may replace the base
    // name and installed_ is judged on a name without suffixes.
    InstallSystemFont();
    KvWString name = Name();
    AppendStyleSuffixes(name, FontWordAt(bytes, kWeightAt), bytes[kItalicAt]);
    SetName(name);
    return 1;
}

void GPfmFontImport::InstallSystemFont() {
    GFontUIServices& services = GFontUIServices::Instance();
    KvWString libraryName = kLibraryName;
    // A resource string overrides the default file name; without one, kLibraryName stays.
    services.LoadResourceString(kLibraryNameId, libraryName);
    const KvWString libraryPath = InDriverDirectory(libraryName);

    bool missing = true;
    // Without a path nothing is loaded, and missing stays true.
    if (HMODULE library = libraryPath.isNull() ? nullptr : LoadLibraryW(libraryPath.data())) {
        // The wait cursor is shown only while the library is loaded and is restored before it is
        // freed.
        const HCURSOR previous = services.BeginWait();
        auto* pfmToFont = reinterpret_cast<GPfmToFontProc>(GetProcAddress(library, "PFMToFont"));
        if (pfmToFont) {
            // missing turns false as soon as the entry exists, whatever the call answers.
            missing = false;
            char family[kFamilyNameSize] = {};
            const int addPointSize =
                GetProfileIntW(u"TarnFonts", u"AddPtSizeToName", 1) == 0 ? 0 : 1;
            DWORD detail = 0;
            const KvCString path = NarrowAnsi(Path());
            const int result =
                pfmToFont(path.data(), family, kFamilyNameSize, &detail, addPointSize);
            // The library's name ends at its first zero within the buffer, or at its end.
            const size_t length = strnlen(family, kFamilyNameSize);
            // The font is renamed only on success with a non-empty name; otherwise the name and
            // status stay as they were.
            if (length && result == 0) {
                SetName(WidenAnsi(family, length));
                status_ = Name();
            }
            // Example: result 3 with detail 5 makes the status the path followed by " ( 3 , 5 ) ".
            if (result != 0) {
                char detailText[64];
                std::snprintf(detailText, sizeof detailText, " ( %d , %lu ) ", result,
                              static_cast<unsigned long>(detail));
                status_ = Path();
                status_ += KvWString(detailText);
            }
        }
        FreeLibrary(library);
        services.EndWait(previous);
    }
    // This check runs whether or not the library could be called.
    installed_ = IsFamilyInstalled(Name());
    if (missing && !gLibraryNoticeShown.exchange(true)) {
        KvWString text, caption;
        services.LoadResourceString(kUpdateTextId, text);
        services.LoadResourceString(kUpdateCaptionId, caption);
        services.ShowMessageBox(nullptr, text, caption, MB_ICONERROR);
    }
}

bool GPfmFontImport::IsFamilyInstalled(const KvWString& name) {
    if (name.isNull())
        return false;
    // Font enumeration needs a screen device context, which is released right after it.
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    FamilySearch search{&name, false};
    // A null family name enumerates one entry per family, which NoteFamily compares exactly with
    // name.
    EnumFontFamiliesW(screen, nullptr, &NoteFamily, reinterpret_cast<LPARAM>(&search));
    ReleaseDC(nullptr, screen);
    return search.found;
}
