/*
 * Loads a file's version resource into an owned byte block and answers questions about it. SetFile
 * reads the block from disk, and SetBlock checks and stores a block before reading the translation
 * table and selecting its first entry. StringValue builds its query from the selected translation,
 * so SelectTranslation changes what every named string returns. Each pointer that VerQueryValueW
 * hands back is checked against the block, and each length is clipped to the bytes remaining.
 */
#include "ui/framework/GFileVersionInfo.h"

#include "platform/gdi/Version.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"

#include <cstdio>
#include <cstring>
#include <string>

const char16_t* const GFileVersionInfo::kNames[kNameCount] = {
    u"Comments",     u"CompanyName",    u"FileDescription", u"FileVersion",
    u"InternalName", u"LegalCopyright", u"LegalTrademarks", u"OriginalFilename",
    u"PrivateBuild", u"ProductName",    u"ProductVersion",  u"SpecialBuild",
};

namespace {

struct CodePageRow {
    WORD codePage;
    const char16_t* name;
};
constexpr CodePageRow kCodePages[] = {
    {0, u"7-bit ASCII"},
    {932, u"Windows, Japan (Shift - JIS X-0208)"},
    {949, u"Windows, Korea (Shift - KSC 5601)"},
    {950, u"Windows, Taiwan (GB5)"},
    {1200, u"Unicode"},
    {1250, u"Windows, Latin-2 (Eastern European)"},
    {1251, u"Windows, Cyrillic (Latin-6?)"},
    {1252, u"Windows, Multilingual"},
    {1253, u"Windows, Greek"},
    {1254, u"Windows, Turkish (Latin-5?)"},
    {1255, u"Windows, Hebrew"},
    {1256, u"Windows, Arabic"},
};

} // namespace

GFileVersionInfo::GFileVersionInfo(HMODULE module) {
    WCHAR path[kMaxPath + 1] = {};
    // A result of 0 means the call failed; then no file is loaded and the object stays empty.
    const DWORD n = GetModuleFileNameW(module, path, kMaxPath);
    if (n > 0 && n <= kMaxPath)
        SetFile(path);
}

GFileVersionInfo::GFileVersionInfo(const WCHAR* path) { SetFile(path); }

GFileVersionInfo::GFileVersionInfo(const char* path) {
    std::u16string wide;
    for (const char* c = path; c && *c; ++c)
        wide += char16_t(static_cast<unsigned char>(*c));
    SetFile(wide.c_str());
}

bool GFileVersionInfo::SetFile(const WCHAR* path) {
    block_.clear();
    // Everything is reset before anything can fail, so a failed load leaves IsLoaded false and no
    // translation.
    translationCount_ = translationIndex_ = 0;
    language_ = codePage_ = 0;
    path_ = path ? path : u"";
    if (!path)
        return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, handle, size, data.data()))
        return false;
    SetBlock(data.data(), size);
    return IsLoaded();
}

void GFileVersionInfo::SetBlock(const void* data, DWORD size) {
    block_.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    translationCount_ = translationIndex_ = 0;
    language_ = codePage_ = 0;
    // Fewer than 2 bytes cannot hold the length word, so the block is dropped.
    if (block_.size() < 2) {
        block_.clear();
        return;
    }
    // The block's own length bounds every query; it may not claim more than there is.
    WORD length = 0;
    std::memcpy(&length, block_.data(), sizeof length);
    if (length > block_.size()) {
        // A 300-byte block claiming 1000 has 300 written back into it; a block longer than 0xFFFF
        // bytes is capped at 0xFFFF.
        length = WORD(block_.size() < 0xFFFF ? block_.size() : 0xFFFF);
        std::memcpy(block_.data(), &length, sizeof length);
    }
    DWORD type = 0;
    WORD third = 0xFFFF;
    if (block_.size() >= 6)
        std::memcpy(&third, block_.data() + 4, sizeof third);
    const BOOL known = path_.empty() ? FALSE : GetBinaryTypeW(path_.c_str(), &type);
    // When GetBinaryTypeW can tell, a 32-bit binary gives kind 2. When it cannot (including when
    // there is no path), a word of 0 or 1 at offset 4 does. Otherwise kind_ is left as it was.
    if ((!known && (third == 0 || third == 1)) || (known && type == SCS_32BIT_BINARY))
        kind_ = 2;
    ReadTranslations();
}

void GFileVersionInfo::ReadTranslations() {
    LPVOID value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block_.data(), u"\\VarFileInfo\\Translation", &value, &size) || !value)
        return;
    const BYTE* at = static_cast<const BYTE*>(value);
    if (at < block_.data() || at > block_.data() + block_.size())
        return;
    const size_t room = size_t(block_.data() + block_.size() - at);
    // Each translation is 4 bytes, a language word then a code page word: 8 bytes available give 2
    // translations, and a reported size larger than the rest of the block is clipped.
    translationCount_ = DWORD((size < room ? size : room) / 4);
    SelectTranslation(0);
}

int GFileVersionInfo::SelectTranslation(DWORD index) {
    if (index >= translationCount_)
        return 0;
    LPVOID value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block_.data(), u"\\VarFileInfo\\Translation", &value, &size) || !value)
        return 0;
    const BYTE* entry = static_cast<const BYTE*>(value) + size_t(index) * 4;
    std::memcpy(&language_, entry, 2);
    std::memcpy(&codePage_, entry + 2, 2);
    translationIndex_ = index;
    return 1;
}

int GFileVersionInfo::FixedInfo(DWORD (&words)[kFixedWords]) const {
    std::memset(words, 0, sizeof words);
    DWORD offset = 0;
    if (kind_ == 1)
        offset = kFixedOffset16;
    else if (kind_ == 2)
        offset = kFixedOffset32;
    else
        return 0;
    // Kind 2 needs 40 + 13 × 4 = 92 bytes; a shorter block answers 0 with all words zeroed.
    if (block_.size() < offset + sizeof words)
        return 0;
    std::memcpy(words, block_.data() + offset, sizeof words);
    return 1;
}

int GFileVersionInfo::StringValue(const char16_t* name, KvWString& text) const {
    text = KvWString();
    if (block_.empty() || !name)
        return 0;
    char narrow[16];
    // Language 0x0409 with code page 1200 gives the key 040904B0, since 1200 is 0x4B0.
    std::snprintf(narrow, sizeof narrow, "%04X%04X", unsigned(language_), unsigned(codePage_));
    std::u16string path = u"\\StringFileInfo\\";
    for (const char* c = narrow; *c; ++c)
        path += char16_t(*c);
    path += u'\\';
    path += name;
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block_.data(), path.c_str(), &value, &length) || !value)
        return 0;
    const auto* at = static_cast<const BYTE*>(value);
    if (at < block_.data() || at > block_.data() + block_.size())
        return 0;
    // The room is counted in 16-bit characters, and the reported length is clipped to it.
    const size_t room = size_t(block_.data() + block_.size() - at) / 2;
    std::u16string_view chars(static_cast<const char16_t*>(value), length < room ? length : room);
    // The text stops at the first zero character inside the reported length.
    if (size_t end = chars.find(u'\0'); end != chars.npos)
        chars = chars.substr(0, end);
    text = KvWString(std::u16string(chars).c_str());
    return 1;
}

void GFileVersionInfo::AllStrings(Strings& strings) const {
    for (int i = 0; i < kNameCount; ++i)
        StringValue(kNames[i], strings.values[i]);
}

int GFileVersionInfo::LanguageName(KvWString& name) const {
    WCHAR buffer[kMaxLanguageName + 1] = {};
    const DWORD n = VerLanguageNameW(language_, buffer, kMaxLanguageName + 1);
    // At most 256 characters are kept, and the answer is 1 only when the reported length is
    // between 1 and 256.
    const DWORD kept = n < kMaxLanguageName ? n : kMaxLanguageName;
    name = KvWString(buffer, kept);
    return n > 0 && n <= kMaxLanguageName ? 1 : 0;
}

int GFileVersionInfo::CodePageName(KvWString& name) const { return CodePageName(codePage_, name); }

int GFileVersionInfo::CodePageName(WORD codePage, KvWString& name) {
    // Linear lookup in the code-page table; the first row with the same number wins.
    for (const CodePageRow& entry : kCodePages)
        if (entry.codePage == codePage) {
            name = KvWString(entry.name);
            return 1;
        }
    name = KvWString();
    return 0;
}
