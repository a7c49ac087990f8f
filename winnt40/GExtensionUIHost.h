// The built-in host of driver extensions: the configuration plug-in that puts the pages of a
// printer's driver extensions into its document sheets. The plug-in list makes one when the
// printer names "GExtensionUIManager" among its plug-ins.
#pragma once

#include "winnt40/GUIData.h"

class GExtensionUIHost {
public:
    GExtensionUIHost() = default;
    virtual ~GExtensionUIHost() = default;
    GExtensionUIHost(const GExtensionUIHost&) = delete;
    GExtensionUIHost& operator=(const GExtensionUIHost&) = delete;

    // The plug-in's UI_INITIALIZE: the number of pages (without page records), or the pages
    // filled from firstPage on.
    virtual WORD Initialize(GUIData* data, WORD firstPage);
    // The plug-in's UI_DESTROY.
    virtual WORD Destroy();
};
