// The media types a document is printed on: settings hold a type as its English name (a
// narrow string), the pages show it as the resource string whose id is the type's id. Both
// the rules of the settings and the paper page read one table, so that a type the sheet
// offers is the type the rules judge.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <span>
#include <string_view>

namespace media_type {

constexpr WORD kAutomatic = 11101; // the empty name
constexpr WORD kPlain = 11102;
constexpr WORD kPreprinted = 11103;
constexpr WORD kLetterhead = 11104;
constexpr WORD kTransparency = 11105;
constexpr WORD kPrepunched = 11106;
constexpr WORD kLabels = 11107;
constexpr WORD kBond = 11108;
constexpr WORD kRecycled = 11109;
constexpr WORD kColor = 11110;
constexpr WORD kCardStock = 11111;
constexpr WORD kRough = 11112;
constexpr WORD kHeavy = 11119;
constexpr WORD kGloss = 11120;
constexpr WORD k28lbType1 = 11121;
constexpr WORD k28lbType2 = 11122;
constexpr WORD kEnvelope = 11123;
// Ids other features may force on the page reach this far.
constexpr WORD kLastForced = 11138;
// The user's own names, and any stored name the table does not know.
constexpr WORD kFirstUser = 11139;
constexpr WORD kUserCount = 5;
constexpr WORD kLastUser = kFirstUser + kUserCount - 1;

struct NamedType {
    WORD id;
    const char* name;
    // Whether a sheet of the type can be turned over for its back side: a transparency,
    // card stock and a label sheet cannot.
    bool twoSided;
};

// The types with a name, in the order a stored name is looked up.
inline constexpr NamedType kNamedTypes[] = {
    {kPlain, "Plain", true},
    {kPreprinted, "Preprinted", true},
    {kLetterhead, "Letterhead", true},
    {kTransparency, "Transparency", false},
    {kPrepunched, "Prepunched", true},
    {kLabels, "Labels", false},
    {kBond, "Bond", true},
    {kRecycled, "Recycled", true},
    {kColor, "Color", true},
    {kCardStock, "Card Stock", false},
    {kRough, "Rough", true},
    {kHeavy, "Heavy", true},
    {kGloss, "Gloss", true},
    {k28lbType1, "28lb Type1", true},
    {k28lbType2, "28lb Type2", true},
    {kEnvelope, "Envelope", true},
};

// The type of a stored name, bytes compared exactly in the table's order; null for the
// empty (automatic) name and for a name the table does not know.
const NamedType* TypeNamed(std::string_view name);
// The type of an id; null for an id the table does not name.
const NamedType* TypeOfId(WORD id);

} // namespace media_type
