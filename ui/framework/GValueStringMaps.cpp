/*
 * Maps a few setting values to the ids of the strings their lists show. Each map is a small fixed
 * table searched in order. A value missing from a table answers -1, and that includes gaps such as
 * 1 in the five-entry choice or 0 to 6 in the six-entry choice.
 */
#include "ui/framework/GValueStringMaps.h"

#include <iterator>

namespace {

struct Pair {
    SHORT value;
    int id;
};

// Searches the table from the start and answers the id of the first pair with the value. It
// answers -1 when no pair matches, and no table uses -1 as an id.
template <size_t N>
int Find(const Pair (&table)[N], SHORT value) {
    for (const Pair& pair : table)
        if (pair.value == value)
            return pair.id;
    return -1;
}

constexpr Pair kColourMatching[] = {{0, 11301}, {1, 11302}};
constexpr Pair kHalftone[] = {{0, 11351}, {1, 11352}};
constexpr Pair kPageOrder[] = {{0, 11047}, {1, 11048}, {2, 11049}, {3, 11050}};
// The values run from 0 to 14 without gaps, but the ids leave their run after value 8 and are not
// in value order after that. So an id has to be looked up; it cannot be computed from the value.
constexpr Pair kBinding[] = {{0, 11032},  {1, 11033},  {2, 11034},  {3, 11035},  {4, 11036},
                             {5, 11037},  {6, 11038},  {7, 11039},  {8, 11040},  {9, 13524},
                             {10, 13525}, {11, 13625}, {12, 13626}, {13, 13623}, {14, 13624}};
constexpr Pair kResolution[] = {{0, 12120}, {1, 12121}, {2, 12122}, {3, 12123},
                                {4, 12130}, {5, 12131}, {6, 12132}};
constexpr Pair kFiveEntry[] = {{0, 11150}, {2, 11155}, {3, 11159}, {4, 11158}, {5, 11157}};
constexpr Pair kSixEntry[] = {{7, 13000},  {8, 13001},  {9, 13002},
                              {10, 13003}, {11, 13004}, {12, 13005}};

} // namespace

namespace GValueStringMaps {

int ColourMatching(SHORT value) { return Find(kColourMatching, value); }
int Halftone(SHORT value) { return Find(kHalftone, value); }
int PageOrder(SHORT value) { return Find(kPageOrder, value); }
int Binding(SHORT value) { return Find(kBinding, value); }
int Resolution(SHORT value) { return Find(kResolution, value); }
int FiveEntryChoice(SHORT value) { return Find(kFiveEntry, value); }
int SixEntryChoice(SHORT value) { return Find(kSixEntry, value); }

} // namespace GValueStringMaps
