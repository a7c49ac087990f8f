// A snapshot of the user's regional settings, the [Intl] section of win.ini: eleven numbers
// and twelve texts, each with its profile key and the default that stands when the key is
// missing. The operating-system factory fills one from the profile through the setters.
//
// Stored form after the object base's part: version word 1, the eleven numbers (32-bit
// signed) and the twelve texts (class-library string form), each in table order.
#pragma once

#include "kv/KvCString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

class GLocaleInfo : public MPersistentObject {
    M_CLASS(GLocaleInfo, MPersistentObject, 3, Data);
    M_STORED_FORM(GLocaleInfo);

public:
    static constexpr uint32_t kVersion = 1;

    // The fields in their stored order.
    enum Number {
        kCountry,
        kCurrencyDigits,
        kCurrencyFormat,
        kDateOrder,
        kDigits,
        kLeadingZero,
        kMeasure,
        kNegativeCurrency,
        kTimeFormat,
        kTimeLeadingZero,
        kLocale,
        kNumberCount
    };
    enum Text {
        kAm,
        kPm,
        kCountryName,
        kCurrencySymbol,
        kDateSeparator,
        kDecimalSeparator,
        kLanguage,
        kListSeparator,
        kLongDate,
        kShortDate,
        kThousandSeparator,
        kTimeSeparator,
        kTextCount
    };

    // The profile section, and each field's key and default.
    static constexpr char kSection[] = "Intl";
    struct NumberField {
        const char* key;
        LONG byDefault;
    };
    struct TextField {
        const char* key;
        const char* byDefault;
    };
    static const NumberField kNumberFields[kNumberCount];
    static const TextField kTextFields[kTextCount];

    // Every field at its default.
    GLocaleInfo();
    explicit GLocaleInfo(uint32_t key);
    // Key, serial number and every field; the texts share their bodies.
    GLocaleInfo(const GLocaleInfo& other) = default;
    GLocaleInfo& operator=(const GLocaleInfo& other);

    ~GLocaleInfo() override;
    // The same object; or the same class, equal keys, equal numbers and texts equal in
    // length and in every byte (letter case counts).
    bool IsSameContents(const MPersistentObject* other) const override;

    void SetCountry(LONG value) { numbers_[kCountry] = value; }
    void SetCurrencyDigits(LONG value) { numbers_[kCurrencyDigits] = value; }
    void SetCurrencyFormat(LONG value) { numbers_[kCurrencyFormat] = value; }
    void SetDateOrder(LONG value) { numbers_[kDateOrder] = value; }
    void SetDigits(LONG value) { numbers_[kDigits] = value; }
    void SetLeadingZero(LONG value) { numbers_[kLeadingZero] = value; }
    void SetMeasure(LONG value) { numbers_[kMeasure] = value; }
    void SetNegativeCurrency(LONG value) { numbers_[kNegativeCurrency] = value; }
    void SetTimeFormat(LONG value) { numbers_[kTimeFormat] = value; }
    void SetTimeLeadingZero(LONG value) { numbers_[kTimeLeadingZero] = value; }
    void SetLocale(LONG value) { numbers_[kLocale] = value; }
    // Each copies the zero-terminated text (null: empty).
    void SetAm(const char* text) { texts_[kAm] = text; }
    void SetPm(const char* text) { texts_[kPm] = text; }
    void SetCountryName(const char* text) { texts_[kCountryName] = text; }
    void SetCurrencySymbol(const char* text) { texts_[kCurrencySymbol] = text; }
    void SetDateSeparator(const char* text) { texts_[kDateSeparator] = text; }
    void SetDecimalSeparator(const char* text) { texts_[kDecimalSeparator] = text; }
    void SetLanguage(const char* text) { texts_[kLanguage] = text; }
    void SetListSeparator(const char* text) { texts_[kListSeparator] = text; }
    void SetLongDate(const char* text) { texts_[kLongDate] = text; }
    void SetShortDate(const char* text) { texts_[kShortDate] = text; }
    void SetThousandSeparator(const char* text) { texts_[kThousandSeparator] = text; }
    void SetTimeSeparator(const char* text) { texts_[kTimeSeparator] = text; }

    // The field of the tables' entry which.
    void SetNumber(Number which, LONG value) { numbers_[which] = value; }
    void SetText(Text which, const char* text) { texts_[which] = text; }
    LONG GetNumber(Number which) const { return numbers_[which]; }
    const KvCString& GetText(Text which) const { return texts_[which]; }

private:
    void SetDefaults();
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG numbers_[kNumberCount];
    KvCString texts_[kTextCount];
};
