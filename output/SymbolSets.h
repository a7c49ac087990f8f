// The symbol sets a printer's fonts are selected with, one table for every driver. A character
// kind (the code set a text carries, or the character-set code of a font) maps to a 16-bit
// symbol-set code, the packed form number x 32 + (letter - 64), which the printer reads as the
// number and the letter: 629 is 19U, 460 is 14L. The VQL and XL drivers send it as it stands;
// the PostScript driver chooses a font's encoding vector by it, but gives kinds 21 and 53 to 55
// none (EncodingSymbolSetOfKind, output/postscript/GPSFontEncoding.h).
#pragma once

#include "platform/kernel/WinTypes.h"

// The symbol set of a character kind; 0 for a kind that has none (0, 10, 11, 13, 24 to 52,
// and every kind above 55 or below 0).
WORD SymbolSetOfKind(LONG kind);
