#include "host/pipeline/JobFilters.h"

#include "kv/KvCString.h"
#include "platform/kernel/Unicode.h"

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
#include "filters/WGWatermarkFilter.h"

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
    {"watermark", [] { return static_cast<GFilter*>(new WGWatermarkFilter); }},
};

// Decision: no order is given for a job's chain. The letterhead filter comes first, since
// it sets the reverse order and turns the pages for the filters after it; the watermark
// goes on each page the application drew, before n-up makes it smaller; n-up comes before
// the booklet, whose own two-up layout would otherwise be laid out a second time; the back
// cover is the document's last page before the order is reversed, and the copies and the
// manual duplex passes take the sheets as they will be printed.
const char* const kJobChain[] = {
    "letterhead", "watermark", "tintara",    "fit-to-size",   "scale-page", "emulate-margins",
    "n-up",       "booklet",   "back-cover", "reverse-order", "copy-page",  "manual-duplex",
};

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

std::vector<const FilterKind*> JobChain() {
    std::vector<const FilterKind*> chain;
    for (const char* name : kJobChain)
        chain.push_back(FindFilter(name));
    return chain;
}

std::string Wrapped(const std::string& text, const std::string& indent, size_t width) {
    std::string out, line;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return line.empty() ? out : out + indent + line + "\n";
}

std::u16string Utf16(std::string_view utf8) { return platform::Unicode::fromUtf8(utf8); }

std::string Utf8(std::u16string_view text) { return platform::Unicode::toUtf8(text); }

std::string CodePageToUtf8(const KvCString& text) {
    return Utf8(platform::Unicode::fromAnsi({text.data(), text.length()}));
}

} // namespace hostjob
