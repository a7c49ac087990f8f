// The media types of the paper page, as the model names them (model/MediaTypeNames.h), with
// the user's own media names, which live in settings key 701 and take the ids from 11139 on.
#pragma once

#include "kv/KvCString.h"
#include "model/MediaTypeNames.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class GUISession;
class MPersistentObject;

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
