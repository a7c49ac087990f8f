// The one table of symbol sets that every driver selects its fonts with.
#include "output/SymbolSets.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SymbolSets, EachCharacterKindHasItsCode) {
    struct Case {
        LONG kind;
        WORD code;
    };
    const std::vector<Case> cases = {
        {1, 1},      {2, 2},    {3, 621},  {4, 629},  {5, 293},  {6, 180},  {7, 295},
        {8, 296},    {9, 310},  {12, 620}, {14, 306}, {15, 628}, {16, 590}, {17, 619},
        {18, 579},   {19, 643}, {20, 616}, {21, 616}, {22, 584}, {23, 596}, {53, 18540},
        {54, 18604}, {55, 460}, {0, 0},    {10, 0},   {11, 0},   {13, 0},   {24, 0},
        {40, 0},     {52, 0},   {56, 0},   {1000, 0}, {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SymbolSetOfKind(c.kind), c.code) << "kind " << c.kind;
    // Packed as number x 32 + letter: 629 is 19U, 460 is 14L.
    EXPECT_EQ(629 / 32, 19);
    EXPECT_EQ(char(629 % 32 + 64), 'U');
}
