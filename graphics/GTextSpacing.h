// What the text graphics are given to justify a line: the output driver's spacing, which
// says whether it adds space at all and, when it does, how much each character and each
// break character grows. The output drivers implement it.
#pragma once

#include "platform/kernel/WinTypes.h"

class GTextSpacing {
public:
    virtual ~GTextSpacing() = default;

    // Whether any extra space is added.
    virtual BOOL AddsExtraSpace() const = 0;
    // The extra space after every character but the break character.
    virtual SHORT GetCharacterExtra() const = 0;
    // The extra space after the break character.
    virtual SHORT GetBreakExtra() const = 0;

protected:
    GTextSpacing() = default;
    GTextSpacing(const GTextSpacing&) = default;
    GTextSpacing& operator=(const GTextSpacing&) = default;
};
