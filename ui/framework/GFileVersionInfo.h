// The version resource of a file, as the about box shows it: the translations, the fixed
// file information and the named strings of the selected translation. Every read stays
// inside the block, whatever the block says of itself.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

class GFileVersionInfo {
public:
    // The twelve standard names, in the order AllStrings fills them.
    static constexpr int kNameCount = 12;
    static const char16_t* const kNames[kNameCount];
    // The longest module path read, and the longest language name.
    static constexpr DWORD kMaxPath = 520;
    static constexpr DWORD kMaxLanguageName = 256;
    // Words of the fixed information, and where each kind of block keeps it.
    static constexpr DWORD kFixedWords = 13;
    static constexpr DWORD kFixedOffset16 = 20;
    static constexpr DWORD kFixedOffset32 = 40;

    struct Strings {
        KvWString values[kNameCount];
    };

    GFileVersionInfo() = default;
    explicit GFileVersionInfo(HMODULE module);
    explicit GFileVersionInfo(const WCHAR* path);
    explicit GFileVersionInfo(const char* path);

    // Reads the file's block again; false when it has none.
    bool SetFile(const WCHAR* path);
    // Takes a block as a file's would be read (the block's own length is held to its size).
    void SetBlock(const void* data, DWORD size);
    // 0 when out of range.
    int SelectTranslation(DWORD index);
    bool IsLoaded() const { return !block_.empty(); }
    bool Is32Bit() const { return kind_ == 2; }
    DWORD Kind() const { return kind_; }
    DWORD TranslationCount() const { return translationCount_; }
    WORD Language() const { return language_; }
    WORD CodePage() const { return codePage_; }
    // The 13 words of the fixed information; 0 for a block too short or of no known kind.
    int FixedInfo(DWORD (&words)[kFixedWords]) const;
    // The named value of the selected translation: 1 with its text, 0 when missing.
    int StringValue(const char16_t* name, KvWString& text) const;
    int Comments(KvWString& t) const { return StringValue(kNames[0], t); }
    int CompanyName(KvWString& t) const { return StringValue(kNames[1], t); }
    int FileDescription(KvWString& t) const { return StringValue(kNames[2], t); }
    int FileVersion(KvWString& t) const { return StringValue(kNames[3], t); }
    int InternalName(KvWString& t) const { return StringValue(kNames[4], t); }
    int LegalCopyright(KvWString& t) const { return StringValue(kNames[5], t); }
    int LegalTrademarks(KvWString& t) const { return StringValue(kNames[6], t); }
    int OriginalFilename(KvWString& t) const { return StringValue(kNames[7], t); }
    int PrivateBuild(KvWString& t) const { return StringValue(kNames[8], t); }
    int ProductName(KvWString& t) const { return StringValue(kNames[9], t); }
    int ProductVersion(KvWString& t) const { return StringValue(kNames[10], t); }
    int SpecialBuild(KvWString& t) const { return StringValue(kNames[11], t); }
    void AllStrings(Strings& strings) const;
    // The language's name; a name longer than 256 characters is cut and answers 0.
    int LanguageName(KvWString& name) const;
    // The name of the selected code page; empty and 0 for one not in the table.
    int CodePageName(KvWString& name) const;
    static int CodePageName(WORD codePage, KvWString& name);

private:
    void ReadTranslations();

    std::vector<BYTE> block_;
    std::u16string path_;
    DWORD translationCount_ = 0;
    DWORD translationIndex_ = 0;
    WORD language_ = 0;
    WORD codePage_ = 0;
    DWORD kind_ = 0;
};
