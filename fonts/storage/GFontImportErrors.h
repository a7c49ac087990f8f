// Where the font imports leave the files and fonts they could not use: the font DIMM
// installer's three lists, which its error dialog shows.
#pragma once

#include "kv/KvWString.h"

class GFontImportErrors {
public:
    virtual ~GFontImportErrors() = default;
    // A file with errors in its format, or damaged.
    virtual void AddFormatError(const KvWString& file) = 0;
    // A file whose font format this driver does not support.
    virtual void AddUnsupportedFormat(const KvWString& file) = 0;
    // A font whose face must first be installed in the system.
    virtual void AddFontToInstall(const KvWString& font) = 0;

protected:
    GFontImportErrors() = default;
    GFontImportErrors(const GFontImportErrors&) = default;
    GFontImportErrors& operator=(const GFontImportErrors&) = default;
};
