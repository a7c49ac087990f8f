/*
 * Holds the regional settings in two fixed arrays indexed by the Number and Text enums, filled
 * from the key and default tables when an object is built. The tables, the arrays, the setters and
 * the stored form all share one index order, so Save and Restore walk each array front to back.
 * The comparison checks class and key before it compares both arrays element by element.
 */
#include "model/GLocaleInfo.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <iterator>

KV_REGISTER_CLASS(GLocaleInfo);

// Entries must stay in enum order: SetDefaults copies defaults by index, so a swapped entry gives
// a field another key's default.
const GLocaleInfo::NumberField GLocaleInfo::kNumberFields[kNumberCount] = {
    {"iCountry", 1}, {"iCurrDigits", 2}, {"iCurrency", 0}, {"iDate", 0},
    {"iDigits", 2},  {"iLZero", 1},      {"iMeasure", 1},  {"iNegCurr", 1},
    {"iTime", 0},    {"iTLZero", 0},     {"Locale", 409},
};

const GLocaleInfo::TextField GLocaleInfo::kTextFields[kTextCount] = {
    {"s1159", "AM"},          {"s2359", "PM"},    {"sCountry", "United States"},
    {"sCurrency", "$"},       {"sDate", "/"},     {"sDecimal", "."},
    {"sLanguage", "ENU"},     {"sList", ","},     {"sLongDate", "dddd, MMMM dd, yyyy"},
    {"sShortDate", "M/d/yy"}, {"sThousand", ","}, {"sTime", ":"},
};

GLocaleInfo::GLocaleInfo() { SetDefaults(); }

GLocaleInfo::GLocaleInfo(uint32_t key) : MPersistentObject(key) { SetDefaults(); }

void GLocaleInfo::SetDefaults() {
    for (int i = 0; i < kNumberCount; ++i)
        numbers_[i] = kNumberFields[i].byDefault;
    for (int i = 0; i < kTextCount; ++i)
        texts_[i] = kTextFields[i].byDefault;
}

GLocaleInfo& GLocaleInfo::operator=(const GLocaleInfo& other) {
    if (this != &other) {
        MPersistentObject::operator=(other);
        std::copy(std::begin(other.numbers_), std::end(other.numbers_), numbers_);
        std::copy(std::begin(other.texts_), std::end(other.texts_), texts_);
    }
    return *this;
}

GLocaleInfo::~GLocaleInfo() = default;

bool GLocaleInfo::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != classId() || other->Key() != Key())
        return false;
    // The class-id check above guarantees that other is a GLocaleInfo here.
    const auto& that = static_cast<const GLocaleInfo&>(*other);
    return std::equal(std::begin(numbers_), std::end(numbers_), that.numbers_) &&
           std::equal(std::begin(texts_), std::end(texts_), that.texts_);
}

// --- Stored form ----------------------------------------------------------------------------

void GLocaleInfo::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    for (LONG number : numbers_)
        out.PutLong(number);
    for (const KvCString& text : texts_)
        out.PutString(text);
}

void GLocaleInfo::Restore(MFieldReader in) {
    // On another version every field keeps its value, which for a newly built object is its
    // default.
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    for (LONG& number : numbers_)
        in.GetLong(number);
    for (KvCString& text : texts_)
        in.GetString(text);
}
