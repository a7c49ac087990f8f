/*
 * Works out the paper's extent in device units, and the angle of its diagonal. Get reads the paper
 * size and orientation from the settings, picks a resolution, and asks the capabilities for the
 * matching media, trying paper 1 when that fails. DiagonalDegrees turns an extent into an angle.
 */
#include "ui/pages/GPaperExtent.h"

#include "model/GMedia.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"

#include <cmath>
#include <numbers>

namespace {
constexpr uint32_t kPaperSizeKey = 260;
constexpr uint32_t kOrientationKey = 265;
constexpr WORD kFallbackPaper = 1;
// Without a square resolution the device is asked at the settings' one, else at this.
constexpr WORD kDefaultResolution = 600;
} // namespace

SIZE PaperExtent::Get(GUISession& session) {
    GSettingsAccessor settings = session.MakeAccessor();
    GSettingsAccessor capabilities = session.MakeCapabilityAccessor();
    SHORT paper = 0, orientation = 0;
    settings.GetValue(kPaperSizeKey, paper);
    settings.GetValue(kOrientationKey, orientation);
    WORD x = kDefaultResolution, y = kDefaultResolution;
    const SHORT square = session.SquareResolution();
    // A square resolution is used when there is one. Otherwise an installed reader may supply x
    // and y; when there is no reader, or it fails, both axes stay at 600.
    if (square != GUISession::kNoSquareResolution)
        x = y = WORD(square);
    else if (auto read = GUIFeatureServices::Installed().readResolution;
             !read || !read(session, x, y))
        x = y = kDefaultResolution;
    GMedia* media = capabilities.FindMediaXY(WORD(paper), orientation, x, y);
    if (!media)
        media = capabilities.FindMediaXY(kFallbackPaper, orientation, x, y);
    if (!media)
        return SIZE{0, 0};
    const GShortPair size = media->GetPaperSize();
    return SIZE{size.x, size.y};
}

LONG PaperExtent::DiagonalDegrees(SIZE extent) {
    if (extent.cx <= 0)
        return 0;
    // Example: an extent of 5100 by 6600 gives atan(1.294), about 52.3 degrees, which is cut to
    // 52.
    return LONG(std::atan(double(extent.cy) / double(extent.cx)) * 180 / std::numbers::pi);
}
