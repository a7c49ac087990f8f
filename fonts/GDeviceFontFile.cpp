#include "fonts/GDeviceFontFile.h"
#include "fonts/FontBytes.h"
#include "fonts/FontLocations.h"
#include "fonts/FontStyleSuffixes.h"

#include "fonts/GDeviceFontDescription.h"
#include "kv/KvBinaryFile.h"
#include "model/GDeviceFontList.h"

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

    RecordBytes(KvBinaryFile& file, uint64_t size) : file_(file) {
        if (size > kWholeFileLimit)
            return;
        whole_.resize(size_t(size));
        if (size && (!file.moveTo(0) ||
                     !file.readChars(reinterpret_cast<char*>(whole_.data()), whole_.size()))) {
            file.clearError();
            whole_.clear();
            return;
        }
        loaded_ = true;
    }

    // The length bytes at at, which the caller has checked lie inside the file; null on a
    // read error. Bytes read field by field go to scratch, and stay valid until it changes.
    const BYTE* At(uint64_t at, size_t length, std::vector<BYTE>& scratch) {
        if (loaded_)
            return whole_.data() + at;
        scratch.resize(length);
        if (length && (!file_.moveTo(int64_t(at)) ||
                       !file_.readChars(reinterpret_cast<char*>(scratch.data()), length)))
            return nullptr;
        return scratch.data();
    }

private:
    KvBinaryFile& file_;
    std::vector<BYTE> whole_;
    bool loaded_ = false;
};

// Reads a text of a record (length with its zero byte, at an offset inside the file) up to
// its first zero byte; false when it does not lie inside the file or cannot be read.
bool ReadText(RecordBytes& bytes, uint64_t fileSize, uint64_t at, WORD length,
              std::vector<BYTE>& scratch, KvCString& text) {
    if (at > fileSize || length > fileSize - at)
        return false;
    const BYTE* chars = bytes.At(at, length, scratch);
    if (!chars)
        return false;
    size_t n = 0;
    while (n < length && chars[n])
        ++n;
    text = KvCString(reinterpret_cast<const char*>(chars), uint32_t(n));
    return true;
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
    RecordBytes bytes(*file, size);
    std::vector<BYTE> recordScratch, textScratch;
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

        KvCString name, selection;
        if (!ReadText(bytes, size, at + FontDwordAt(record, kNameOffsetAt),
                      FontWordAt(record, kNameLengthAt), textScratch, name) ||
            !ReadText(bytes, size, at + FontDwordAt(record, kSelectionOffsetAt),
                      FontWordAt(record, kSelectionLengthAt), textScratch, selection)) {
            if (file->hasError())
                break;
            continue;
        }

        const WORD weight = FontWordAt(record, kWeightAt);
        const LONG italic = FontWordAt(record, kItalicAt);
        if (!list) {
            AppendStyleSuffixes(name, weight, italic);
            if (callback_)
                total_ += callback_(name, selection, record, argument_);
            continue;
        }

        GFontCodeList codes;
        bool has207 = false;
        for (WORD c = 0; c < codeCount; ++c) {
            const WORD code = FontWordAt(record, kCodesAt + 2 * size_t(c));
            has207 = has207 || code == 207;
            codes.Append(MapSymbolSetCode(code));
        }
        LONG tag = 16;
        if (codeCount == 1 || codes.At(1) == 3)
            tag = codes.At(0);
        else if (!has207)
            codes.Append(16);
        const BYTE attribute = record[kAttributeAt];
        const LONG scaling = ScalingClass(kind);
        const LONG recordFlag = scaling ? LONG(attribute & 1) : 1;
        const LONG style =
            (attribute & 0xF0) >= 0x10 && (attribute & 0xF0) <= 0x50 ? LONG(attribute & 0xF0) : 0;
        list->AddEntry(std::make_unique<GDeviceFontDescription>(
            name, selection, tag, std::move(codes), weight, italic, style, recordFlag, scaling,
            SHORT(FontWordAt(record, kHeightAt)), 0, group));
    }
}
