#include "host/pipeline/JobFilters.h"

#include "filters/GBackCoverFilter.h"
#include "filters/GBookletFilter.h"
#include "filters/GCopyPageFilter.h"
#include "filters/GEmulateMarginsFilter.h"
#include "filters/GFitToSizeFilter.h"
#include "filters/GLetterheadFilter.h"
#include "filters/GManualDuplexFilter.h"
#include "filters/GNupFilter.h"
#include "filters/GReverseFilter.h"
#include "filters/GScalePageFilter.h"
#include "filters/GTintaraFilter.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"

#include <memory>

namespace hostjob {
namespace {

const FilterKind kFilters[] = {
    {"copy-page", [] { return static_cast<GFilter*>(new GCopyPageFilter); }},
    {"manual-duplex", [] { return static_cast<GFilter*>(new GManualDuplexFilter); }},
    {"reverse-order", [] { return static_cast<GFilter*>(new GReverseFilter); }},
    {"n-up", [] { return static_cast<GFilter*>(new GNupFilter); }},
    {"booklet", [] { return static_cast<GFilter*>(new GBookletFilter); }},
    {"scale-page", [] { return static_cast<GFilter*>(new GScalePageFilter); }},
    {"fit-to-size", [] { return static_cast<GFilter*>(new GFitToSizeFilter); }},
    {"emulate-margins", [] { return static_cast<GFilter*>(new GEmulateMarginsFilter); }},
    {"letterhead", [] { return static_cast<GFilter*>(new GLetterheadFilter); }},
    {"tintara", [] { return static_cast<GFilter*>(new GTintaraFilter); }},
    {"back-cover", [] { return static_cast<GFilter*>(new GBackCoverFilter); }},
};

// Sets every value attribute of the key in the tree; the number set.
int SetEverywhere(MPersistentObject* object, uint32_t key, SHORT value) {
    int set = 0;
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance()) {
        MPersistentObject* child = children->Current();
        if (auto* attribute = dynamic_cast<GValueAttribute*>(child);
            attribute && child->Key() == key) {
            attribute->SetValue(value);
            ++set;
        }
        set += SetEverywhere(child, key, value);
    }
    return set;
}

} // namespace

const FilterKind* FindFilter(const std::string& name) {
    for (const FilterKind& kind : kFilters)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

std::string FilterNames() {
    std::string names;
    for (const FilterKind& kind : kFilters)
        names += std::string(names.empty() ? "" : ", ") + kind.name;
    return names;
}

bool ParseNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        value = std::stol(text, &used, 0);
    } catch (...) {
        return false;
    }
    return used == text.size() && value >= low && value <= high;
}

bool ParseSetting(const std::string& text, std::pair<uint32_t, SHORT>& setting) {
    const size_t equals = text.find('=');
    long key = 0, number = 0;
    if (equals == std::string::npos || !ParseNumber(text.substr(0, equals), 1, 0x7FFFFFFF, key) ||
        !ParseNumber(text.substr(equals + 1), -32768, 32767, number))
        return false;
    setting = {uint32_t(key), SHORT(number)};
    return true;
}

void SetValue(GState& settings, uint32_t key, SHORT value, uint32_t sectionKey) {
    if (SetEverywhere(&settings, key, value) > 0)
        return;
    MPersistentObject* section = settings.FindByKey(sectionKey);
    (section ? section : &settings)->AddChild(new GValueAttribute(value, key));
}

} // namespace hostjob
