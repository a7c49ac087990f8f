// The media ids allowed in one tray; the owner id is the tray's paper-source id.
#pragma once

#include "model/GOptionValueList.h"

class GOptMediaComposite : public GOptionValueList {
    M_CLASS(GOptMediaComposite, GOptionValueList, 796, Data);

public:
    // Key 0, owner id 0, no values.
    GOptMediaComposite();
    GOptMediaComposite(WORD ownerId, WORD auxiliary);
    GOptMediaComposite(const GOptMediaComposite& other) = default;
    GOptMediaComposite& operator=(const GOptMediaComposite& other) = default;

    ~GOptMediaComposite() override;

    // Appends a media id.
    void AddMedia(WORD mediaId) { AppendValue(mediaId); }
    WORD GetTrayId() const { return OwnerId(); }
    WORD GetMediaCount() const { return ValueCount(); }
    // The value at index, or 0xFFFF when index is negative or not below the count.
    WORD GetMedia(SHORT index) const { return ValueAt(index); }
};
