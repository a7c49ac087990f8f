// The narrow string: 8-bit characters in a shared, reference-counted body with copy on
// write (kv/KvStringImpl.h has the design both widths share). Case mapping, collation
// and multibyte lengths follow the C runtime's current locale.
#pragma once

#include "kv/KvStringImpl.h"

class KvCString;
using KvCStringBody = KvStringBody<char>;
using KvCStringSlice = KvStringSlice<char, KvCString>;

class KvCString : public KvStringImpl<char, KvCString> {
public:
    using KvStringImpl::KvStringImpl;
    using KvStringImpl::operator=;
    KvCString() = default;

    // The C runtime's collation of the two texts: negative, zero or positive.
    int collate(const char* text) const;
    // The C runtime's transformed form of the text; empty when it cannot be made.
    KvCString collationKey() const;
    // Multibyte characters up to the length or the first zero byte; -1 on an invalid
    // sequence or a last character that runs past the length.
    int32_t multiByteCount() const;
};

extern template class KvStringImpl<char, KvCString>;
extern template class KvStringSlice<char, KvCString>;
