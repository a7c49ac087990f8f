// Dialog templates as resource compilers write them, in both forms (the plain one and the
// extended one that DIALOGEX makes), read into one description.
#pragma once

#include "platform/ui/User.h"

#include <string>
#include <vector>

namespace platform::ui {

struct DialogTemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    RECT units{}; // left, top, right, bottom in dialog units
    DWORD id = 0;
    std::u16string className;
    bool titleIsId = false; // a resource id (a static's bitmap or icon)
    WORD titleId = 0;
    std::u16string title;
    std::vector<uint8_t> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    RECT units{};
    std::u16string className; // empty: the dialog class
    std::u16string caption;
    bool hasFont = false;
    WORD points = 0;
    WORD weight = 0;
    bool italic = false;
    BYTE charset = 0;
    std::u16string face;
    std::vector<DialogTemplateItem> items;

    // Reads a template of at most `size` bytes; false when it is cut short or malformed.
    TARN_PLATFORM_API bool read(const uint8_t* data, size_t size);
};

} // namespace platform::ui
