// The media types of the paper page: settings hold a type as its English name (a narrow
// string), the pages show it as the resource string whose id is the type's id. The user's
// own media names live in settings key 701 and take the ids from 11139 on.
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class GUISession;
class MPersistentObject;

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

} // namespace media_type

// The user's own media names in their stored order, at most media_type::kUserCount; children
// that are no string attributes are passed over. Empty for a null composite.
std::vector<KvCString> UserMediaNames(MPersistentObject* userNames);

// The media types the printer takes, in the table's order: the paper page's "Тип" offers these
// (after the automatic choice) and a tray can be assigned these, so that whatever a document
// asks for some tray can hold. They are the types of the printer's stored resource mappings
// among those the pages know to offer (kPlain to kRough, kHeavy, kGloss); a printer whose
// data maps none of them takes all of those.
std::vector<WORD> PrinterMediaTypes(GUISession& session);
// The same for the printer's resource mappings (a GResourceMappingList; null for none).
std::vector<WORD> PrinterMediaTypes(MPersistentObject* mappings);

// The type id of a stored name, bytes compared exactly in the table's order: the empty name
// is the automatic type, a name the table does not know is media_type::kFirstUser. With the
// user's names, a name that is not in the table but is the i-th of them is kFirstUser + i.
WORD MediaTypeNameToId(const KvCString& name);
WORD MediaTypeNameToId(const KvCString& name, const std::vector<KvCString>& userNames);

// The name stored for a type id: the table's English name, the user's name for
// kFirstUser + i when the user has that many, else the empty (automatic) name.
KvCString MediaTypeIdToName(WORD id);
KvCString MediaTypeIdToName(WORD id, const std::vector<KvCString>& userNames);
