// The language in which the VQL driver writes every printer command: a template of printable
// characters that stand for themselves, bytes in hexadecimal ("#1B"), and numbers computed
// from eight integer arguments (A to H) by short reverse-Polish expressions, written in
// decimal, in fixed point, as binary integers or as DVL/2 polyline-encoded numbers.
//
//   "#" x y           one byte, x * 16 + y (a character other than a hex digit counts 0)
//   "%%"  "%0"        the byte "%", the byte 0
//   "%f" expr "%" fn  the expression's value in format f with count n
//   "%i" expr "%" fn  the same, then, when the value is 0, goes on after the matching "%e"
//   "%e" ... "%E"     the else part, skipped when the then part ran
//   "%" digits "%" fn, "%" letter "%" fn   a literal or an argument (formats A, I, H, s)
//
// Expressions: A-H push an argument, a number (at most 7 digits, "." allowed) pushes its
// value, + - * / > = < pop two and push one, "!" and "i" (truncate) work on the top; any
// other character is ignored. Arithmetic is single-precision. Formats: "A" decimal padded
// with zeros to n (before a minus sign), "F" fixed point with n of four decimals, "I" and
// any other letter ("H") binary most or least significant byte first (n bytes, 0 for 4),
// "G" a polyline-encoded number of the value times 2^n, "s" nothing.
//
// Templates also come from the printer's model (selection texts, paper escapes), so a
// template that leaves the language (a stack underflow or overflow, an over-long number, an
// unknown "%" sequence, or an end inside a sequence) writes nothing and fails the run.
#pragma once

#include "output/vql/escape/GOutputRecord.h"

#include <cstdint>

class GEscapeTemplate {
public:
    static constexpr int kArgumentCount = 8;
    static constexpr int kStackSize = 100;
    // What a run that writes nothing because of its template answers.
    static constexpr int32_t kFailed = -1;

    explicit GEscapeTemplate(GOutputRecord* record = nullptr) : record_(record) {}

    void SetRecord(GOutputRecord* record) { record_ = record; }
    GOutputRecord* GetRecord() const { return record_; }
    // The template of the next runs (NUL-terminated, not owned).
    void SetTemplate(const char* text) { template_ = text; }
    const char* GetTemplate() const { return template_; }
    // Arguments keep their values between runs. Letter A to H; others are ignored.
    void SetArgument(char letter, int32_t value);
    int32_t GetArgument(char letter) const;
    // Sets A, B, ... in order.
    template <class... Values>
    void SetArguments(Values... values) {
        int index = 0;
        ((arguments_[index++] = int32_t(values)), ...);
    }
    // 7-bit polyline-encoded numbers when non-zero, 8-bit (the default) when 0.
    void SetSevenBit(int flag) { sevenBit_ = flag != 0; }

    // Runs the template into the record: the bytes it produces (also those a failed record
    // drops), or kFailed when the template writes nothing.
    int32_t Run();
    // Runs the template into bytes[0 .. capacity): the bytes written, or kFailed when the
    // template writes nothing or its bytes would not all fit (then nothing is written).
    int32_t RunInto(uint8_t* bytes, uint32_t capacity);

private:
    template <class Out>
    bool Interpret(Out& out);

    const char* template_ = nullptr;
    GOutputRecord* record_ = nullptr;
    int32_t arguments_[kArgumentCount] = {};
    bool sevenBit_ = false;
};
