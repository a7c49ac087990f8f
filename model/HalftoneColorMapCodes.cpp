#include "model/HalftoneColorMapCodes.h"

#include "filters/GFilter.h"
#include "model/GValueAttribute.h"
#include "persist/MAssociationList.h"

namespace {

SHORT CodeInList(const GFilter* element, uint32_t listKey, LONG value) {
    MPersistentObject* configuration = element ? element->GetConfiguration() : nullptr;
    auto* list = dynamic_cast<MAssociationList*>(configuration ? configuration->FindByKey(listKey)
                                                               : nullptr);
    if (!list)
        return 0;
    // The lists are keyed by 16-bit values.
    const GValueAttribute choice(static_cast<SHORT>(value), 0);
    const auto* code = dynamic_cast<const GValueAttribute*>(list->ValueOfKey(&choice));
    return code ? code->GetValue() : 0;
}

} // namespace

SHORT GetHalftoneCode(const GFilter* element, LONG value) {
    return CodeInList(element, kHalftoneCodesKey, value);
}

SHORT GetColorMapCode(const GFilter* element, LONG value) {
    return CodeInList(element, kColorMapCodesKey, value);
}
