/*
 * Translates between paper-type ids and the names stored in settings, and works out which types a
 * printer's resource mappings allow. PrinterMediaTypes collects the string ids of the
 * GResourceMapping children and keeps the offered ids found among them. UserMediaNames reads the
 * user's own names. The two-argument conversions take that list, so that names outside the model
 * table map to kFirstUser + index and back. The one-argument conversions consult only the table.
 */
#include "ui/pages/MediaTypes.h"

#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentObject.h"
#include "ui/framework/GUISession.h"
#include "winnt40/GUIDriver.h"

#include <algorithm>

#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Stored names are bytes: no locale may fold or collate them.
bool SameBytes(const KvCString& a, const KvCString& b) {
    // The length check comes first, so memcmp never reads past the shorter string; names that
    // differ only in case stay distinct.
    return a.length() == b.length() && std::memcmp(a.data(), b.data(), a.length()) == 0;
}

} // namespace

std::vector<WORD> PrinterMediaTypes(MPersistentObject* mappings) {
    // The types the pages offer. The two 28lb types and envelopes are forced by other
    // features or chosen as a paper size, never picked as a type.
    std::vector<WORD> offered;
    // The bound is inclusive, so every id from kPlain through kRough is offered, kRough included.
    for (WORD id = media_type::kPlain; id <= media_type::kRough; ++id)
        offered.push_back(id);
    offered.push_back(media_type::kHeavy);
    offered.push_back(media_type::kGloss);

    std::vector<DWORD> mapped;
    // A null composite gives no iterator, so mapped stays empty and the full offered list is
    // returned.
    std::unique_ptr<MChildIterator> children(mappings ? mappings->NewChildIterator() : nullptr);
    while (children && children->Advance())
        if (auto* mapping = MClassCast<GResourceMapping>(children->Current()))
            mapped.push_back(mapping->GetStringId());
    std::vector<WORD> taken;
    // Walking offered rather than mapped keeps the table's order, drops mapped ids the pages do
    // not offer, and adds nothing twice for duplicate mappings.
    for (WORD id : offered)
        if (std::find(mapped.begin(), mapped.end(), DWORD(id)) != mapped.end())
            taken.push_back(id);
    // For example, mappings of only kGloss and an unoffered id give {kGloss}; mappings that match
    // no offered id give all of them.
    return taken.empty() ? offered : taken;
}

std::vector<WORD> PrinterMediaTypes(GUISession& session) {
    GUIDriver* driver = session.DriverObject();
    return PrinterMediaTypes(driver ? driver->GetResourceMappings() : nullptr);
}

std::vector<KvCString> UserMediaNames(MPersistentObject* userNames) {
    std::vector<KvCString> names;
    if (!userNames)
        return names;
    std::unique_ptr<MChildIterator> children(userNames->NewChildIterator());
    // Children that are not string attributes do not count toward kUserCount, so later strings can
    // still fill the list.
    while (children && children->Advance() && names.size() < media_type::kUserCount) {
        if (auto* text = MClassCast<GStringAttribute>(children->Current()))
            names.push_back(text->GetValue());
    }
    return names;
}

WORD MediaTypeNameToId(const KvCString& name) {
    if (name.length() == 0)
        return media_type::kAutomatic;
    const media_type::NamedType* type =
        media_type::TypeNamed(std::string_view(name.data(), name.length()));
    // Every unknown name becomes kFirstUser, which the two-argument overload reads as "not in the
    // table".
    return type ? type->id : media_type::kFirstUser;
}

WORD MediaTypeNameToId(const KvCString& name, const std::vector<KvCString>& userNames) {
    const WORD id = MediaTypeNameToId(name);
    // A table name wins even when a user name has the same bytes.
    if (id != media_type::kFirstUser)
        return id;
    // The kUserCount bound keeps ids inside the user range even for a longer list; a name equal to
    // userNames[2] gives kFirstUser + 2.
    for (size_t i = 0; i < userNames.size() && i < media_type::kUserCount; ++i) {
        if (SameBytes(name, userNames[i]))
            return static_cast<WORD>(media_type::kFirstUser + i);
    }
    return media_type::kFirstUser;
}

KvCString MediaTypeIdToName(WORD id) {
    const media_type::NamedType* type = media_type::TypeOfId(id);
    return type ? KvCString(type->name) : KvCString();
}

KvCString MediaTypeIdToName(WORD id, const std::vector<KvCString>& userNames) {
    // The user range is checked before the table, so kFirstUser + 3 with only two user names gives
    // the empty name, not a table entry.
    if (id >= media_type::kFirstUser && id <= media_type::kLastUser) {
        const size_t index = id - media_type::kFirstUser;
        return index < userNames.size() ? userNames[index] : KvCString();
    }
    return MediaTypeIdToName(id);
}
