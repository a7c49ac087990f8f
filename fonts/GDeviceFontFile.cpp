#include "fonts/GDeviceFontFile.h"
#include "fonts/FontBytes.h"
#include "fonts/FontLocations.h"
#include "fonts/FontStyleSuffixes.h"

#include "fonts/GDeviceFontDescription.h"
#include "kv/KvBinaryFile.h"
#include "model/GDeviceFontList.h"

#include <memory>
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

// Reads a text of a record (length with its zero byte, at an offset inside the file) up to
// its first zero byte; false when it does not lie inside the file or cannot be read.
bool ReadText(KvBinaryFile& file, uint64_t fileSize, uint64_t at, WORD length,
              std::vector<char>& buffer, KvCString& text) {
    if (at > fileSize || length > fileSize - at)
        return false;
    buffer.resize(length);
    if (length && (!file.moveTo(int64_t(at)) || !file.readChars(buffer.data(), length)))
        return false;
    size_t n = 0;
    while (n < length && buffer[n])
        ++n;
    text = KvCString(buffer.data(), uint32_t(n));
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
    std::vector<BYTE> record;
    std::vector<char> text;
    for (DWORD i = 0; i < count; ++i) {
        const uint64_t at = RecordOffset(i);
        if (!FontBytesInside(size, at, RecordLength(1)))
            continue;
        record.resize(RecordLength(1));
        if (!file->moveTo(int64_t(at)) ||
            !file->readChars(reinterpret_cast<char*>(record.data()), record.size()))
            break;
        const BYTE kind = record[kKindAt];
        if (list && (kind & kSwitchedOff))
            continue;
        const WORD codeCount = FontWordAt(record.data(), kCodeCountAt);
        if (codeCount == 0 || !FontBytesInside(size, at, RecordLength(codeCount)))
            continue;
        record.resize(RecordLength(codeCount));
        if (codeCount > 1 &&
            !file->readChars(reinterpret_cast<char*>(record.data()) + RecordLength(1),
                             2 * size_t(codeCount - 1)))
            break;

        KvCString name, selection;
        if (!ReadText(*file, size, at + FontDwordAt(record.data(), kNameOffsetAt),
                      FontWordAt(record.data(), kNameLengthAt), text, name) ||
            !ReadText(*file, size, at + FontDwordAt(record.data(), kSelectionOffsetAt),
                      FontWordAt(record.data(), kSelectionLengthAt), text, selection)) {
            if (file->hasError())
                break;
            continue;
        }

        const WORD weight = FontWordAt(record.data(), kWeightAt);
        const LONG italic = FontWordAt(record.data(), kItalicAt);
        if (!list) {
            AppendStyleSuffixes(name, weight, italic);
            if (callback_)
                total_ += callback_(name, selection, record.data(), argument_);
            continue;
        }

        GFontCodeList codes;
        bool has207 = false;
        for (WORD c = 0; c < codeCount; ++c) {
            const WORD code = FontWordAt(record.data(), kCodesAt + 2 * size_t(c));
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
            name, selection, tag, codes, weight, italic, style, recordFlag, scaling,
            SHORT(FontWordAt(record.data(), kHeightAt)), 0, group));
    }
}
