// What a paint applies itself to: the output driver's current pen and brush colour. The
// output-driver base implements it; each driver takes the colour from the paint (its
// GetColor) and makes it the pen or brush colour, gray or in colour as it is set up.
#pragma once

#include "platform/kernel/WinTypes.h"

class GPaint;

class GPaintTarget {
public:
    virtual ~GPaintTarget() = default;

    // Each answers the driver's result.
    virtual WORD SetPenPaint(GPaint* paint) = 0;
    virtual WORD SetBrushPaint(GPaint* paint) = 0;

protected:
    GPaintTarget() = default;
    GPaintTarget(const GPaintTarget&) = default;
    GPaintTarget& operator=(const GPaintTarget&) = default;
};
