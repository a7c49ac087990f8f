// One entry of the font manager's lists: two names, two numbers, flags and named options.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class GFontEntryRecord {
public:
    struct Option {
        KvWString name;
        DWORD value = 0;
    };

    GFontEntryRecord(const KvWString& firstName, const KvWString& secondName, DWORD flags)
        : firstName_(firstName), secondName_(secondName), flags_(flags) {}
    GFontEntryRecord(const GFontEntryRecord&) = default;
    GFontEntryRecord& operator=(const GFontEntryRecord&) = default;
    virtual ~GFontEntryRecord() = default;

    // Both names, both numbers and every option equal (the flags are not compared).
    virtual bool Equals(const GFontEntryRecord& other) const;
    bool operator==(const GFontEntryRecord& other) const { return Equals(other); }

    const KvWString& Name() const { return firstName_; }
    const KvWString& SecondName() const { return secondName_; }
    DWORD Flags() const { return flags_; }
    void SetNumbers(DWORD first, DWORD second) {
        firstNumber_ = first;
        secondNumber_ = second;
    }
    void AddOption(const KvWString& name, DWORD value) { options_.push_back({name, value}); }
    DWORD OptionCount() const { return DWORD(options_.size()); }
    // The option's value with its name; 0 and an empty name out of range.
    DWORD OptionAt(DWORD index, KvWString& name) const;
    // Sets the value of the option of that name: 1, marking the record modified; 0 when no
    // option has the name.
    int SetOptionValue(const KvWString& name, DWORD value);
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

private:
    KvWString firstName_;
    KvWString secondName_;
    DWORD firstNumber_ = 0;
    DWORD secondNumber_ = 0;
    DWORD flags_ = 0;
    bool modified_ = false;
    std::vector<Option> options_;
};
