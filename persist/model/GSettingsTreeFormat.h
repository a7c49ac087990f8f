// The tagged settings-tree stream: the compact form in which a settings tree rides inside
// the settings record (persist/model/GSettingsTreeCodec.h). Shared by its writer and its reader.
//
// The stream is 20 lead-in bytes 's', then one composite record. Every record opens with
// a tag byte. Header words (format versions and keys) are 16 bits wide in mode 0 and 32
// bits in mode 1; a 16-bit key is the low half of the 32-bit key. All other fields have
// fixed widths, little-endian on the plain binary stream kind.
//
// Composite record: tag, version 1, key, a 16-bit length (from the length field to the
// byte after the end byte, so a reader can skip the rest of the record), the children,
// and an end byte 0.
#pragma once

#include <cstdint>

namespace settings_tree {

inline constexpr uint8_t kLeadInByte = 0x73;
inline constexpr uint32_t kLeadInLength = 20;
inline constexpr uint8_t kEnd = 0;

enum Tag : uint8_t {
    kAttributeCompositeTag = 1,
    kStateTag = 2,
    kValueTag = 3, // a value outside 0..20
    kTintaraTag = 4,
    kRangeTag = 5,
    kDisplayStringTag = 6,
    kStringTag = 7,
    kFormToTrayDatabaseTag = 8,
    kEnumTag = 9,
    kFormToTrayAssociationTag = 10, // inside tag 8 only
    kCustomMediaSizeTag = 11,
    kFontListCompositeTag = 12,
    kFontListTag = 14, // inside tag 12 only
    kAssociationListTag = 15,
    kResourceMappingListTag = 16,
    kAssociationTag = 17,     // inside tag 15 only
    kResourceMappingTag = 18, // inside tag 16 only
    kSmallValueTag = 110,     // 110 + v for a value v in 0..20
    kLastSmallValueTag = 130,
};

// The version header word of every record but the font list's.
inline constexpr uint32_t kRecordVersion = 1;
// A font list record: its version word, then the list saved as an object graph of its own in
// the file form, which starts with the 4-byte magic. Records of earlier writers of this
// system carry the stream form instead, which starts with ':' (or '@').
inline constexpr uint32_t kFontListVersion = 3;
inline constexpr char kFileFormMagic[4] = {'\x88', '\x88', 0, 0};
// The length field of a composite record counts itself and the end byte.
inline constexpr int64_t kLengthFieldAndEnd = 2;

// Value kinds of an association record.
enum AssociationKind : uint16_t {
    kStringValue = 0,
    kNumberValue = 1,
    kSelectionValue = 2,
    kObjectValue = 9, // any other value, as an object graph
};

// The keys the reader treats in their own way are the catalogue's (model/ModelKeys.h); the
// reader and the codec say at each use what is special about them.

} // namespace settings_tree
