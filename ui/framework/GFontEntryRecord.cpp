/*
 * Compares and edits a font entry record. Names are compared as exact UTF-16 units with no case
 * folding, and option lists must agree in order as well as in content. Options are found by exact
 * name, and a successful change marks the record as modified.
 */
#include "ui/framework/GFontEntryRecord.h"

#include <string_view>

namespace {

bool Same(const KvWString& a, const KvWString& b) {
    return std::u16string_view(a.data(), a.length()) == std::u16string_view(b.data(), b.length());
}

} // namespace

bool GFontEntryRecord::Equals(const GFontEntryRecord& other) const {
    if (!Same(firstName_, other.firstName_) || !Same(secondName_, other.secondName_) ||
        firstNumber_ != other.firstNumber_ || secondNumber_ != other.secondNumber_ ||
        options_.size() != other.options_.size())
        return false;
    // Order matters: options {a = 1, b = 2} and {b = 2, a = 1} are not equal.
    for (size_t i = 0; i < options_.size(); ++i)
        if (!Same(options_[i].name, other.options_[i].name) ||
            options_[i].value != other.options_[i].value)
            return false;
    return true;
}

DWORD GFontEntryRecord::OptionAt(DWORD index, KvWString& name) const {
    if (index >= options_.size()) {
        name = KvWString();
        // An index out of range answers 0 with an empty name.
        return 0;
    }
    name = options_[index].name;
    return options_[index].value;
}

int GFontEntryRecord::SetOptionValue(const KvWString& name, DWORD value) {
    // Only the first option with the name is changed, and modified_ is set only when one is found.
    for (Option& option : options_)
        if (Same(option.name, name)) {
            option.value = value;
            modified_ = true;
            return 1;
        }
    return 0;
}
