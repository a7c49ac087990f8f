/*
 * Works out, from a cell or page's origin, size and quarter turn, the corner where the page's own
 * origin lands once turned and the extent it then covers. For example, origin (10, 20), size (100,
 * 50) and turn 90 give corner (10, 70) and turned size (50, 100).
 */
#include "filters/GNupPlacement.h"

#include "graphics/Truncate.h"
#include "model/GMedia.h"

GNupPlacement::GNupPlacement(LONG rotation, GShortPoint origin, GShortPair size, LONG turn)
    : rotation_(NormalizeAngle(rotation)), origin_(origin), size_(size),
      turn_(NormalizeAngle(turn)) {
    const SHORT right = AddWrapped(origin.x, size.x);
    const SHORT bottom = AddWrapped(origin.y, size.y);
    // The switch reads the normalised turn, so a turn of -90 lands in case 270; any turn that is
    // not a quarter leaves the turned corner and size at their defaults.
    switch (turn_) {
    case 0:
        turnedCorner_ = origin;
        turnedSize_ = size;
        break;
    case 90:
        turnedCorner_ = {origin.x, bottom};
        turnedSize_ = {size.y, size.x};
        break;
    case 180:
        turnedCorner_ = {right, bottom};
        turnedSize_ = size;
        break;
    case 270:
        turnedCorner_ = {right, origin.y};
        turnedSize_ = {size.y, size.x};
        break;
    default:
        break;
    }
}

bool GNupPlacement::operator==(const GNupPlacement& other) const {
    return rotation_ == other.rotation_ && origin_ == other.origin_ && size_ == other.size_;
}

void GNupPlacement::SetRotation(LONG rotation) { rotation_ = NormalizeAngle(rotation); }
