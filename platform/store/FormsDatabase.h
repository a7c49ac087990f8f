// The spooler's forms: the built-in forms of the standard paper ids 1 to 68 (position p
// is paper id p + 1), then the printer and user forms in the order they were added.
// Names are unique, compared case-insensitively; sizes are in micrometres. Callers hold
// the store's lock.
#pragma once

#include "platform/store/HostStore.h"
#include "platform/store/Spooler.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class FormsDatabase {
public:
    struct Form {
        std::u16string name;
        DWORD flags = FORM_USER;
        SIZEL size{};
        RECTL area{};
    };

    explicit FormsDatabase(HostStore& store) : store_(store) {}

    static const std::vector<Form>& builtIn();
    std::vector<Form> all();
    std::optional<Form> find(std::u16string_view name);
    // Each answers ERROR_SUCCESS or the spooler's error.
    [[nodiscard]] DWORD add(const Form& form);
    [[nodiscard]] DWORD set(std::u16string_view name, const Form& form);
    [[nodiscard]] DWORD remove(std::u16string_view name);

private:
    std::optional<Form> stored(std::u16string_view name);
    HostStore& store_;
};

} // namespace platform
