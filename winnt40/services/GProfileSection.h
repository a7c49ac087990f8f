// One section of win.ini as the driver reads and writes it: the abstract interface, whose
// implementation the operating-system factory provides (GProfileSectionAccessor); the
// factory reads the user's regional settings, section [Intl], through it. Keys and section
// names are case-insensitive, as win.ini's are; a text read is at most kTextLength - 1
// characters long.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class GProfileSection {
public:
    // The room a text read gets, terminator included.
    static constexpr DWORD kTextLength = 128;

    GProfileSection() = default;
    GProfileSection(const GProfileSection&) = delete;
    GProfileSection& operator=(const GProfileSection&) = delete;
    virtual ~GProfileSection();

    // The section's name.
    virtual const KvCString& Name() const = 0;
    // The key's value read as a signed decimal number; byDefault when the key is missing.
    virtual LONG GetNumber(const char* key, LONG byDefault) = 0;
    virtual LONG GetNumber(const char16_t* key, LONG byDefault) = 0;
    // The key's text; byDefault (null: the empty text) when the key is missing.
    virtual void GetText(KvCString& text, const char* key, const char* byDefault) = 0;
    virtual void GetText(KvWString& text, const char16_t* key, const char16_t* byDefault) = 0;
    // Stores the text under the key: 1, or 0 when it could not be stored.
    virtual BOOL SetText(const char* key, const char* text) = 0;
    virtual BOOL SetText(const char16_t* key, const char16_t* text) = 0;
    // Removes the key: 1, or 0 when the profile could not be changed.
    virtual BOOL RemoveKey(const char16_t* key) = 0;
    // The names of the section's keys, in their order.
    virtual void GetKeyNames(std::vector<KvWString>& names) = 0;
    // Removes the whole section: 1, or 0 when the profile could not be changed.
    virtual BOOL RemoveAll() = 0;
};
