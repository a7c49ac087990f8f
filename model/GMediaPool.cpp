#include "model/GMediaPool.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtrVector.h"
#include "persist/MFieldIO.h"

#include <set>
#include <tuple>

KV_REGISTER_CLASS(GMediaPool);

namespace {

// The option as a media, or null. A test of the exact class: no class derives from GMedia,
// and on the look-up behind every capability answer it costs a fraction of a cast.
GMedia* AsMedia(MPersistentObject* option) {
    return option && option->classId() == GMedia::kClassId ? static_cast<GMedia*>(option) : nullptr;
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
