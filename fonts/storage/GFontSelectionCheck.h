// What a printer's driver object answers of a font's narrow selection command: whether the
// printer can use it. A PFM import asks the printer it imports for when that printer object
// implements this; a printer object that does not accepts every text. Either way the text
// must have the form of a selection command (see GPfmFontImport).
#pragma once

#include "kv/KvCString.h"

class GFontSelectionCheck {
public:
    virtual ~GFontSelectionCheck() = default;
    virtual bool IsUsableFontSelection(const KvCString& text) = 0;

protected:
    GFontSelectionCheck() = default;
    GFontSelectionCheck(const GFontSelectionCheck&) = default;
    GFontSelectionCheck& operator=(const GFontSelectionCheck&) = default;
};
