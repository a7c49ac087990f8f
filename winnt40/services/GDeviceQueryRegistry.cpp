/*
 * Keeps two lists of device-query providers, filled by name and by capability mask. Providers
 * whose mask has low-half bits go in the first list, high-half bits in the second, and a mask with
 * both halves puts the same provider in both under one name. Queries walk a list in registration
 * order, and the first non-null answer wins. Port names are classified by a separate free
 * function.
 */
#include "winnt40/services/GDeviceQueryRegistry.h"

#include "persist/GDeviceQueryProvider.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kLowBits = 0x0000FFFF;
constexpr DWORD kHighBits = 0xFFFF0000;

// True only when the mask holds all the requested bits, so bits of 0 lets every provider through;
// the mask is tested whole, high and low halves together.
bool hasEveryBit(const GDeviceQueryProvider& provider, DWORD bits) {
    return (provider.CapabilityMask() & bits) == bits;
}

} // namespace

GDeviceQueryRegistry& GDeviceQueryRegistry::Instance() {
    static GDeviceQueryRegistry registry;
    return registry;
}

const GDeviceQueryRegistry::Entry* GDeviceQueryRegistry::Find(const std::vector<Entry>& list,
                                                              const char* name) {
    // Entries are compared by name only, so the first entry with that name is the one found.
    for (const Entry& entry : list)
        if (entry.name.compareWith(name) == 0)
            return &entry;
    return nullptr;
}

int GDeviceQueryRegistry::Register(GDeviceQueryProvider* provider, const char* name) {
    if (!name)
        name = "";
    // The duplicate check comes before the null check, so a taken name answers 1 even with a null
    // provider. A new name with a null provider answers 0 and adds nothing.
    if (Find(byLowBits_, name) || Find(byHighBits_, name))
        return 1;
    if (!provider)
        return 0;
    const DWORD mask = provider->CapabilityMask();
    // A provider whose mask is 0 lands in neither list, yet Register still answers 0 and the name
    // stays free.
    if (mask & kLowBits)
        byLowBits_.push_back({KvCString(name), provider});
    if (mask & kHighBits)
        byHighBits_.push_back({KvCString(name), provider});
    return 0;
}

void GDeviceQueryRegistry::Unregister(const char* name) {
    if (!name)
        name = "";
    // Every entry with the name goes from both lists; an unknown name changes nothing.
    auto named = [name](const Entry& entry) { return entry.name.compareWith(name) == 0; };
    std::erase_if(byLowBits_, named);
    std::erase_if(byHighBits_, named);
}

void* GDeviceQueryRegistry::Query(void* request, void* argument, DWORD bits) {
    for (const Entry& entry : byLowBits_)
        if (hasEveryBit(*entry.provider, bits))
            if (void* answer =
                    entry.provider->HandleQuery(request, entry.name.data(), bits, argument))
                return answer;
    return nullptr;
}

void* GDeviceQueryRegistry::QueryByHighBits(void* request, void* argument, DWORD bits) {
    for (const Entry& entry : byHighBits_)
        if (hasEveryBit(*entry.provider, bits))
            if (void* answer =
                    entry.provider->CreateQuery(request, entry.name.data(), bits, argument))
                return answer;
    return nullptr;
}

DWORD GDeviceQueryRegistry::CountSupporting(DWORD bits) {
    DWORD count = 0;
    // Counting goes by Supports, not by the mask. A provider that stands in both lists is counted
    // twice when bits has both halves, e.g. 0x00010001.
    if (bits & kLowBits)
        count += DWORD(std::count_if(byLowBits_.begin(), byLowBits_.end(), [bits](const Entry& e) {
            return e.provider->Supports(bits) != 0;
        }));
    if (bits & kHighBits)
        count +=
            DWORD(std::count_if(byHighBits_.begin(), byHighBits_.end(), [bits](const Entry& e) {
                return e.provider->Supports(bits) != 0;
            }));
    return count;
}

GDeviceQueryProvider* GDeviceQueryRegistry::Find(const char* name) const {
    if (!name)
        name = "";
    const Entry* entry = Find(byLowBits_, name);
    if (!entry)
        entry = Find(byHighBits_, name);
    return entry ? entry->provider : nullptr;
}

// Letters are compared after folding A–Z to lower case, and the prefixes are written in lower
// case. Examples: "\\host\q" gives 5, "LPT1:" gives 3, "COM2" gives 4, "File:" gives 2, "LPT:"
// gives 1 (no digit), "lpt12" gives 0.
DWORD ClassifyPortName(const KvWString& portName) {
    const WCHAR* name = portName.data();
    const uint32_t length = portName.length();
    auto lower = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; };
    auto startsWith = [&](const char* prefix) {
        const uint32_t n = uint32_t(std::strlen(prefix));
        if (length < n)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            if (lower(name[i]) != WCHAR(prefix[i]))
                return false;
        return true;
    };
    // A device name, a digit and an optional ':', and nothing more.
    auto isDevice = [&](const char* device) {
        // Length 4 is device plus digit, and length 5 needs the colon as the fifth character. So
        // "lpt10" is not a device, and since it does not end in ':' it gives 0.
        return startsWith(device) && (length == 4 || (length == 5 && name[4] == u':')) &&
               name[3] >= u'0' && name[3] <= u'9';
    };
    // The share test comes first, so a name starting with two backslashes answers 5 whatever
    // follows.
    if (length >= 2 && name[0] == u'\\' && name[1] == u'\\')
        return 5;
    if (isDevice("lpt"))
        return 3;
    if (isDevice("com"))
        return 4;
    // Only the exact five characters "file:" qualify; "file:x" falls through to the last tests and
    // gives 0.
    if (length == 5 && startsWith("file:"))
        return 2;
    if (length > 0 && name[length - 1] == u':')
        return 1;
    return 0;
}
