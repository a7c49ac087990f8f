/*
 * Implements the version record. The four bump methods share two helpers that work on one version
 * word through the half-word accessors. The copy constructor goes through assignment, so both copy
 * the same members. Save and Restore write and read the fields in one fixed order. Comparison
 * needs the same class and every stored field equal, with the lines compared in order.
 */
#include "model/GPMDVersionInfo.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>

KV_REGISTER_CLASS(GPMDVersionInfo);

namespace {

WORD BumpMinor(DWORD& version) {
    const WORD minor = LowWord(version);
    // A minor number at 0xFFFF stays put instead of wrapping to 0: 0x0002FFFF stays 0x0002FFFF and
    // answers 0xFFFF.
    if (minor != 0xFFFF)
        SetLowWord(WORD(minor + 1), version);
    return minor;
}

WORD BumpMajor(DWORD& version) {
    const WORD major = HighWord(version);
    // The minor number resets only when the major rises: 0x0003000A becomes 0x00040000 and answers
    // 3, while a major of 0xFFFF leaves the whole word as it was.
    if (major != 0xFFFF) {
        SetHighWord(WORD(major + 1), version);
        SetLowWord(0, version);
    }
    return major;
}

} // namespace

GPMDVersionInfo::GPMDVersionInfo() = default;

GPMDVersionInfo::GPMDVersionInfo(DWORD firstVersion, DWORD secondVersion, WORD number, uint32_t key)
    : MPersistentObject(key), firstVersion_(firstVersion), secondVersion_(secondVersion),
      number_(number) {}

// The base is copied here and the members by operator=, so the copy constructor and assignment
// always copy the same set of members.
GPMDVersionInfo::GPMDVersionInfo(const GPMDVersionInfo& other) : MPersistentObject(other) {
    *this = other;
}

GPMDVersionInfo& GPMDVersionInfo::operator=(const GPMDVersionInfo& other) {
    if (this == &other)
        return *this;
    MPersistentObject::operator=(other);
    firstVersion_ = other.firstVersion_;
    secondVersion_ = other.secondVersion_;
    number_ = other.number_;
    valueA_ = other.valueA_;
    valueB_ = other.valueB_;
    lines_.AssignFrom(other.lines_, kEmptiedLineCapacity);
    return *this;
}

GPMDVersionInfo::~GPMDVersionInfo() = default;

WORD GPMDVersionInfo::BumpFirstMinor() { return BumpMinor(firstVersion_); }

WORD GPMDVersionInfo::BumpSecondMinor() { return BumpMinor(secondVersion_); }

WORD GPMDVersionInfo::BumpFirstMajor() { return BumpMajor(firstVersion_); }

WORD GPMDVersionInfo::BumpSecondMajor() { return BumpMajor(secondVersion_); }

// --- Stored form ----------------------------------------------------------------------------

void GPMDVersionInfo::Save(MFieldWriter out) const {
    // The second version goes out before the first; Restore reads them in this same order, so the
    // two must change together.
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutULong(secondVersion_)
        .PutULong(firstVersion_)
        .PutUShort(number_)
        .PutULong(valueA_)
        .PutULong(valueB_)
        .PutULong(lines_.Count());
    for (const KvCString& line : lines_)
        out.PutString(line);
}

void GPMDVersionInfo::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    in.GetULong(secondVersion_);
    in.GetULong(firstVersion_);
    in.GetUShort(number_);
    in.GetULong(valueA_);
    in.GetULong(valueB_);
    ULONG count = 0;
    if (!in.GetULong(count))
        return;
    // The lines are emptied only after the count has been read, so a stream that ends before the
    // count keeps the old lines.
    lines_.Clear(kEmptiedLineCapacity);
    // The stored count is not trusted for room: lines are added as they arrive.
    for (ULONG i = 0; i < count; ++i) {
        KvCString line;
        // A missing string or a failed append ends the list at the lines kept so far.
        if (!in.GetString(line) || !lines_.Append(line))
            break;
    }
}

// --- Comparison -----------------------------------------------------------------------------

bool GPMDVersionInfo::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPMDVersionInfo* same = SameClass(*this, other);
    // The counts are compared first because std::equal with three iterators walks only the first
    // range; equal counts keep it inside the other record's lines.
    return same && MPersistentObject::IsSameContents(other) &&
           secondVersion_ == same->secondVersion_ && firstVersion_ == same->firstVersion_ &&
           number_ == same->number_ && valueA_ == same->valueA_ && valueB_ == same->valueB_ &&
           lines_.Count() == same->lines_.Count() &&
           std::equal(lines_.begin(), lines_.end(), same->lines_.begin());
}
