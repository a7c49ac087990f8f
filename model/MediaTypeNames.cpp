#include "model/MediaTypeNames.h"

namespace media_type {

const NamedType* TypeNamed(std::string_view name) {
    // std::string_view compares bytes: no locale folds or collates a stored name.
    for (const NamedType& type : kNamedTypes)
        if (name == type.name)
            return &type;
    return nullptr;
}

const NamedType* TypeOfId(WORD id) {
    for (const NamedType& type : kNamedTypes)
        if (type.id == id)
            return &type;
    return nullptr;
}

} // namespace media_type
