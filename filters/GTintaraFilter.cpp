/*
 * Adds halftone and colour-map attributes to text, vector and raster graphics according to the
 * document's Tintara setting. At each document start the filter reads the setting once, if the
 * document's builder reports colour capability 0 or 1, and keeps three values per row indexed by
 * object kind. Document ends, pass breaks and job aborts clear the read flag, so the next document
 * start reads again. ApplyCommand sends document starts and ends to the visit methods, then adds
 * to each graphic the attributes its bundle lacks.
 */
#include "filters/GTintaraFilter.h"

#include "filters/PageSettingsAccess.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "kv/KvFactory.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <memory>

KV_REGISTER_CLASS(GTintaraFilter);

namespace {

// The rows of the setting: colour maps in row 0, halftones in row 1.
constexpr int32_t kColorMapRow = 0;
constexpr int32_t kHalftoneRow = 1;

// A missing attribute or a missing entry gives kNoSetting. No byte value equals 65535, so the two
// cases cannot be confused.
LONG ReadSetting(const GTintaraAttribute* setting, int32_t kind, int32_t row) {
    BYTE value = 0;
    if (setting && setting->GetSetting(kind, row, value))
        return value;
    return GTintaraFilter::kNoSetting;
}

} // namespace

GTintaraFilter::GTintaraFilter() = default;

GTintaraFilter::GTintaraFilter(uint32_t key) : GFilter(key) {}

GTintaraFilter::GTintaraFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                               uint32_t key, uint32_t active)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns),
      active_(active) {}

GTintaraFilter::~GTintaraFilter() = default;

void GTintaraFilter::Save(MFieldWriter out) const {
    // Only the low 16 bits of active_ are written; Restore zero-extends them, and it leaves
    // active_ unchanged when the field cannot be read.
    out.WriteBase<GFilter>(*this).Version(kVersion).PutShort(SHORT(active_));
}

void GTintaraFilter::Restore(MFieldReader in) {
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    SHORT active = 0;
    if (in.GetShort(active))
        active_ = uint32_t(uint16_t(active));
}

// Every class outside these cases, including 609, is kNoKind and passes the filter unchanged.
GTintaraFilter::ObjectKind GTintaraFilter::KindOf(KvClassId classId) {
    switch (classId) {
    case 603: // paths
    case 607: // graphic composites
    case 702:
        return kGraphics;
    case 604: // raster graphics (not the pre-scaled kind, 609)
        return kRaster;
    case 801: // text
    case 804:
        return kText;
    default:
        // The point-list shapes.
        return classId >= 651 && classId <= 663 ? kGraphics : kNoKind;
    }
}

void GTintaraFilter::ReadTintaraSettings(MPersistentObject* settings) {
    // active_ is cleared before any early return, so a missing builder, missing settings or an
    // unsupported printer value each leave the filter inactive.
    active_ = 0;
    if (!builder_ || !settings || settingsRead_)
        return;
    settingsRead_ = 1;
    // The printer keeps the value between refreshes, so one answer decides: 0 and 1 work.
    const LONG printerChoice = builder_->GetColourCapability();
    if (printerChoice != 0 && printerChoice != 1)
        return;
    active_ = 1;
    const auto* setting = MClassCast<GTintaraAttribute>(settings->FindByKey(keys::kTintara));
    // kind runs over 0, 1 and 2 and indexes both arrays; each kind gets its values from row 1
    // (halftone) and row 0 (colour map).
    for (int32_t kind = kText; kind <= kRaster; ++kind) {
        halftone_[kind] = ReadSetting(setting, kind, kHalftoneRow);
        colorMap_[kind] = ReadSetting(setting, kind, kColorMapRow);
    }
}

WORD GTintaraFilter::EndTintaraDocument() {
    settingsRead_ = 0;
    return 0;
}

WORD GTintaraFilter::VisitDocumentStart(GDocumentStart* command) {
    GFilter::VisitDocumentStart(command);
    // The flag is cleared first so that this document's settings are read even if an earlier
    // document never reached its end.
    settingsRead_ = 0;
    builder_ = command->GetJobBuilder();
    ReadTintaraSettings(command->GetBody());
    if (!active_)
        Disable();
    return 0;
}

WORD GTintaraFilter::VisitDocumentEnd(GDocumentEnd* command) {
    GFilter::VisitDocumentEnd(command);
    return EndTintaraDocument();
}

WORD GTintaraFilter::VisitPassBreak(GPassBreak*) { return EndTintaraDocument(); }

WORD GTintaraFilter::VisitJobAbort(GJobAbort* command) {
    GFilter::VisitJobAbort(command);
    return EndTintaraDocument();
}

GCountedPtr GTintaraFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    const KvClassId classId = command->classId();
    WORD result = 0;
    // Only document starts and ends are dispatched here. A non-zero result wraps the command in an
    // error command, and that command is sent in its place.
    if (classId == GDocumentStart::kClassId || classId == GDocumentEnd::kClassId)
        result = command->Apply(this);
    if (result != 0)
        return GCountedPtr(new GErrorCommand(result, command, 0));
    const ObjectKind kind = KindOf(classId);
    // Inactive documents and unadjusted classes cost only the kind lookup.
    if (!active_ || kind == kNoKind)
        return held;
    // Made for the graphic; what its bundle has already goes with the unique pointers.
    auto halftone = std::make_unique<GHalftone>(halftone_[kind], 0);
    auto colorMap = std::make_unique<GColorMap>(colorMap_[kind], 0);
    // If the command has no body, both attributes are made and then dropped.
    if (MPersistentObject* body = command->GetBody()) {
        // An attribute the bundle already carries is kept, and only the missing one is added.
        const bool addHalftone = !body->FindByClassId(GHalftone::kClassId);
        const bool addColorMap = !body->FindByClassId(GColorMap::kClassId);
        // The builder goes on handing its bundle to later graphics, of other kinds too: the
        // attributes of this one's kind go on a copy when others hold the bundle.
        if (addHalftone || addColorMap)
            body = WritableBody(*command);
        if (addHalftone)
            body->AddChild(std::move(halftone));
        if (addColorMap)
            body->AddChild(std::move(colorMap));
    }
    return held;
}
