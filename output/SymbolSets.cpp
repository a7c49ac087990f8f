/*
 * One switch maps each listed character kind to its packed symbol-set code, and every kind not
 * listed falls through to 0, meaning no set. The mapping is a plain table with no state, so every
 * driver that calls it gets the same answer for the same kind.
 */
#include "output/SymbolSets.h"

WORD SymbolSetOfKind(LONG kind) {
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 621;
    case 4:
        return 629;
    case 5:
        return 293;
    case 6:
        return 180;
    case 7:
        return 295;
    case 8:
        return 296;
    case 9:
        return 310;
    case 12:
        return 620;
    case 14:
        return 306;
    case 15:
        return 628;
    case 16:
        return 590;
    case 17:
        return 619;
    case 18:
        return 579;
    case 19:
        return 643;
    // Kinds 20 and 21 share one symbol set.
    case 20:
    case 21:
        return 616;
    case 22:
        return 584;
    case 23:
        return 596;
    case 53:
        return 18540;
    case 54:
        return 18604;
    case 55:
        return 460;
    // This default also catches the gaps between listed kinds, such as 10, 11 and 13.
    default:
        return 0;
    }
}
