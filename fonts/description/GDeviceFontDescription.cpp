#include "fonts/description/GDeviceFontDescription.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <utility>
#include <vector>

KV_REGISTER_CLASS(GDeviceFontDescription);

namespace {

// Each code travels as its 4 bytes in memory.
void PutCodes(MFieldWriter& out, const GFontCodeList& codes) {
    out.PutULong(codes.Count());
    for (const LONG& code : codes)
        out.PutChars(reinterpret_cast<const char*>(&code), sizeof code);
}

// The stored count is believed only as far as the input bears it out: the codes are
// gathered as they arrive, and the list takes them (with room for exactly the stored count,
// as it always had) once they are all there.
void GetCodes(MFieldReader& in, GFontCodeList& codes) {
    ULONG count = 0;
    if (!in.GetULong(count))
        return;
    codes.Clear(GFontCodeList::kInitialCapacity);
    std::vector<LONG> read;
    for (LONG code = 0; read.size() < count && in.GetChars(reinterpret_cast<char*>(&code), 4);)
        read.push_back(code);
    // Room for them all at once only saves the growth steps.
    if (read.size() == count)
        (void)codes.SetCapacity(count);
    for (LONG code : read) {
        // A code read whole that cannot be kept would leave the list short unseen.
        if (!codes.Append(code)) {
            in.Fail();
            return;
        }
    }
}

} // namespace

GDeviceFontDescription::GDeviceFontDescription() = default;

GDeviceFontDescription::GDeviceFontDescription(KvCString name, KvCString selectString, LONG tag,
                                               GFontCodeList codes, WORD weight, LONG italic,
                                               LONG style, LONG recordFlag, LONG scalingClass,
                                               SHORT height, WORD extraCode, LONG fontKind)
    : name_(std::move(name)), selectString_(std::move(selectString)), tag_(tag),
      codes_(std::move(codes)), weight_(weight), italic_(italic), style_(style),
      recordFlag_(recordFlag), scalingClass_(scalingClass), height_(height), extraCode_(extraCode),
      fontKind_(fontKind) {}

GDeviceFontDescription::~GDeviceFontDescription() = default;

// --- Stored form ----------------------------------------------------------------------------

void GDeviceFontDescription::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutString(name_)
        .PutString(selectString_)
        .PutLong(tag_);
    PutCodes(out, codes_);
    out.PutUShort(weight_)
        .PutLong(italic_)
        .PutLong(style_)
        .PutLong(recordFlag_)
        .PutLong(scalingClass_)
        .PutShort(height_)
        .PutUShort(extraCode_)
        .PutLong(fontKind_);
}

void GDeviceFontDescription::Restore(MFieldReader in) {
    ULONG version = 0;
    if (!in.ReadBase<MPersistentObject>(*this).GetULong(version) || version == 0)
        return;
    // After a failed read the reader reads nothing more, so each field keeps its value.
    in.GetString(name_);
    in.GetString(selectString_);
    in.GetLong(tag_);
    GetCodes(in, codes_);
    in.GetUShort(weight_);
    in.GetLong(italic_);
    in.GetLong(style_);
    in.GetLong(recordFlag_);
    in.GetLong(scalingClass_);
    in.GetShort(height_);
    if (version < 2) {
        extraCode_ = 0;
        fontKind_ = 0;
        return;
    }
    in.GetUShort(extraCode_);
    in.GetLong(fontKind_);
}

// --- Comparison -----------------------------------------------------------------------------

bool GDeviceFontDescription::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDeviceFontDescription* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && name_ == same->name_ &&
           selectString_ == same->selectString_ && tag_ == same->tag_ && weight_ == same->weight_ &&
           italic_ == same->italic_ && style_ == same->style_ && recordFlag_ == same->recordFlag_ &&
           scalingClass_ == same->scalingClass_ && height_ == same->height_ &&
           fontKind_ == same->fontKind_ && extraCode_ == same->extraCode_ &&
           codes_.Count() == same->codes_.Count() &&
           std::equal(codes_.begin(), codes_.end(), same->codes_.begin());
}
