#include "fonts/storage/GDeviceFontFile.h"
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontStyleSuffixes.h"

#include "fonts/description/GDeviceFontDescription.h"
#include "kv/KvBinaryFile.h"
#include "model/GDeviceFontList.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The scaling class of a record's kind (2, 3, 4: scalable), 0 for a fixed-size font.
LONG ScalingClass(BYTE kind) {
    switch (kind & 0x7F) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 5;
    default:
        return 0;
    }
}

// The file's bytes as the records ask for them: from one read of the whole file when it
// is of a size worth holding (a list is read each time a printer object loads its fonts, and
// a positioned read per field cost more than the fonts themselves), else field by field.
class RecordBytes {
public:
    // Files up to this size are read whole.
    static constexpr uint64_t kWholeFileLimit = 64u << 20;

    // A failed read of the whole file goes to failure before the file's error is cleared
    // for the reads field by field.
    RecordBytes(KvBinaryFile& file, uint64_t size, KvFileFailure& failure) : file_(file) {
        if (size > kWholeFileLimit)
            return;
        // Every byte is read over at once: no need to clear them first.
        whole_ = std::make_unique_for_overwrite<BYTE[]>(size_t(size));
        if (size &&
            (!file.moveTo(0) || !file.readChars(reinterpret_cast<char*>(whole_.get()), size))) {
            failure = file.failure();
            file.clearError();
            whole_.reset();
            return;
        }
        loaded_ = true;
    }

    // The length bytes at at, which the caller has checked lie inside the file; null on a
    // read error. Bytes read field by field go to scratch, and stay valid until it changes.
    const BYTE* At(uint64_t at, size_t length, std::vector<BYTE>& scratch) {
        if (loaded_)
            return whole_.get() + at;
        scratch.resize(length);
        if (length && (!file_.moveTo(int64_t(at)) ||
                       !file_.readChars(reinterpret_cast<char*>(scratch.data()), length)))
            return nullptr;
        return scratch.data();
    }

private:
    KvBinaryFile& file_;
    std::unique_ptr<BYTE[]> whole_;
    bool loaded_ = false;
};

// A text of a record where it lies: its characters up to its first zero byte.
struct RecordText {
    const char* chars = nullptr;
    uint32_t length = 0;
};

// Finds a text of a record (length with its zero byte, at an offset inside the file); false
// when it does not lie inside the file or cannot be read. Read field by field, the text lies
// in scratch.
bool FindText(RecordBytes& bytes, uint64_t fileSize, uint64_t at, WORD length,
              std::vector<BYTE>& scratch, RecordText& text) {
    if (at > fileSize || length > fileSize - at)
        return false;
    const BYTE* chars = bytes.At(at, length, scratch);
    if (!chars)
        return false;
    uint32_t n = 0;
    while (n < length && chars[n])
        ++n;
    text = {reinterpret_cast<const char*>(chars), n};
    return true;
}

// The font's symbol-set numbers and its tag from the record's codes: room for exactly the
// codes the list will hold, the 16 appended to a font without a default set included.
GFontCodeList CodesOf(const BYTE* record, WORD codeCount, LONG& tag) {
    using F = GDeviceFontFile;
    bool has207 = false;
    for (WORD c = 0; c < codeCount; ++c)
        has207 = has207 || FontWordAt(record, F::kCodesAt + 2 * size_t(c)) == 207;
    const bool ownDefault =
        codeCount == 1 || MapSymbolSetCode(FontWordAt(record, F::kCodesAt + 2)) == 3;
    const bool append16 = !ownDefault && !has207;
    GFontCodeList codes(uint32_t(codeCount) + (append16 ? 1 : 0));
    // Made with room for every code, the list takes each without growing.
    for (WORD c = 0; c < codeCount; ++c)
        (void)codes.Append(MapSymbolSetCode(FontWordAt(record, F::kCodesAt + 2 * size_t(c))));
    tag = ownDefault ? codes.At(0) : 16;
    if (append16)
        (void)codes.Append(16);
    return codes;
}

} // namespace

GDeviceFontFile::GDeviceFontFile(GPrinterContext& printer, int index)
    : GFontStorageFile(printer, index) {}

GDeviceFontFile::~GDeviceFontFile() = default;

GDeviceFontList* GDeviceFontFile::ReadFontList() {
    if (!IsOpen())
        return nullptr;
    DWORD key = 0;
    if (!HasDirectory())
        ReadData(key);
    auto* list = new GDeviceFontList(LocationKey());
    ReadRecords(list);
    list->SetWord(Revision());
    return list;
}

LONG GDeviceFontFile::EnumerateFonts(GFontRecordCallback callback, void* argument) {
    callback_ = callback;
    argument_ = argument;
    total_ = 0;
    if (IsOpen()) {
        DWORD key = 0;
        if (!HasDirectory())
            ReadData(key);
        ReadRecords(nullptr);
    }
    const LONG total = total_;
    callback_ = nullptr;
    argument_ = nullptr;
    total_ = 0;
    return total;
}

void GDeviceFontFile::ReadRecords(GDeviceFontList* list) {
    KvBinaryFile* file = File();
    if (!file || !HasDirectory())
        return;
    const uint64_t size = FileSize();
    const GFontLocation* location = FontLocationAt(Index());
    const LONG group = location ? location->group : 0;
    const DWORD count = FontCount();
    // Room for every font at once. A record takes at least its fixed part, so a count that
    // the file cannot hold (offsets shared or past its end) reserves no more than it could.
    if (list)
        list->ReserveEntries(DWORD(std::min<uint64_t>(count, size / RecordLength(1))));
    KvFileFailure wholeRead;
    RecordBytes bytes(*file, size, wholeRead);
    // The fonts past a bad spot are still read where they can be, yet what is read is not
    // the whole file: the failure is kept (and the file is not written anew from it).
    NoteReadFailure(wholeRead);
    std::vector<BYTE> recordScratch, nameScratch, selectionScratch;
    // Enumeration hands each record's texts to the callback and keeps none: two strings
    // serve every record.
    KvCString enumeratedName, enumeratedSelection;
    // A record or text lying outside the file is passed over and the later records are still
    // read: the DIMM editor writes the file anew from what it reads here, and stopping at the
    // damage would lose every font after it.
    for (DWORD i = 0; i < count; ++i) {
        const uint64_t at = RecordOffset(i);
        if (!FontBytesInside(size, at, RecordLength(1)))
            continue;
        const BYTE* record = bytes.At(at, RecordLength(1), recordScratch);
        if (!record)
            break;
        const BYTE kind = record[kKindAt];
        if (list && (kind & kSwitchedOff))
            continue;
        const WORD codeCount = FontWordAt(record, kCodeCountAt);
        if (codeCount == 0 || !FontBytesInside(size, at, RecordLength(codeCount)))
            continue;
        record = bytes.At(at, RecordLength(codeCount), recordScratch);
        if (!record)
            break;

        RecordText name, selection;
        if (!FindText(bytes, size, at + FontDwordAt(record, kNameOffsetAt),
                      FontWordAt(record, kNameLengthAt), nameScratch, name) ||
            !FindText(bytes, size, at + FontDwordAt(record, kSelectionOffsetAt),
                      FontWordAt(record, kSelectionLengthAt), selectionScratch, selection)) {
            if (file->hasError())
                break;
            continue;
        }

        const WORD weight = FontWordAt(record, kWeightAt);
        const LONG italic = FontWordAt(record, kItalicAt);
        if (!list) {
            enumeratedName.splice(0, enumeratedName.length(), name.chars, name.length);
            enumeratedSelection.splice(0, enumeratedSelection.length(), selection.chars,
                                       selection.length);
            AppendStyleSuffixes(enumeratedName, weight, italic);
            if (callback_)
                total_ += callback_(enumeratedName, enumeratedSelection, record, argument_);
            continue;
        }

        LONG tag = 0;
        GFontCodeList codes = CodesOf(record, codeCount, tag);
        const BYTE attribute = record[kAttributeAt];
        const LONG scaling = ScalingClass(kind);
        const LONG recordFlag = scaling ? LONG(attribute & 1) : 1;
        const LONG style =
            (attribute & 0xF0) >= 0x10 && (attribute & 0xF0) <= 0x50 ? LONG(attribute & 0xF0) : 0;
        list->AddEntry(GDeviceFontDescription(
            KvCString(name.chars, name.length), KvCString(selection.chars, selection.length), tag,
            std::move(codes), weight, italic, style, recordFlag, scaling,
            SHORT(FontWordAt(record, kHeightAt)), 0, group));
    }
    NoteReadFailure(file->failure());
}
