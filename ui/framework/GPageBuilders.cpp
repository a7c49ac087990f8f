#include "ui/framework/GPageBuilders.h"

#include <map>

namespace {

// A process-wide table made on first use, so builders installed from other units' static
// initializers find it ready.
std::map<WORD, GPageBuilders::Builder>& Table() {
    static std::map<WORD, GPageBuilders::Builder> table;
    return table;
}

} // namespace

GPageBuilders::Builder GPageBuilders::Find(WORD templateId) {
    auto found = Table().find(templateId);
    return found == Table().end() ? nullptr : found->second;
}

GPageBuilders::Builder GPageBuilders::Install(WORD templateId, Builder builder) {
    Builder old = Find(templateId);
    if (builder)
        Table()[templateId] = builder;
    else
        Table().erase(templateId);
    // The replaced builder is returned so a caller can install it again.
    return old;
}
