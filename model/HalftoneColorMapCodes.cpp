/*
 * Looks up a halftone or colour-map code by walking from the element to its configuration, then to
 * the association list under the given key, then to the entry for the choice.
 */
#include "model/HalftoneColorMapCodes.h"

#include "model/GAttributeVisitor.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MAssociationList.h"

namespace {

SHORT CodeInList(const GAttributeVisitor* element, uint32_t listKey, LONG value) {
    MPersistentObject* configuration = element ? element->GetConfiguration() : nullptr;
    // dynamic_cast of null gives null, so each missing link ends at 0.
    auto* list = dynamic_cast<MAssociationList*>(configuration ? configuration->FindByKey(listKey)
                                                               : nullptr);
    if (!list)
        return 0;
    // The lists are keyed by 16-bit values.
    const GValueAttribute choice(static_cast<SHORT>(value), 0);
    // The choice is cut to 16 bits first: 70000 looks up 4464.
    const auto* code = dynamic_cast<const GValueAttribute*>(list->ValueOfKey(&choice));
    return code ? code->GetValue() : 0;
}

} // namespace

SHORT GetHalftoneCode(const GAttributeVisitor* element, LONG value) {
    return CodeInList(element, keys::kHalftoneCodes, value);
}

SHORT GetColorMapCode(const GAttributeVisitor* element, LONG value) {
    return CodeInList(element, keys::kColourMapCodes, value);
}
