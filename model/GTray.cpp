/*
 * Gives a sheet holder ownership of an optional GMedia through a unique_ptr: copy construction and
 * assignment deep-copy it via copyOf, and destruction deletes it. Comparison checks the class and
 * the holder's fields via SameHolderContents, then the media. SaveMiddle and RestoreMiddle
 * override the holder's hooks to put a presence flag and the media object into its stored form.
 */
#include "model/GTray.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GTray);

namespace {

// A deep copy, so that each tray owns distinct media; null stays null.
std::unique_ptr<GMedia> copyOf(const std::unique_ptr<GMedia>& media) {
    return media ? std::make_unique<GMedia>(*media) : nullptr;
}

} // namespace

GTray::GTray(const char* name, WORD trayId, uint32_t key) : GSheetHolder(name, trayId, key) {}

GTray::GTray(const char* name, WORD trayId, LONG firstValue, LONG secondValue, LONG capacity,
             LONG level, GMedia* media, uint32_t key)
    : GSheetHolder(name, trayId, firstValue, secondValue, capacity, level, key), media_(media) {}

GTray::GTray(WORD displayId, const char* name, WORD trayId, LONG firstValue, LONG secondValue,
             LONG capacity, LONG level, GMedia* media, const char* displayText,
             const char* displayModule, uint32_t key)
    : GSheetHolder(displayId, name, trayId, firstValue, secondValue, capacity, level, displayText,
                   displayModule, key),
      media_(media) {}

// The copy's media belongs to media_ (the analyser does not follow it into the member).
// NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
GTray::GTray(const GTray& other) : GSheetHolder(other), media_(copyOf(other.media_)) {}

GTray& GTray::operator=(const GTray& other) {
    if (this != &other) {
        GSheetHolder::operator=(other);
        // Replacing media_ deletes the media this tray held before.
        media_ = copyOf(other.media_);
    }
    return *this;
}

GTray::~GTray() = default;

bool GTray::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GTray* same = SameClass(*this, other);
    if (!same || !SameHolderContents(*same))
        return false;
    // One side without media is unequal; both without media are equal.
    if (!media_ || !same->media_)
        return !media_ && !same->media_;
    return media_->IsSameContents(same->media_.get());
}

void GTray::SetMedia(GMedia* media) {
    // Resetting to the pointer already held would delete it and leave media_ dangling, hence the
    // check.
    if (media != media_.get())
        media_.reset(media);
}

WORD GTray::Apply(GAttributeVisitor* visitor) { return visitor ? visitor->VisitTray(this) : 0; }

void GTray::SaveMiddle(MFieldWriter& out) const {
    out.PutLong(media_ ? 1 : 0);
    if (media_)
        out.PutObject(media_.get());
}

// The media read is the tray's own: a reference to an object read before, or an object of
// another class, leaves the tray without media.
void GTray::RestoreMiddle(MFieldReader& in) {
    // Cleared first, so that a missing flag, a flag other than 1 or a rejected object leaves the
    // tray with no media.
    media_.reset();
    LONG hasMedia = 0;
    if (in.GetLong(hasMedia) && hasMedia == 1) {
        GMedia* media = nullptr;
        in.GetOwnedAs(media);
        media_.reset(media);
    }
}
