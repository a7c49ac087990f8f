// The operating-system factory's profile section: one section of win.ini read and written
// through the system's profile functions.
#pragma once

#include "winnt40/services/GProfileSection.h"

class GProfileSectionAccessor : public GProfileSection {
public:
    explicit GProfileSectionAccessor(const char* section);
    ~GProfileSectionAccessor() override;

    const KvCString& Name() const override { return name_; }
    LONG GetNumber(const char* key, LONG byDefault) override;
    LONG GetNumber(const char16_t* key, LONG byDefault) override;
    void GetText(KvCString& text, const char* key, const char* byDefault) override;
    void GetText(KvWString& text, const char16_t* key, const char16_t* byDefault) override;
    BOOL SetText(const char* key, const char* text) override;
    BOOL SetText(const char16_t* key, const char16_t* text) override;
    BOOL RemoveKey(const char16_t* key) override;
    void GetKeyNames(std::vector<KvWString>& names) override;
    BOOL RemoveAll() override;

private:
    KvCString name_;
    // The name as the wide functions take it.
    KvWString wideName_;
};
