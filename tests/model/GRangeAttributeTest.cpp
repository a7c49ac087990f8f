/*
 * Checks how GRangeAttribute keeps its value between its bounds. Construction repairs everything
 * it is given: a maximum below the minimum is raised to the minimum, a step of 0 becomes 1, and
 * the value is clamped. Each setter and each step afterwards applies only its own rule. The tests
 * also cover inclusive containment and a content comparison that includes the key.
 */
#include "model/GRangeAttribute.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Plain snapshot of the four fields, so that a whole attribute can be compared with one EXPECT_EQ
// against an expected row.
struct Range {
    SHORT minimum, maximum;
    WORD step;
    SHORT value;
    bool operator==(const Range&) const = default;
};

Range rangeOf(const GRangeAttribute& range) {
    return {range.GetMinimum(), range.GetMaximum(), range.GetStep(), range.GetValue()};
}

// GoogleTest finds this PrintTo by argument-dependent lookup, so a failing EXPECT_EQ on Range
// prints the bounds, step and value instead of raw bytes.
void PrintTo(const Range& r, std::ostream* out) {
    *out << "[" << r.minimum << ", " << r.maximum << "] step " << r.step << " value " << r.value;
}

TEST(GRangeAttribute, ConstructionPutsTheValueInsideTheBounds) {
    struct Case {
        Range given, made;
    };
    // Each row pairs the given arguments with what the constructor keeps. In the first row,
    // maximum 5 is below minimum 10, so it becomes 10, step 0 becomes 1, and value 7 is clamped up
    // to 10. The last row passes the full SHORT range and a WORD step of 65535 through unchanged.
    const Case cases[] = {
        {{10, 5, 0, 7}, {10, 10, 1, 10}}, // maximum below minimum, step 0
        {{0, 100, 5, 150}, {0, 100, 5, 100}},
        {{0, 100, 5, -3}, {0, 100, 5, 0}},
        {{-50, 50, 3, -7}, {-50, 50, 3, -7}},
        {{-32768, 32767, 65535, 0}, {-32768, 32767, 65535, 0}},
    };
    for (const Case& c : cases) {
        const GRangeAttribute range(c.given.minimum, c.given.maximum, c.given.step, c.given.value,
                                    4);
        EXPECT_EQ(rangeOf(range), c.made) << testing::PrintToString(c.given);
        EXPECT_EQ(range.Key(), 4u);
    }
    // A default attribute is the degenerate range [0, 0] with step 1.
    EXPECT_EQ(rangeOf(GRangeAttribute()), (Range{0, 0, 1, 0}));
}

// The setters do what each says and no more: a bound that moves leaves the value where it
// is, even outside the new bounds, and a step of 0 is taken.
TEST(GRangeAttribute, SettersKeepOnlyTheirOwnRule) {
    struct Case {
        const char* what;
        Range before;
        std::function<void(GRangeAttribute&)> change;
        Range after;
    };
    // Moving a bound does not re-clamp the value. For example, SetMaximum(-1) on [0, 100] pulls
    // the maximum to the minimum 0 but leaves 50 as the value. SetValue clamps, and Increment and
    // Decrement saturate at the bounds: 98 plus step 5 stops at 100.
    const std::vector<Case> cases = {
        {"SetMaximum below the minimum",
         {0, 100, 1, 50},
         [](auto& r) { r.SetMaximum(-1); },
         {0, 0, 1, 50}},
        {"SetMaximum", {0, 100, 1, 50}, [](auto& r) { r.SetMaximum(20); }, {0, 20, 1, 50}},
        {"SetMinimum above the maximum",
         {0, 100, 1, 50},
         [](auto& r) { r.SetMinimum(200); },
         {100, 100, 1, 50}},
        {"SetMinimum", {0, 100, 1, 10}, [](auto& r) { r.SetMinimum(50); }, {50, 100, 1, 10}},
        {"SetStep 0", {0, 100, 5, 10}, [](auto& r) { r.SetStep(0); }, {0, 100, 0, 10}},
        {"SetValue above", {0, 100, 1, 10}, [](auto& r) { r.SetValue(101); }, {0, 100, 1, 100}},
        {"SetValue below", {-5, 100, 1, 10}, [](auto& r) { r.SetValue(-6); }, {-5, 100, 1, -5}},
        {"SetValue inside", {0, 100, 1, 10}, [](auto& r) { r.SetValue(64); }, {0, 100, 1, 64}},
        {"Increment to the maximum",
         {0, 100, 5, 98},
         [](auto& r) { r.Increment(); },
         {0, 100, 5, 100}},
        {"Decrement to the minimum",
         {0, 100, 5, 2},
         [](auto& r) { r.Decrement(); },
         {0, 100, 5, 0}},
        {"Increment", {0, 100, 5, 10}, [](auto& r) { r.Increment(); }, {0, 100, 5, 15}},
        {"Increment from below the minimum",
         {0, 100, 5, 10},
         [](auto& r) {
             // The value 10 now lies below the new minimum 50. Increment gives 15, and the clamp
             // lifts it to 50.
             r.SetMinimum(50);
             r.Increment();
         },
         {50, 100, 5, 50}},
        // Sums beyond 16 bits stop at the bound instead of wrapping to the other end.
        {"Increment past 32767",
         {0, 32767, 10, 32760},
         [](auto& r) { r.Increment(); },
         {0, 32767, 10, 32767}},
        {"Decrement past -32768",
         {-32768, 0, 10, -32760},
         [](auto& r) { r.Decrement(); },
         {-32768, 0, 10, -32768}},
        {"Increment by a step above 32767",
         {-100, 100, 40000, -100},
         [](auto& r) { r.Increment(); },
         {-100, 100, 40000, 100}},
        {"Increment by 0",
         {0, 100, 5, 10},
         [](auto& r) {
             // SetStep accepts 0, unlike the constructor, so Increment then adds nothing and the
             // value stays 10.
             r.SetStep(0);
             r.Increment();
         },
         {0, 100, 0, 10}},
    };
    // Every case starts from a freshly constructed attribute with key 1. The case name tags any
    // failure.
    for (const Case& c : cases) {
        GRangeAttribute range(c.before.minimum, c.before.maximum, c.before.step, c.before.value, 1);
        c.change(range);
        EXPECT_EQ(rangeOf(range), c.after) << c.what;
    }
}

// Both bounds count as inside. The values one past each bound, -4 and 9, do not.
TEST(GRangeAttribute, ContainsItsBoundsAndWhatLiesBetween) {
    const GRangeAttribute range(-3, 8, 1, 0, 1);
    EXPECT_TRUE(range.Contains(-3));
    EXPECT_TRUE(range.Contains(8));
    EXPECT_TRUE(range.Contains(0));
    EXPECT_FALSE(range.Contains(-4));
    EXPECT_FALSE(range.Contains(9));
}

// An attribute compares equal to itself and to a separately built twin. Changing any single field,
// including the key 7, breaks equality.
TEST(GRangeAttribute, IsTheSameOnlyWithEveryFieldEqual) {
    const GRangeAttribute range(0, 100, 5, 10, 7);
    EXPECT_TRUE(range.IsSameContents(&range));
    EXPECT_TRUE(GRangeAttribute(0, 100, 5, 10, 7).IsSameContents(&range));
    for (const GRangeAttribute& other :
         {GRangeAttribute(1, 100, 5, 10, 7), GRangeAttribute(0, 99, 5, 10, 7),
          GRangeAttribute(0, 100, 4, 10, 7), GRangeAttribute(0, 100, 5, 11, 7),
          GRangeAttribute(0, 100, 5, 10, 8)})
        EXPECT_FALSE(range.IsSameContents(&other)) << testing::PrintToString(rangeOf(other));
}

} // namespace
