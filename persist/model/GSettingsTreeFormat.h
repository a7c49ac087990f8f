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

// Keys the reader treats in their own way.
// A composite of this key takes none of its children from the stream: the template's
// children always stand (the configuration plug-ins of the printer).
inline constexpr uint32_t kTemplateOnlyKey = 63;
// A composite of this key keeps every text the stream gives it (the device options).
inline constexpr uint32_t kAnyTextKey = 701;
// A child of this key is kept wherever the stream puts it.
inline constexpr uint32_t kAlwaysKeptKey = 0x0A5B1718;
// In mode 0, the children of composite 360 with these keys (the stored settings states and
// the interlock values) are taken from the template only.
inline constexpr uint32_t kInstalledEntryKey = 360;
inline constexpr uint32_t kTemplateOnlyUnderInstalledEntry[] = {365, 366, 368, 283};

// Template nodes added when the template is built, which say which classes the reader
// accepts under their keys but are never filled into a tree read.
// The quick sets: their pool, the printer's quick-set template and a quick set's name.
inline constexpr uint32_t kQuickSetPoolKey = 0x4000005C;
inline constexpr uint32_t kQuickSetTemplateKey = 375;
inline constexpr uint32_t kQuickSetNameKey = 376;
// What a quick set may hold besides the settings the template lists: the name of the
// user-defined form its paper size refers to, and the string id naming a built-in quick set.
// The reader keeps them when the stream has them and never fills them in.
inline constexpr uint32_t kQuickSetFormNameKey = 0x40000018;
inline constexpr uint32_t kQuickSetStringIdKey = 432;
// The watermarks: their list and one watermark.
inline constexpr uint32_t kWatermarkListKey = 378;
inline constexpr uint32_t kWatermarkKey = 380;
// The custom paper sizes: their list and one size.
inline constexpr uint32_t kCustomSizeListKey = 276;
inline constexpr uint32_t kCustomSizeKey = 0x40000019;

} // namespace settings_tree
