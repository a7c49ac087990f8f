// Text fonts of the tests' own, since the text font, its body and its width source are
// abstract: a width source that answers from a formula and counts what it is asked, a body
// that records the requests it is given, and a font of a chosen kind whose glyph is a bitmap
// the test sets. A suite that uses them registers the classes in one of its files
// (KV_REGISTER_CLASS, one line each).
#pragma once

#include "fonts/GFontWidthSource.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontBody.h"
#include "graphics/GByteBlock.h"
#include "kv/KvFactory.h"

#include <cstring>
#include <utility>
#include <vector>

class TestWidthSource : public GFontWidthSource {
    M_CLASS(TestWidthSource, GFontWidthSource, 0x7F50, Trusted);

public:
    static SHORT WidthOf(WORD code) { return SHORT(code % 7 + 3); }

    BOOL Widths(DWORD, WORD first, WORD last, GShortTable& widths) override {
        ++bulkCalls;
        if (failBulk || first < knownFirst || last > knownLast)
            return 0;
        widths = GShortTable(ULONG(last - first) + 1);
        for (uint32_t code = first; code <= last; ++code)
            widths.Set(code - first, WidthOf(WORD(code)));
        return 1;
    }
    BOOL Width(DWORD handle, WORD code, SHORT& width) override {
        ++singleCalls;
        lastHandle = handle;
        if (code < knownFirst || code > knownLast || code == missing)
            return 0;
        width = WidthOf(code);
        return 1;
    }
    DWORD GlyphQuery(DWORD handle, WORD cell, DWORD a, DWORD b) override {
        return handle * 1000000 + DWORD(cell) * 1000 + a + b;
    }
    DWORD GlyphDataQuery(DWORD, WORD cell, DWORD a, DWORD b) override { return cell + a * b; }
    bool IsSameContents(const MPersistentObject* other) const override {
        return other && other->classId() == classId();
    }

    WORD knownFirst = 0;
    WORD knownLast = 0xFFFF;
    int missing = -1;
    bool failBulk = false;
    int bulkCalls = 0;
    int singleCalls = 0;
    DWORD lastHandle = 0;
};

class TestTextFontBody : public GTextFontBody {
    M_CLASS(TestTextFontBody, GTextFontBody, 0x7F51, Trusted);

public:
    TestTextFontBody() { ++made; }
    TestTextFontBody(const GTextMetrics& metrics, const char* name, GFontWidthSource* source,
                     const GTextAngleBlock& angles = {})
        : GTextFontBody(metrics, KvCString(name), 5, 6, angles, source, 77) {
        ++made;
    }
    TestTextFontBody(const TestTextFontBody& other) : GTextFontBody(other) { ++made; }
    ~TestTextFontBody() override { ++deleted; }

    BOOL Query(const GTextString* text, LONG mode) override {
        queries.emplace_back(text, mode);
        return 7;
    }
    BOOL PrepareDownload(LONG mode, LONG value) override {
        downloads.emplace_back(mode, value);
        return 8;
    }
    BOOL PrepareCharacter(WORD code) override {
        walked.push_back(code);
        return code != failCode;
    }
    BOOL Prepare() override {
        ++prepares;
        return prepareAnswer;
    }

    std::vector<std::pair<const GTextString*, LONG>> queries;
    std::vector<std::pair<LONG, LONG>> downloads;
    std::vector<WORD> walked;
    int failCode = -1;
    int prepares = 0;
    BOOL prepareAnswer = 1;
    static inline int made = 0;
    static inline int deleted = 0;
};

class TestTextFont : public GTextFont {
    M_CLASS(TestTextFont, GTextFont, 0x7F52, Trusted);

public:
    TestTextFont() = default;
    TestTextFont(GTextFontBody* body, GJobCommandBuilder* owner, LONG fontKind = 2)
        : GTextFont(body, owner), kind(fontKind) {}
    TestTextFont(const TestTextFont& other) = default;

    LONG Kind() const override { return kind; }
    DWORD GlyphBitmap(WORD, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        cell = glyphCell;
        if (glyphBits.empty()) {
            bitmap = nullptr;
            return 0;
        }
        auto* data = new BYTE[glyphBits.size()];
        std::memcpy(data, glyphBits.data(), glyphBits.size());
        bitmap = new GByteBlock(data, uint32_t(glyphBits.size()), 1);
        return DWORD(glyphBits.size());
    }

    LONG kind = 2;
    GGlyphCell glyphCell;
    std::vector<BYTE> glyphBits;
};

// Characters 32 to 126, default character 32 (width 7) and break character 32.
inline GTextMetrics AsciiMetrics() {
    GTextMetrics metrics;
    metrics.firstChar = 32;
    metrics.lastChar = 126;
    metrics.defaultChar = 32;
    metrics.breakChar = 32;
    metrics.height = 100;
    return metrics;
}
