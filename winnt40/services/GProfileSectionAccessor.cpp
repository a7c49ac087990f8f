/*
 * Implements one win.ini section through the system profile functions. The narrow name is kept for
 * the A functions. A widened copy is made once, in the constructor, for the W functions. Each call
 * opens and reads the profile afresh, and nothing is cached.
 */
#include "winnt40/services/GProfileSectionAccessor.h"

#include "model/StringConversions.h"
#include "platform/registry/Profile.h"

GProfileSectionAccessor::GProfileSectionAccessor(const char* section) : name_(section) {
    // The wide name is made once here, so the wide calls never convert the section name again.
    WidenString(name_, wideName_);
}

GProfileSectionAccessor::~GProfileSectionAccessor() = default;

LONG GProfileSectionAccessor::GetNumber(const char* key, LONG byDefault) {
    return LONG(GetProfileIntA(name_.data(), key, byDefault));
}

LONG GProfileSectionAccessor::GetNumber(const char16_t* key, LONG byDefault) {
    return LONG(GetProfileIntW(wideName_.data(), key, byDefault));
}

void GProfileSectionAccessor::GetText(KvCString& text, const char* key, const char* byDefault) {
    // The buffer starts zeroed and the read is capped at kTextLength. A longer value comes back
    // cut to 127 characters. A null default is read as the empty text.
    char buffer[kTextLength] = {};
    GetProfileStringA(name_.data(), key, byDefault ? byDefault : "", buffer, kTextLength);
    text = buffer;
}

void GProfileSectionAccessor::GetText(KvWString& text, const char16_t* key,
                                      const char16_t* byDefault) {
    char16_t buffer[kTextLength] = {};
    GetProfileStringW(wideName_.data(), key, byDefault ? byDefault : u"", buffer, kTextLength);
    text = KvWString(buffer);
}

BOOL GProfileSectionAccessor::SetText(const char* key, const char* text) {
    // A null key or text answers 0 without writing anything. Passing null to WriteProfileString
    // would delete the key or the whole section instead of storing a value.
    return key && text && WriteProfileStringA(name_.data(), key, text) ? 1 : 0;
}

BOOL GProfileSectionAccessor::SetText(const char16_t* key, const char16_t* text) {
    return key && text && WriteProfileStringW(wideName_.data(), key, text) ? 1 : 0;
}

BOOL GProfileSectionAccessor::RemoveKey(const char16_t* key) {
    // A null text passed to WriteProfileStringW deletes the key. A null key is refused, because
    // that would delete the whole section.
    return key && WriteProfileStringW(wideName_.data(), key, nullptr) ? 1 : 0;
}

void GProfileSectionAccessor::GetKeyNames(std::vector<KvWString>& names) {
    names.clear();
    // The list is the names one after another, each ended by a zero, with one more zero
    // after the last; a list that does not fit comes back cut to size - 2 characters.
    std::u16string list(1024, u'\0');
    DWORD length = 0;
    for (;;) {
        // A null key name makes the call list the section's key names instead of reading a value.
        length = GetProfileStringW(wideName_.data(), nullptr, u"", list.data(), DWORD(list.size()));
        // A result of size - 2 means the list was cut. The loop then doubles the buffer and reads
        // again. With 1024 units, a length of 1021 passes, while 1022 sends the loop round again
        // with 2048.
        if (length + 2 < list.size())
            break;
        list.assign(list.size() * 2, u'\0');
    }
    // Splits the list at each zero. For example, "a\0bc\0\0" with length 5 gives "a" and then
    // "bc".
    for (size_t start = 0; start < length;) {
        const size_t end = list.find(u'\0', start);
        names.push_back(KvWString(list.data() + start, uint32_t(end - start)));
        start = end + 1;
    }
}

BOOL GProfileSectionAccessor::RemoveAll() {
    // A null key and a null text together delete the entire section.
    return WriteProfileStringW(wideName_.data(), nullptr, nullptr) ? 1 : 0;
}
