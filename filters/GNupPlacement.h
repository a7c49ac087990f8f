// One cell of an n-up sheet, or one page put into a cell: where it lies (origin and size in
// the units of the media it was made from), how far the sheet is rotated, and how far the
// page is turned inside it. The turned corner and size are where the page's own origin comes
// to lie once it is turned, and the extent it then covers.
//
// A plain value: it is neither stored nor shared.
#pragma once

#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

class GNupPlacement {
public:
    GNupPlacement() = default;
    // Both angles are normalised into 0..359; the turned corner and size follow from the
    // turn (a turn other than a quarter leaves them zero).
    GNupPlacement(LONG rotation, GShortPoint origin, GShortPair size, LONG turn);

    // Rotations, origins and sizes equal; the turn takes no part.
    bool operator==(const GNupPlacement& other) const;

    LONG GetRotation() const { return rotation_; }
    // Normalised into 0..359.
    void SetRotation(LONG rotation);
    void SetOrigin(GShortPoint origin) { origin_ = origin; }
    void SetSize(GShortPair size) { size_ = size; }
    GShortPoint GetOrigin() const { return origin_; }
    GShortPair GetSize() const { return size_; }
    LONG GetTurn() const { return turn_; }
    GShortPoint GetTurnedCorner() const { return turnedCorner_; }
    GShortPair GetTurnedSize() const { return turnedSize_; }

private:
    LONG rotation_ = 0;
    GShortPoint origin_;
    GShortPair size_;
    LONG turn_ = 0;
    GShortPoint turnedCorner_;
    GShortPair turnedSize_;
};
