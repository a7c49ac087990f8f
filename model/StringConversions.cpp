/*
 * Each conversion overwrites the caller's destination and always answers TRUE, so a failed
 * conversion cannot be told from the result; plain 7-bit text narrows by keeping bytes.
 */
#include "model/StringConversions.h"

BOOL WidenString(const KvCString& source, KvWString& destination) {
    destination = KvWString(source, KvWString::multiByte);
    return TRUE;
}

BOOL NarrowString(const KvWString& source, KvCString& destination) {
    destination = source.isSevenBit() ? source.truncatedToBytes() : source.toMultiByteText();
    return TRUE;
}

BOOL CopyWideString(const KvWString& source, KvWString& destination) {
    destination = source;
    return TRUE;
}
