// A TrueType font file as the driver's reader sees it, for a person: its tables with their
// lengths, the glyph and metric counts, the font box, the "cmap" subtable a code kind
// prefers, and a glyph's metrics and description or the glyph of a character. Every offset
// is checked against its table and every table against the file; the tables are checked
// against their checksums and the font against what the driver requires of one, so that a
// damaged or unusable file is named as such and never passes for a sound one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TrueTypeQuery {
    long glyph = -1;     // a glyph index to describe; -1: none
    long character = -1; // a character (U+XXXX) whose glyph to find; -1: none
    long kind = 16;      // the code kind that chooses the "cmap" subtable
};

struct TrueTypeText {
    std::string text; // the lines, each ending with a line feed
    // What is broken in the file ("table 'glyf' does not match its checksum"), one sentence
    // each; empty for a sound file.
    std::vector<std::string> damage;
    // Why a sound file still fails what was asked ("it is a font collection", "glyph 900 is
    // past the font's 700 glyphs").
    std::vector<std::string> problems;
};

TrueTypeText describeTrueTypeFont(const std::vector<uint8_t>& bytes, const TrueTypeQuery& query);
