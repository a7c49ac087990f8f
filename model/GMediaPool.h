// The list of media a printer offers: an enumeration whose options are GMedia entries, one
// per paper size, rotation and resolution. Page filters, output drivers, property pages and
// capability answers find an entry by media id for a rotation and resolution, or walk the
// entries that fit a rotation, a resolution and a range of paper sizes.
//
// Stored form after the enumeration's: version word 1.
#pragma once

#include "model/GEnumAttribute.h"
#include "model/GMedia.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>

class GMediaPool;

// What a media must be made for to be offered: a rotation, a resolution on both axes, and
// a paper width and height each within a minimum and a maximum (bounds included).
struct GMediaFilter {
    LONG rotation = 0;
    WORD xResolution = GMedia::kDefaultResolution;
    WORD yResolution = GMedia::kDefaultResolution;
    GShortPair minimumSize;
    GShortPair maximumSize{32767, 32767};

    bool Accepts(const GMedia& media) const;
};

// The options of a pool that pass a filter; options that are no media are passed over.
class GMediaIterator : public GEnumAttribute::OptionIterator {
public:
    GMediaIterator(GMediaPool* pool, const GMediaFilter& filter);

    // Moves to the next media that passes the filter: false, and back before the first
    // option, when there is none.
    bool Advance() override;
    // The media at the position; null when the option there is none.
    GMedia* CurrentMedia();

private:
    GMediaFilter filter_;
};

class GMediaPool : public GEnumAttribute {
    M_CLASS(GMediaPool, GEnumAttribute, 1006, Data);
    M_STORED_FORM(GMediaPool);

public:
    static constexpr uint32_t kVersion = 1;
    // The media ids of the custom-size limits, each made for every rotation and resolution:
    // the largest and smallest custom size, and the narrower pair of the input trays.
    static constexpr WORD kLargestCustomId = 17384;
    static constexpr WORD kSmallestCustomId = 17385;
    static constexpr WORD kLargestByTraysId = 17386;
    static constexpr WORD kSmallestByTraysId = 17387;

    // Key 0, no media.
    GMediaPool() = default;
    explicit GMediaPool(uint32_t key);
    // Shares the source's media, as an enumeration's copy does.
    GMediaPool(const GMediaPool& other) = default;
    GMediaPool& operator=(const GMediaPool& other) = default;

    ~GMediaPool() override;

    // The enumeration's damage; two media of one id made for the same rotation and
    // resolution, of which FindMedia finds only the first; a smallest custom size longer or
    // wider than the largest of its pair; or a paper outside the custom sizes of its
    // rotation and resolution, which the paper lists would leave out without a word.
    std::string RestoredDamage() const override;

    // A new iterator before the first media that fits; the caller deletes it.
    GMediaIterator* CreateMediaIterator(LONG rotation, WORD xResolution, WORD yResolution,
                                        GShortPair minimumSize, GShortPair maximumSize);
    GMediaIterator* CreateMediaIterator(LONG rotation, WORD resolution, GShortPair minimumSize,
                                        GShortPair maximumSize);
    // The first media with the id made for the rotation and resolution, with a paper size
    // from (0, 0) to (32767, 32767); null when there is none. The pool keeps it.
    GMedia* FindMedia(WORD mediaId, LONG rotation, WORD xResolution, WORD yResolution);
    GMedia* FindMedia(WORD mediaId, LONG rotation, WORD resolution);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // The damage of the custom-size limits and of the papers they bound.
    std::string LimitsDamage() const;
};
