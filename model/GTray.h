// An input tray (paper source) of a paper-handling device: the children of an input
// device's models are trays. Its tray id is the one that the allowed-media lists, the
// printer's tray maps, the tray groups of driver extensions and the page filters match on.
// Beyond what every sheet holder has, a tray may hold the media loaded in it, which it owns.
//
// Stored form: that of a sheet holder (model/GSheetHolder.h) with, between the level and
// the display name, a 32-bit flag (1 when the tray holds media, else 0) and, when it is 1,
// the media as an object graph.
#pragma once

#include "model/GMedia.h"
#include "model/GSheetHolder.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GTray : public GSheetHolder {
    M_CLASS(GTray, GSheetHolder, 1001, Data);

public:
    // Key 0, empty name, tray id 0, values 0, no capacity or level given, no media, the
    // default display name.
    GTray() = default;
    // The defaults with that name (null: empty), tray id and key.
    GTray(const char* name, WORD trayId, uint32_t key);
    // The tray takes media (null: none).
    GTray(const char* name, WORD trayId, LONG firstValue, LONG secondValue, LONG capacity,
          LONG level, GMedia* media, uint32_t key);
    GTray(WORD displayId, const char* name, WORD trayId, LONG firstValue, LONG secondValue,
          LONG capacity, LONG level, GMedia* media, const char* displayText,
          const char* displayModule, uint32_t key);
    // Key, serial number, flag and every field; the media is copied, so that each tray
    // owns its own.
    GTray(const GTray& other);
    GTray& operator=(const GTray& other);

    // Deletes the media held.
    ~GTray() override;
    // The same class, equal keys, names byte for byte, tray ids, values, capacities, levels
    // and display names, and either no media on both or media that are the same.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitTray; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    WORD GetTrayId() const { return HolderId(); }
    // The code the printer knows the tray by, which the manual-duplex filter compares: the
    // tray's first value.
    LONG GetDeviceCode() const { return GetFirstValue(); }
    using GSheetHolder::SetFirstValue;
    // The media the tray holds, which it keeps; null when it holds none.
    GMedia* GetMedia() { return media_.get(); }
    const GMedia* GetMedia() const { return media_.get(); }
    // Deletes the media held and takes media (null: none); the media held already stays.
    void SetMedia(GMedia* media);
    // Hands the media held to the caller; the tray holds none after. Null when it held none.
    GMedia* TakeMedia() { return media_.release(); }

private:
    void SaveMiddle(MFieldWriter& out) const override;
    void RestoreMiddle(MFieldReader& in) override;

    std::unique_ptr<GMedia> media_;
};
