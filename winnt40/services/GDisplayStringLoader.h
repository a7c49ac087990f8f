// Turns a display string of the model (a string resource id, a default text and the module
// whose string table holds the id) into the text to show: the resource string when the
// string table has it, else the default text. A record without a module name reads the
// string table of the loader's module; a record that names one loads that module for the
// read and frees it again.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GDisplayString;

class GDisplayStringLoader {
public:
    // The longest text a string table gives: the rest of a longer string is cut.
    static constexpr int kMaxLength = 255;

    // module: the string table of records without a module name (null: none). The display
    // string stays the caller's; null resolves to the empty text.
    GDisplayStringLoader(HMODULE module, const GDisplayString* displayString);
    GDisplayStringLoader(const GDisplayStringLoader&) = delete;
    GDisplayStringLoader& operator=(const GDisplayStringLoader&) = delete;
    virtual ~GDisplayStringLoader();

    // The text of the current display string. Id 0, a module that cannot be loaded, an id
    // the string table lacks, or no module at all give the default text.
    void LoadText(KvWString& text);
    // Makes the display string the current one and gives its text.
    void LoadTextOf(KvWString& text, const GDisplayString* displayString);

private:
    HMODULE module_;
    const GDisplayString* displayString_;
};
