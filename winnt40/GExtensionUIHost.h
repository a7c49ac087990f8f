// The built-in host of driver extensions: the configuration plug-in that puts the pages of a
// printer's driver extensions into its document sheets. The plug-in list makes one when the
// printer names "GExtensionUIManager" among its plug-ins.
//
// At the first call (no page records yet) it reads the registered extensions from the edited
// settings, loads the user-interface library of each that has pages (from the module's
// directory) and adds up the pages they offer; at the second it places each extension's
// pages into the page records from the first index on, as many as fit. The libraries stay
// loaded until Destroy. The host is the context the extensions hand back to the driver's
// user-interface functions (TarnDrv_QueryInterface, interface 50).
#pragma once

#include "winnt40/GExtensionModel.h"
#include "winnt40/GUIData.h"

class GExtensionUIHost {
public:
    GExtensionUIHost() = default;
    virtual ~GExtensionUIHost();
    GExtensionUIHost(const GExtensionUIHost&) = delete;
    GExtensionUIHost& operator=(const GExtensionUIHost&) = delete;

    // The plug-in's UI_INITIALIZE: the number of pages (without page records), or the pages
    // placed from firstPage on. Device sheets get none.
    virtual WORD Initialize(GUIData* data, WORD firstPage);
    // The plug-in's UI_DESTROY: every extension's Destroy; the last answer, 1 without any.
    virtual WORD Destroy();

    // The user-interface functions, with this host as the context.
    WORD GetExtSettings(BYTE* buffer, WORD size, const char* name) const;
    WORD SetExtSettings(const BYTE* data, WORD length, const char* name);
    WORD GetValue(WORD valueId, void* out) const;

    GUIData* Data() const { return data_; }
    WORD Count() const { return count_; }

private:
    WORD ReadExtensions();
    WORD PlacePages(WORD firstPage);

    GUIData* data_ = nullptr;
    GExtensionModel::Descriptors descriptors_;
    GExtensionModel::Settings settings_;
    GExtensionUITable tables_[kMaxExtensions] = {};
    HMODULE libraries_[kMaxExtensions] = {};
    WORD count_ = 0;
};

// The driver's user-interface table, which TarnDrv_QueryInterface hands to extensions.
WORD WINAPI TarnDrv_UIGetValue(WORD valueId, void* out, void* context);
WORD WINAPI TarnDrv_UIGetExtSettings(BYTE* buffer, WORD size, const char* name, void* context);
WORD WINAPI TarnDrv_UISetExtSettings(const BYTE* data, WORD length, const char* name,
                                     void* context);
