// The page's coordinate set-up as the PostScript driver writes it, kept as one matrix, so
// that the driver knows which part of its own space (device dots, origin at the top left)
// lands on the sheet. A picture is scaled and dithered to the printer's dots; those off the
// sheet would cost as much as those on it, and a 16-bit destination reaches 120 times a page.
#pragma once

#include "model/GShortGeometry.h"

class GPSPageWindow {
public:
    // Back to the default user space (the set-up starts with initmatrix).
    void Reset();
    // The operators in the order the set-up writes them; each, as in the interpreter, acts
    // before those written earlier.
    void Mirror(double width); // [-1 0 0 1 width 0] concat
    void Translate(double x, double y);
    void Rotate(double degrees);
    void Scale(double x, double y);

    // The rectangle of driver space that covers every dot landing on the sheet, [0, width] x
    // [0, height] of default user space in points (the page device's sides, as the page size
    // was written), kept to the 16-bit range. The whole range when nothing was set up or the set-up
    // cannot be inverted.
    GShortRect Window(double width, double height) const;

private:
    // Driver space to default user space: x' = a x + c y + e, y' = b x + d y + f.
    double a_ = 1, b_ = 0, c_ = 0, d_ = 1, e_ = 0, f_ = 0;
    bool setUp_ = false;
};
