// A character converter on the platform's code pages, and a factory that makes it, for the
// tests of the font side (the module's own factory makes no converter).
//
// Code kinds to code pages: 17 Shift-JIS 932; 18 and 19 simplified Chinese 936; 20 and 21
// Korean 949; 23 traditional Chinese 950; 3 (symbol) the machine's ANSI code page. Johab
// (22) has no code page here: its codes convert to 0. A two-byte code is the lead byte
// times 256 plus the trail byte; a code that does not convert gives 0.
#pragma once

#include "fonts/unicode.h"
#include "platform/kernel/CodePage.h"
#include "winnt40/services/osfactry.h"

#include <atomic>

class CodePageConverter : public GCharConverter {
public:
    static UINT CodePageOf(int codeKind) {
        switch (codeKind) {
        case codekind::kSymbol:
            return CP_ACP;
        case codekind::kShiftJis:
            return 932;
        case codekind::kChineseSimplified:
        case codekind::kChineseSimplifiedWide:
            return 936;
        case codekind::kWansung:
        case codekind::kWansungWide:
            return 949;
        case codekind::kChineseTraditional:
            return 950;
        default:
            return 0xFFFFFFFFu;
        }
    }

    uint32_t ToWide(uint32_t code, int codeKind) override {
        const UINT page = CodePageOf(codeKind);
        if (page == 0xFFFFFFFFu || code > 0xFFFF)
            return 0;
        char bytes[2];
        int length = 0;
        if (code > 0xFF)
            bytes[length++] = char(code >> 8);
        bytes[length++] = char(code & 0xFF);
        WCHAR wide[2] = {};
        const int got = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
        return got == 1 ? wide[0] : 0;
    }

    uint32_t FromWide(uint32_t code, int codeKind) override {
        const UINT page = CodePageOf(codeKind);
        if (page == 0xFFFFFFFFu || code > 0xFFFF)
            return 0;
        const WCHAR wide = WCHAR(code);
        char bytes[4] = {};
        BOOL usedDefault = FALSE;
        const int got = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 4, nullptr,
                                            &usedDefault);
        if (got <= 0 || got > 2 || usedDefault)
            return 0;
        return got == 1 ? BYTE(bytes[0]) : uint32_t(BYTE(bytes[0])) << 8 | BYTE(bytes[1]);
    }
};

// A factory whose converter operation makes a CodePageConverter (none with makeNone) and
// counts its calls. Made with new: a factory made later deletes it.
class ConverterFactory : public GWinOSFactory {
public:
    GCharConverter* NewCharConverter() override {
        ++asked;
        return makeNone ? nullptr : new CodePageConverter;
    }
    HANDLE GetPrinterHandle(GPrinterContext&) override { return nullptr; }
    void GetStoreName(KvWString& name, GPrinterContext&) override { name = KvWString(); }

    std::atomic<int> asked{0};
    std::atomic<bool> makeNone{false};
};
