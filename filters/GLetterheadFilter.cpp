/*
 * Turns a two-sided letterhead job around for the printer. At the document start it reads the job
 * configuration from the document's builder and the document's settings. Only when duplex is
 * available, the media type is "Letterhead", duplex is on, the letterhead switch is off and a
 * reverse page order value exists that is not 1 does it set that value to 1 and enable itself;
 * otherwise it disables itself. Each page start that it sees then gets its right-angle orientation
 * replaced by the one turned 180 degrees.
 */
#include "filters/GLetterheadFilter.h"

#include "filters/PageSettingsAccess.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GLetterheadFilter);

namespace {

// The media type the filter works for, compared byte for byte.
constexpr const char* kLetterheadType = "Letterhead";

} // namespace

GLetterheadFilter::GLetterheadFilter() = default;

GLetterheadFilter::GLetterheadFilter(uint32_t key) : GFilter(key) {}

GLetterheadFilter::GLetterheadFilter(const KvCString& name, GState* state,
                                     GConfiguration* configuration, uint32_t key)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns) {}

GLetterheadFilter::~GLetterheadFilter() = default;

void GLetterheadFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GLetterheadFilter::Restore(MFieldReader in) { in.ReadBase<GFilter>(*this).Version(kVersion); }

// Example: 90 gives 270 and 270 gives 90, while 45 or -90 come back unchanged, since only the four
// listed angles are matched.
SHORT GLetterheadFilter::TurnedOrientation(SHORT orientation) {
    switch (orientation) {
    case 0:
        return 180;
    case 90:
        return 270;
    case 180:
        return 0;
    case 270:
        return 90;
    default:
        return orientation;
    }
}

GCountedPtr GLetterheadFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        StartDocument(*command);
        EnterDocument();
        break;
    case GPageStart::kClassId:
        if (const GValueAttribute* orientation =
                FindValue(command->GetBody(), keys::kOrientation)) {
            const SHORT turned = TurnedOrientation(orientation->GetValue());
            // The body is made writable only when the value changes, so an orientation outside the
            // four angles leaves the command's body untouched.
            if (turned != orientation->GetValue())
                PutValueSetting(*WritableBody(*command), keys::kOrientation, turned);
        }
        EnterPage();
        break;
    default:
        break;
    }
    return held;
}

void GLetterheadFilter::StartDocument(GCommand& command) {
    builder_ = static_cast<GDocumentStart&>(command).GetJobBuilder();
    MPersistentObject* configuration = builder_ ? builder_->GetJobConfiguration() : nullptr;
    MPersistentObject* settings = command.GetBody();
    const GMedia* media = FindSetting<GMedia>(settings, keys::kMedia);
    const GValueAttribute* letterhead = FindValue(settings, keys::kReversePageOrder);
    // With ValueOr's default of 0, duplex availability and duplex must both be present and
    // non-zero, an absent letterhead switch counts as off, and an absent reverse page order value
    // stops the filter.
    const bool engaged = ValueOr(configuration, keys::kDuplexAvailable, 0) != 0 && media &&
                         media->GetMediaTypeName() == kLetterheadType &&
                         ValueOr(settings, keys::kDuplex, 0) != 0 &&
                         ValueOr(settings, keys::kLetterheadSwitch, 0) == 0 && letterhead &&
                         letterhead->GetValue() != 1;
    if (!engaged) {
        Disable();
        return;
    }
    // The value goes into the document's own body, so the output and the filters after this one
    // read reverse page order as 1.
    PutValueSetting(*WritableBody(command), keys::kReversePageOrder, 1);
    Enable();
}
