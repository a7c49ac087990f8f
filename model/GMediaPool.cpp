#include "model/GMediaPool.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtrVector.h"
#include "persist/MFieldIO.h"

#include <map>
#include <set>
#include <tuple>

KV_REGISTER_CLASS(GMediaPool);

namespace {

// The option as a media, or null. A test of the exact class: no class derives from GMedia,
// and on the look-up behind every capability answer it costs a fraction of a cast.
GMedia* AsMedia(MPersistentObject* option) {
    return option && option->classId() == GMedia::kClassId ? static_cast<GMedia*>(option) : nullptr;
}

// What a media is made for: a rotation and a resolution on both axes.
using MadeFor = std::tuple<LONG, WORD, WORD>;

MadeFor MadeForOf(const GMedia& media) {
    return {media.GetRotation(), media.GetXResolution(), media.GetYResolution()};
}

std::string Said(GShortPair size) {
    return std::to_string(size.x) + " by " + std::to_string(size.y);
}

std::string Said(const MadeFor& madeFor) {
    return std::to_string(std::get<0>(madeFor)) + " degrees and " +
           std::to_string(std::get<1>(madeFor)) + " by " + std::to_string(std::get<2>(madeFor)) +
           " dots per inch";
}

bool Within(GShortPair size, GShortPair low, GShortPair high) {
    return size.x >= low.x && size.y >= low.y && size.x <= high.x && size.y <= high.y;
}

// The custom-size limits of one rotation and resolution, as FindMedia finds them.
struct Limits {
    const GMedia* smallest = nullptr;
    const GMedia* largest = nullptr;
    const GMedia* smallestByTrays = nullptr;
    const GMedia* largestByTrays = nullptr;
};

// A smallest custom size past the largest of its pair, said; empty when the pair holds up
// or is not whole. A limit damaged in itself is left to the walk, which names the media.
std::string CrossedPair(const GMedia* smallest, const GMedia* largest, const char* pair,
                        const MadeFor& madeFor) {
    if (!smallest || !largest || !smallest->RestoredDamage().empty() ||
        !largest->RestoredDamage().empty())
        return {};
    const GShortPair low = smallest->GetPaperSize();
    const GShortPair high = largest->GetPaperSize();
    if (low.x <= high.x && low.y <= high.y)
        return {};
    return "its smallest " + std::string(pair) + " of " + Said(low) +
           " is wider or longer than its largest of " + Said(high) + ", for " + Said(madeFor);
}

} // namespace

// --- GMediaFilter ---------------------------------------------------------------------------

bool GMediaFilter::Accepts(const GMedia& media) const {
    const GShortPair paper = media.GetPaperSize();
    return media.GetRotation() == rotation && media.GetXResolution() == xResolution &&
           media.GetYResolution() == yResolution && paper.x >= minimumSize.x &&
           paper.x <= maximumSize.x && paper.y >= minimumSize.y && paper.y <= maximumSize.y;
}

// --- GMediaIterator -------------------------------------------------------------------------

GMediaIterator::GMediaIterator(GMediaPool* pool, const GMediaFilter& filter)
    : OptionIterator(pool), filter_(filter) {}

bool GMediaIterator::Advance() {
    while (OptionIterator::Advance()) {
        const GMedia* media = AsMedia(Current());
        if (media && filter_.Accepts(*media))
            return true;
    }
    return false;
}

GMedia* GMediaIterator::CurrentMedia() { return AsMedia(Current()); }

// --- GMediaPool -----------------------------------------------------------------------------

GMediaPool::GMediaPool(uint32_t key) : GEnumAttribute(key) {}

GMediaPool::~GMediaPool() = default;

void GMediaPool::Save(MFieldWriter out) const {
    out.WriteBase<GEnumAttribute>(*this).Version(kVersion);
}

void GMediaPool::Restore(MFieldReader in) {
    // The pool has no fields of its own after its version word.
    in.ReadBase<GEnumAttribute>(*this).Version(kVersion);
}

std::string GMediaPool::RestoredDamage() const {
    if (std::string damage = GEnumAttribute::RestoredDamage(); !damage.empty())
        return damage;
    std::set<std::tuple<WORD, LONG, WORD, WORD>> entries;
    const GCountedPtrVector& options = Children();
    for (uint32_t i = 0; i < options.Count(); ++i) {
        const auto* media = MClassCast<GMedia>(options.At(i)->Get());
        if (media && !entries
                          .emplace(media->GetMediaId(), media->GetRotation(),
                                   media->GetXResolution(), media->GetYResolution())
                          .second)
            return "two of its media have the id " + std::to_string(media->GetMediaId()) + " for " +
                   std::to_string(media->GetRotation()) + " degrees and " +
                   std::to_string(media->GetXResolution()) + " by " +
                   std::to_string(media->GetYResolution()) + " dots per inch";
    }
    return LimitsDamage();
}

std::string GMediaPool::LimitsDamage() const {
    std::map<MadeFor, Limits> limits;
    const GCountedPtrVector& options = Children();
    for (uint32_t i = 0; i < options.Count(); ++i) {
        const GMedia* media = AsMedia(options.At(i)->Get());
        if (!media)
            continue;
        Limits& made = limits[MadeForOf(*media)];
        switch (media->GetMediaId()) {
        case kSmallestCustomId:
            made.smallest = media;
            break;
        case kLargestCustomId:
            made.largest = media;
            break;
        case kSmallestByTraysId:
            made.smallestByTrays = media;
            break;
        case kLargestByTraysId:
            made.largestByTrays = media;
            break;
        default:
            break;
        }
    }
    for (const auto& [madeFor, made] : limits) {
        if (std::string crossed = CrossedPair(made.smallest, made.largest, "custom size", madeFor);
            !crossed.empty())
            return crossed;
        if (std::string crossed = CrossedPair(made.smallestByTrays, made.largestByTrays,
                                              "custom size of the trays", madeFor);
            !crossed.empty())
            return crossed;
    }
    // The paper lists offer only the papers between the smallest and the largest custom
    // size (each bound where there is one); the trays' narrower pair limits custom sizes
    // alone.
    for (uint32_t i = 0; i < options.Count(); ++i) {
        const GMedia* media = AsMedia(options.At(i)->Get());
        if (!media || media->GetMediaId() >= GMedia::kFirstCustomMediaId ||
            !media->RestoredDamage().empty())
            continue;
        const MadeFor madeFor = MadeForOf(*media);
        const Limits& made = limits[madeFor];
        const bool lowSound = made.smallest && made.smallest->RestoredDamage().empty();
        const bool highSound = made.largest && made.largest->RestoredDamage().empty();
        const GShortPair low = lowSound ? made.smallest->GetPaperSize() : GShortPair{0, 0};
        const GShortPair high = highSound ? made.largest->GetPaperSize() : GShortPair{32767, 32767};
        if (!Within(media->GetPaperSize(), low, high))
            return "its paper " + std::to_string(media->GetMediaId()) + " of " +
                   Said(media->GetPaperSize()) + " lies outside its custom sizes from " +
                   Said(low) + " to " + Said(high) + ", for " + Said(madeFor);
    }
    return {};
}

GMediaIterator* GMediaPool::CreateMediaIterator(LONG rotation, WORD xResolution, WORD yResolution,
                                                GShortPair minimumSize, GShortPair maximumSize) {
    return new GMediaIterator(this, {rotation, xResolution, yResolution, minimumSize, maximumSize});
}

GMediaIterator* GMediaPool::CreateMediaIterator(LONG rotation, WORD resolution,
                                                GShortPair minimumSize, GShortPair maximumSize) {
    return CreateMediaIterator(rotation, resolution, resolution, minimumSize, maximumSize);
}

GMedia* GMediaPool::FindMedia(WORD mediaId, LONG rotation, WORD xResolution, WORD yResolution) {
    // The look-up behind every capability answer and page: a plain walk over the options,
    // filtering as a media iterator does.
    const GMediaFilter filter{rotation, xResolution, yResolution, {0, 0}, {32767, 32767}};
    const GCountedPtrVector& options = Children();
    const uint32_t count = options.Count();
    for (uint32_t i = 0; i < count; ++i) {
        GMedia* media = AsMedia(options.At(i)->Get());
        if (media && media->GetMediaId() == mediaId && filter.Accepts(*media))
            return media;
    }
    return nullptr;
}

GMedia* GMediaPool::FindMedia(WORD mediaId, LONG rotation, WORD resolution) {
    return FindMedia(mediaId, rotation, resolution, resolution);
}
