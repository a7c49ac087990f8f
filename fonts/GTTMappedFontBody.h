// The font body that reads a TrueType font file: the file is mapped read-only and its tables
// are found through the big-endian table directory. A table whose directory record points
// outside the file counts as absent; a font collection ("ttcf") or a file too short for its
// directory has no tables at all, and so fails the required-tables test.
//
// Stored form after the body's part: version word 1, the file's name (a wide string), its
// size and the checksum adjustment of its "head" table (32-bit each). A restored body maps
// the file again; when the file's size or checksum differs from the stored ones the font has
// changed, and every table, glyph and value cached from the old one is dropped.
#pragma once

#include "fonts/ttftfile.h"
#include "kv/KvWString.h"

#include <cstdint>

class GTTMappedFontBody : public GTTFontFileBody {
    M_CLASS(GTTMappedFontBody, GTTFontFileBody, 861, Trusted);
    M_STORED_FORM(GTTMappedFontBody);

public:
    static constexpr uint32_t kVersion = 1;

    GTTMappedFontBody();
    // The body of font id for the file of that name (a Windows or POSIX path).
    GTTMappedFontBody(DWORD fontId, const KvWString& fileName);
    // The same file, mapped anew, without the caches.
    GTTMappedFontBody(const GTTMappedFontBody& other);
    GTTMappedFontBody& operator=(const GTTMappedFontBody&) = delete;
    ~GTTMappedFontBody() override;

    uint32_t ReadWholeTable(uint32_t table, GByteBlock*& block) override;
    uint32_t ReadTablePart(uint32_t table, uint32_t offset, BYTE* buffer, uint32_t count) override;
    uint32_t TableLengthOf(uint32_t table) override;
    BOOL IsCachingOn() override { return 1; }
    // A file body makes no second kind of glyph data.
    uint32_t MakeGlyphImage(uint32_t glyph, const GGlyphDescription& description,
                            GByteBlock*& block) override;

    bool IsMapped() const { return data_ != nullptr; }
    const KvWString& FileName() const { return fileName_; }
    // Reads of the font's bytes since the body was made (whole tables and parts).
    uint32_t FileReads() const { return fileReads_; }

private:
    struct TableRecord {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    void Map();
    void Unmap();
    uint32_t HeadChecksum() const;

    KvWString fileName_;
    const BYTE* data_ = nullptr;
    uint32_t size_ = 0;
    TableRecord tables_[tttable::kCount] = {};
    uint32_t fileReads_ = 0;
};
