// The fonts of a storage location's font data file: read into a device font list (list
// mode: every font that is switched on) or handed to a callback one record at a time
// (enumeration mode: every usable record, switched off or not). Records that do not lie
// inside the file, whose name or selection text runs past it, or that list no symbol set are
// skipped; texts end at their first zero byte within their declared lengths.
//
// Font record (offsets from its start, little-endian): fixed length (26 + 2 x code count),
// name length (16-bit, with its zero byte) and offset, selection length (16-bit) and offset,
// weight (16-bit), italic (16-bit), attribute byte (bit 0 record flag, high nibble style),
// kind byte (bit 7: switched off; low bits 2, 3, 4 the scalable kinds), height (16-bit),
// code count (16-bit) and the symbol-set codes (16-bit each).
#pragma once

#include "fonts/storage/GFontStorageFile.h"
#include "kv/KvCString.h"

class GDeviceFontList;

// Gets each usable record of a file: its name with the style suffixes, its selection text,
// the fixed record (26 + 2 x code count bytes, the count at offset 24) and the caller's
// argument; answers a number that the enumeration adds up.
typedef LONG (*GFontRecordCallback)(const KvCString& name, const KvCString& selection,
                                    const BYTE* record, void* argument);

class GDeviceFontFile : public GFontStorageFile {
public:
    // Offsets inside a font record.
    static constexpr size_t kFixedLengthAt = 0;
    static constexpr size_t kNameLengthAt = 4;
    static constexpr size_t kNameOffsetAt = 6;
    static constexpr size_t kSelectionLengthAt = 10;
    static constexpr size_t kSelectionOffsetAt = 12;
    static constexpr size_t kWeightAt = 16;
    static constexpr size_t kItalicAt = 18;
    static constexpr size_t kAttributeAt = 20;
    static constexpr size_t kKindAt = 21;
    static constexpr size_t kHeightAt = 22;
    static constexpr size_t kCodeCountAt = 24;
    static constexpr size_t kCodesAt = 26;
    // The kind byte's bit of a switched-off font.
    static constexpr BYTE kSwitchedOff = 0x80;

    // The fixed length of a record with that many codes.
    static constexpr size_t RecordLength(size_t codes) { return kCodesAt + 2 * codes; }

    GDeviceFontFile(GPrinterContext& printer, int index);
    ~GDeviceFontFile() override;

    // A new list (key: the location key, word: the file's revision) of every font that is
    // switched on; empty for an open file without a directory. Null when no file is open.
    // Loads the directory first when it is not loaded.
    virtual GDeviceFontList* ReadFontList();
    // Hands every usable record to the callback; the sum of its answers (0 without an open
    // file).
    virtual LONG EnumerateFonts(GFontRecordCallback callback, void* argument);

private:
    // Reads the records into list (list mode) or to the callback (list null).
    void ReadRecords(GDeviceFontList* list);

    GFontRecordCallback callback_ = nullptr;
    void* argument_ = nullptr;
    LONG total_ = 0;
};
