/*
 * Tests for KvCString and KvCStringSlice. KvCString keeps its text in a reference-counted
 * KvCStringBody that copies share until one of them writes. KvCStringSlice is a start and extent
 * into a string, and writing through a slice changes that string. bodyOf and textOf expose the
 * body pointer and the full text with any embedded zeros, so tests can tell sharing apart from
 * copying. The tests cover the capacity policy, splicing, comparison, hashing, searching,
 * trimming, errors reported through KvErrorCapture, and the file and stream forms, where a stored
 * length is checked against the data actually present. The policy setters change values for the
 * whole process, so tests that change them set them back.
 */
#include "kv/KvCString.h"
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"
#include "tests/kv/KvStreamBytes.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// KvCStringBody::of maps a string's data pointer back to the body that holds it.
const KvCStringBody* bodyOf(const KvCString& s) { return KvCStringBody::of(s.data()); }

std::string textOf(const KvCString& s) { return std::string(s.data(), s.length()); }

std::string textOf(const KvCStringSlice& s) { return std::string(s.data(), s.length()); }

TEST(KvCString, EmptyStringsShareTheStaticBody) {
    const KvCStringBody* empty;
    {
        // Default strings, strings made from "" and strings with capacity 0 all point at one
        // static body of capacity 0.
        KvCString a, b;
        empty = bodyOf(a);
        EXPECT_EQ(bodyOf(b), empty);
        EXPECT_EQ(a.capacity(), 0u);
        EXPECT_STREQ(a.data(), "");
        EXPECT_EQ(bodyOf(KvCString("")), empty);
        EXPECT_EQ(bodyOf(KvCString(KvCapacity(0))), empty);
    }
    // Destroying them never freed it: a new empty string still points at the same body.
    KvCString c;
    EXPECT_EQ(bodyOf(c), empty);
}

TEST(KvCString, CapacityPolicy) {
    // A short string gets the rounded capacity 15. An explicit KvCapacity, or a character repeated
    // a given number of times, gets exactly that size.
    EXPECT_EQ(KvCString('x').capacity(), 15u);
    EXPECT_EQ(KvCString(KvCapacity(40)).capacity(), 40u);
    EXPECT_EQ(KvCString('y', 5).capacity(), 5u);

    KvCString spliced("abc");
    EXPECT_EQ(spliced.capacity(), 3u);
    spliced.appendText("d");
    EXPECT_EQ(textOf(spliced), "abcd");
    EXPECT_EQ(spliced.capacity(), 15u) << "a splice rounds the new length";

    KvCString appended("abc");
    appended.appendChar('d');
    EXPECT_EQ(textOf(appended), "abcd");
    EXPECT_EQ(appended.capacity(), 4u) << "appending characters takes exactly the new length";

    struct Row {
        uint32_t n, rounded;
    };
    // With the defaults, initial capacity 15 and increment 16, lengths up to 15 round to 15.
    // Longer lengths round up to 15 plus a multiple of 16, so 16 becomes 31 and 32 becomes 47.
    for (Row row : {Row{0, 15}, Row{15, 15}, Row{16, 31}, Row{31, 31}, Row{32, 47}, Row{48, 63}})
        EXPECT_EQ(KvCString::roundedCapacity(row.n), row.rounded) << row.n;

    // Setters answer the old value; the policy is the process's.
    EXPECT_EQ(KvCString::setInitialCapacity(7), 15u);
    EXPECT_EQ(KvCString::setResizeIncrement(4), 16u);
    // With initial capacity 7 and increment 4, a length of 9 rounds to 7 + 4 = 11.
    EXPECT_EQ(KvCString::roundedCapacity(9), 11u);
    EXPECT_EQ(KvCString::setInitialCapacity(15), 7u);
    EXPECT_EQ(KvCString::setResizeIncrement(16), 4u);
    // setMaxWaste(15) answers 15, so the default maximum waste is already 15 and nothing changes.
    EXPECT_EQ(KvCString::setMaxWaste(15), 15u);

    // Without an increment, lengths above the initial capacity are taken as they are.
    KvCString::setResizeIncrement(0);
    EXPECT_EQ(KvCString::roundedCapacity(20), 20u);
    KvCString::setResizeIncrement(16);
}

TEST(KvCString, LongStringsGrowByHalfTheirLength) {
    KvCString s;
    for (int i = 0; i < 32; ++i)
        s.appendText("abcdefgh");
    EXPECT_EQ(s.capacity(), 271u) << "up to 256 characters, the rounded capacity";
    s.appendText("abcdefgh");
    s.appendText("abcdefgh");
    EXPECT_EQ(s.length(), 272u);
    // The 33rd append reaches 264, which still fits in 271. The 34th needs 272, and the new
    // capacity comes from the length before that append: 264 + 132 = 396, rounded up to 399.
    EXPECT_EQ(s.capacity(), 399u) << "264 and half of it, rounded";

    KvCString chars('a', 300);
    chars.appendChar('b');
    // 300 + 150 = 450, and the next rounded value is 15 + 16 * 28 = 463.
    EXPECT_EQ(chars.capacity(), 463u) << "300 and half of it, rounded";

    // A million characters in pieces: a few dozen bodies, not one for each 16 characters.
    KvCString text;
    const char* body = text.data();
    int bodies = 0;
    // 125000 appends of 8 characters make a million. The bodies counted here are the data-pointer
    // changes, and growth by half keeps them under 60. findText then finds "7012" at 7, across the
    // boundary between two appended pieces.
    for (int i = 0; i < 125000; ++i) {
        text.append("01234567", 8);
        if (text.data() != body) {
            body = text.data();
            ++bodies;
        }
    }
    EXPECT_EQ(text.length(), 1000000u);
    EXPECT_LT(bodies, 60);
    EXPECT_EQ(text.findText("7012"), 7u);
}

TEST(KvCString, ShrinkingBeyondTheMaximumWasteReplacesTheBody) {
    // The body has capacity 47 and holds 45 characters. Removing from 40 leaves 7 spare, while
    // removing from 10 leaves 37 spare, more than the maximum waste.
    KvCString s(KvCapacity(47));
    s.appendChar('a', 45);
    ASSERT_EQ(s.capacity(), 47u);
    const KvCStringBody* before = bodyOf(s);

    s.remove(40);
    EXPECT_EQ(bodyOf(s), before) << "7 spare characters stay";
    EXPECT_EQ(s.length(), 40u);

    s.remove(10);
    EXPECT_NE(bodyOf(s), before) << "37 spare characters are more than 15";
    EXPECT_EQ(s.length(), 10u);
    // The replacement body takes the rounded capacity for length 10, which is 15.
    EXPECT_EQ(s.capacity(), 15u);
}

TEST(KvCString, CopiesShareUntilOneChanges) {
    KvCString a("shared text");
    KvCString b(a);
    EXPECT_EQ(bodyOf(a), bodyOf(b));
    // refs counts sharers beyond the first: two strings on one body read 1, and a sole owner reads
    // 0.
    EXPECT_EQ(bodyOf(a)->refs, 1u);

    // Writing through charAt first gives b its own body, so a's count drops back to 0.
    b.charAt(0) = 'S';
    EXPECT_EQ(textOf(a), "shared text");
    EXPECT_EQ(textOf(b), "Shared text");
    EXPECT_EQ(bodyOf(a)->refs, 0u);

    KvCString c = a;
    c.appendText("!");
    EXPECT_EQ(textOf(a), "shared text");
    EXPECT_EQ(textOf(c), "shared text!");

    KvCString d = a;
    d.upcase();
    EXPECT_EQ(textOf(a), "shared text");
    EXPECT_EQ(textOf(d), "SHARED TEXT");
    // toLower returns a new string and leaves d as it was, whereas upcase changed d in place.
    EXPECT_EQ(textOf(toLower(d)), "shared text");
    EXPECT_EQ(textOf(d), "SHARED TEXT");

    KvCString e = a;
    // capacity(n) sets and answers the new capacity. On a shared body it first takes a private
    // copy, so a keeps capacity 11.
    EXPECT_EQ(e.capacity(40), 40u);
    EXPECT_EQ(textOf(a), "shared text") << "a capacity change unshares first";
    EXPECT_EQ(a.capacity(), 11u);
    KvCString f = a;
    f.capacity(5);
    EXPECT_NE(bodyOf(f), bodyOf(a)) << "even when the capacity stays";
    EXPECT_EQ(textOf(f), "shared text");

    // copy() gives g a separate body holding equal text.
    KvCString g = a.copy();
    EXPECT_NE(bodyOf(g), bodyOf(a));
    EXPECT_EQ(g, a);
}

TEST(KvCString, AssigningText) {
    KvCString a("abc");
    KvCString b(a);
    // Assigning "" to a shared string moves it to the static empty body and leaves the other
    // sharer's body untouched.
    b = "";
    EXPECT_EQ(textOf(a), "abc") << "the other sharer keeps its text";
    EXPECT_EQ(bodyOf(b), bodyOf(KvCString()));

    KvCString own("abcdef");
    const KvCStringBody* body = bodyOf(own);
    own = "";
    EXPECT_EQ(bodyOf(own), body) << "an unshared body stays, emptied";
    EXPECT_EQ(own.length(), 0u);
    own = "xyz";
    EXPECT_EQ(bodyOf(own), body);
    EXPECT_EQ(textOf(own), "xyz");

    // The source text points into own's own body, one character in, so source and destination
    // overlap.
    own = own.data() + 1;
    EXPECT_EQ(textOf(own), "yz") << "text from inside the string itself";

    KvCString other("other");
    own = other;
    EXPECT_EQ(bodyOf(own), bodyOf(other));
    assignToItself(own);
    EXPECT_EQ(textOf(own), "other");
    KvCString moved(std::move(other));
    EXPECT_EQ(textOf(moved), "other");
}

TEST(KvCString, SpliceAndItsForms) {
    KvCString s("hello world");
    // splice(pos, n, text, len) replaces n characters at pos with len characters of text. remove,
    // insertText, prependText, appendText and replaceText are its special cases.
    s.splice(0, 5, "goodbye", 7);
    EXPECT_EQ(textOf(s), "goodbye world");
    s.remove(7);
    EXPECT_EQ(textOf(s), "goodbye");
    s.insertText(4, "-");
    EXPECT_EQ(textOf(s), "good-bye");
    s.prependText(">");
    s.appendText("<");
    EXPECT_EQ(textOf(s), ">good-bye<");
    s.replaceText(1, 4, "GOOD");
    EXPECT_EQ(textOf(s), ">GOOD-bye<");
    s.remove(5, 1000);
    EXPECT_EQ(textOf(s), ">GOOD") << "n is clipped to what follows pos";
    s.splice(5, 0, nullptr, 3);
    EXPECT_EQ(textOf(s), ">GOOD") << "null text inserts nothing";
    s.prependChar('*', 2);
    EXPECT_EQ(textOf(s), "**>GOOD");
    // resize pads with spaces when it grows and truncates when it shrinks.
    s.resize(9);
    EXPECT_EQ(textOf(s), "**>GOOD  ");
    s.resize(2);
    EXPECT_EQ(textOf(s), "**");
    EXPECT_EQ(textOf(KvCString("ab") + "cd"), "abcd");
    EXPECT_EQ(textOf("ab" + KvCString("cd")), "abcd");
    EXPECT_EQ(textOf(KvCString("ab") + KvCString("cd")), "abcd");

    // Embedded zero characters are characters like any other.
    KvCString zeros("a\0b", 3);
    zeros.append("\0c", 2);
    EXPECT_EQ(zeros.length(), 5u);
    EXPECT_EQ(textOf(zeros), std::string("a\0b\0c", 5));
}

TEST(KvCString, AppendingItselfGoesThroughANewBody) {
    KvCString s(KvCapacity(64));
    s.appendText("abc");
    const KvCStringBody* before = bodyOf(s);
    // Appending a string to itself ends in a new body, even though capacity 64 leaves room.
    s.append(s);
    EXPECT_EQ(textOf(s), "abcabc");
    EXPECT_NE(bodyOf(s), before);

    KvCString t("xyz");
    // insert(1, t) puts "xyz" after the first 'x': "x" + "xyz" + "yz" = "xxyzyz". The prepend then
    // copies "yz" out of the string's own text.
    t.insert(1, t);
    EXPECT_EQ(textOf(t), "xxyzyz");
    t.prepend(t.data() + 4, 2);
    EXPECT_EQ(textOf(t), "yzxxyzyz");
}

TEST(KvCString, PrependingCharactersInPlaceOrThroughANewBody) {
    KvCString s(KvCapacity(10));
    s.appendText("abc");
    const KvCStringBody* before = bodyOf(s);
    // Three more characters fit capacity 10 and are shifted in place. Five more need 11, which
    // moves the text to a new body rounded to 15.
    s.prependChar('-', 3);
    EXPECT_EQ(textOf(s), "---abc");
    EXPECT_EQ(bodyOf(s), before);
    s.prependChar('+', 5);
    EXPECT_EQ(textOf(s), "+++++---abc");
    EXPECT_EQ(s.capacity(), 15u);
}

TEST(KvCString, SplicesAndSlicesPastTheEndTouchNothing) {
    KvErrorCapture capture;
    KvCString s("abc");
    s.splice(4, 1, "x", 1);
    EXPECT_EQ(capture.last(), "[SUBSTRING] Illegal substring (4, 1) from 3 element KvCString");
    EXPECT_EQ(*capture.errors().back().type, typeid(KvIndexError));
    // KV_NPOS shows in the message as -1 for the position and 4294967295 for the count.
    s.remove(KV_NPOS);
    EXPECT_EQ(capture.last(),
              "[SUBSTRING] Illegal substring (-1, 4294967295) from 3 element KvCString");
    EXPECT_EQ(textOf(s), "abc");
    // pos equal to the length appends, and the n of 5 is clipped to the 0 characters that follow.
    s.splice(3, 5, "d", 1);
    EXPECT_EQ(textOf(s), "abcd") << "pos at the length appends";
    EXPECT_EQ(capture.count(), 2u);

    KvCStringSlice tooLong = s.slice(2, 5);
    // Each use of the out-of-range slice reports a SUBSTRING error, bringing the count from 2 to
    // 6, and s is left unchanged.
    tooLong = "xyz";
    EXPECT_EQ(capture.last(), "[SUBSTRING] Illegal substring (2, 5) from 4 element KvCString");
    EXPECT_EQ(KvCString(tooLong).length(), 0u);
    tooLong.upcase();
    EXPECT_FALSE(tooLong == "cd");
    EXPECT_EQ(capture.count(), 6u);
    EXPECT_EQ(textOf(s), "abcd");

    // A slice made while it fitted is checked again after its string shrank.
    KvCStringSlice tail = s.slice(2, 2);
    s.remove(1);
    tail.downcase();
    EXPECT_EQ(capture.last(), "[SUBSTRING] Illegal substring (2, 2) from 1 element KvCString");
}

TEST(KvCString, IndexErrors) {
    KvErrorCapture capture;
    KvCString s("abc");
    KvCString shared(s);
    s.charAt(3) = 'x';
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (3) for collection or string with 3 elements");
    // The const charAt answers '\0' for a refused index.
    EXPECT_EQ(std::as_const(s).charAt(KV_NPOS), '\0');
    EXPECT_EQ(capture.last(), "[NPOSINDEX] The value KV_NPOS cannot be used as an index.");
    EXPECT_EQ(*capture.errors().back().type, typeid(KvIndexError));
    EXPECT_EQ(bodyOf(s), bodyOf(shared)) << "a refused index does not unshare";
    EXPECT_EQ(textOf(s), "abc");

    KvCStringSlice slice = s.slice(1, 2);
    // Slice indices count from the slice's start, so index 1 of slice(1, 2) is s[2]. That write
    // unshares s from shared before it changes anything.
    slice.charAt(2) = 'x';
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (2) for collection or string with 2 elements");
    slice.charAt(1) = 'C';
    EXPECT_EQ(textOf(s), "abC");
    EXPECT_EQ(textOf(shared), "abc");
    EXPECT_EQ(capture.count(), 3u);
}

TEST(KvCString, Comparison) {
    struct Row {
        const char* string;
        const char* text;
        int expected;
    };
    const Row rows[] = {
        {"abc", "ab", 1}, {"a", "ab", -1}, {"ab", "ab", 0}, {"", "", 0},
        {"", "a", -1},    {"b", "a", 1},   {"B", "a", -1},
    };
    for (const Row& row : rows) {
        KvCString s(row.string);
        // compareWith answers -1, 0 or 1. "B" sorts before "a" because upper-case letters come
        // first in the character codes.
        EXPECT_EQ(s.compareWith(row.text), row.expected) << row.string << " : " << row.text;
        EXPECT_EQ(s.compareWith(KvCString(row.text)), row.expected)
            << row.string << " : " << row.text;
    }
    // Comparing with a text compares signed characters, with a string unsigned bytes.
    KvCString high("\xE9");
    // As a signed char, 0xE9 is -23, below 'a' (97). As an unsigned byte it is 233, above 97.
    EXPECT_EQ(high.compareWith("a"), -1);
    EXPECT_EQ(high.compareWith(KvCString("a")), 1);

    KvCString mixed("Hello");
    EXPECT_EQ(mixed.compareWith("hello", KvCString::ignoreCase), 0);
    EXPECT_EQ(mixed.compareWith(KvCString("HELLO"), KvCString::ignoreCase), 0);
    EXPECT_EQ(mixed.compareWith("hellO!", KvCString::ignoreCase), -1);
    EXPECT_EQ(mixed.compareWith("hello"), -1);
    // A null text ranks below "Hello".
    EXPECT_EQ(mixed.compareWith(nullptr), 1);

    EXPECT_TRUE(KvCString("Card Stock") == "Card Stock");
    EXPECT_FALSE(KvCString("Card Stock") == "Card");
    EXPECT_FALSE(KvCString("a\0b", 3) == "a") << "the length counts too";
    EXPECT_TRUE(KvCString("x") != KvCString("y"));
}

TEST(KvCString, Hashes) {
    // "abcd" is one little-endian word folded into the length.
    uint32_t word = 'a' | 'b' << 8 | 'c' << 16 | uint32_t('d') << 24;
    EXPECT_EQ(KvCString("abcd").hash(), std::rotl(4u, 5) ^ word);
    // The remaining bytes are combined high byte first, each sign-extended.
    EXPECT_EQ(KvCString("ab").hash(), std::rotl(2u, 5) ^ uint32_t('a' << 8 | 'b'));
    EXPECT_EQ(KvCString("\xFF").hash(), std::rotl(1u, 5) ^ 0xFFFFFFFFu);
    EXPECT_EQ(KvCString("a\x80").hash(), std::rotl(2u, 5) ^ 0xFFFFFF80u);
    // For five characters, the first word is folded as for "abcd". The result is then rotated left
    // by 5, and the lone 'e' is XORed in.
    EXPECT_EQ(KvCString("abcde").hash(), std::rotl(std::rotl(5u, 5) ^ word, 5) ^ uint32_t('e'));
    EXPECT_EQ(KvCString().hash(), 0u);

    // The ignoreCase hash starts from the length 3. For each upper-cased character it rotates left
    // by 5 and XORs the character in, so "abc" and "AbC" agree.
    uint32_t folded = 3;
    for (char c : {'A', 'B', 'C'})
        folded = std::rotl(folded, 5) ^ uint32_t(c);
    EXPECT_EQ(KvCString("abc").hash(KvCString::ignoreCase), folded);
    EXPECT_EQ(KvCString("AbC").hash(KvCString::ignoreCase), folded);
    EXPECT_NE(KvCString("abc").hash(), KvCString("ABC").hash());
}

TEST(KvCString, Searching) {
    KvCString s("abc");
    EXPECT_EQ(s.findText("", 3), 3u) << "an empty pattern is found at the end";
    // Position 4 lies past the length 3, so even the empty pattern is not found there.
    EXPECT_EQ(s.findText("", 4), KV_NPOS);
    EXPECT_EQ(s.findText("bc"), 1u);
    EXPECT_EQ(s.findText("bc", 2), KV_NPOS);
    EXPECT_EQ(s.findText("abcd"), KV_NPOS);
    EXPECT_EQ(s.findText("BC", 0, KvCString::ignoreCase), 1u);
    EXPECT_EQ(s.findText("BC"), KV_NPOS);
    // With an explicit pattern length of 2, only the "bc" of "bcx" is looked for.
    EXPECT_EQ(s.findText("bcx", 2, 0), 1u) << "pattern and length";
    EXPECT_TRUE(s.contains("ab"));
    EXPECT_FALSE(s.contains("AB"));
    EXPECT_TRUE(s.contains("AB", KvCString::ignoreCase));

    KvCString t("a.b.c\0.d", 8);
    EXPECT_EQ(t.firstIndexOf('.'), 1u);
    EXPECT_EQ(t.lastIndexOf('.'), 6u) << "the whole length";
    // The InText forms stop at the first zero character, index 5 here, so the '.' at 6 and the 'd'
    // at 7 are out of reach. The zero itself is found at 5.
    EXPECT_EQ(t.lastIndexInText('.'), 3u) << "up to the first zero";
    EXPECT_EQ(t.firstIndexOf('d'), 7u);
    EXPECT_EQ(t.firstIndexInText('d'), KV_NPOS);
    EXPECT_EQ(t.firstIndexInText('\0'), 5u);
    EXPECT_EQ(t.firstIndexOf('x'), KV_NPOS);
    // firstIndexOfAny answers the first index holding any character of the set: 'b' at 2 comes
    // before 'c' at 4.
    EXPECT_EQ(t.firstIndexOfAny("cb"), 2u);
    EXPECT_EQ(t.firstIndexOfAny("xd"), 7u);
    EXPECT_EQ(t.firstIndexOfAny("xy"), KV_NPOS);

    KvCStringSlice found = s.subString("bc");
    EXPECT_EQ(found.start(), 1u);
    EXPECT_EQ(found.length(), 2u);
    // subString returns a slice at the match, or a null slice when there is no match.
    EXPECT_TRUE(s.subString("x").isNull());
}

TEST(KvCString, Trimming) {
    struct Row {
        const char* text;
        unsigned flags;
        uint32_t start, extent;
    };
    // Flag 1 trims the start, 2 trims the end, and 3 trims both. A text that is all blanks, or
    // empty, gives start KV_NPOS and extent 0.
    const Row rows[] = {
        {"   ", 3, KV_NPOS, 0}, {"  a ", 3, 2, 1},   {"  a ", 1, 2, 2},
        {"  a ", 2, 0, 3},      {"", 3, KV_NPOS, 0}, {"abc", 3, 0, 3},
    };
    for (const Row& row : rows) {
        KvCString s(row.text);
        KvCStringSlice t = s.trimmed(row.flags, ' ');
        EXPECT_EQ(t.start(), row.start) << '"' << row.text << "\" " << row.flags;
        EXPECT_EQ(t.length(), row.extent) << '"' << row.text << "\" " << row.flags;
    }
    KvCString dashes("--x-y--");
    EXPECT_EQ(textOf(dashes.trimmed(KvCString::both, '-')), "x-y");
    EXPECT_EQ(KvCString(KvCString("   ").trimmed()).length(), 0u);
}

TEST(KvCString, Slices) {
    KvCString s("one two three");
    KvCStringSlice two = s.slice(4, 3);
    EXPECT_TRUE(two == "two");
    EXPECT_TRUE(two == KvCString("two"));
    EXPECT_FALSE(two == "tw");
    // Assigning to a slice replaces its extent in the string with the new text and resizes the
    // string to fit.
    two = "2";
    EXPECT_EQ(textOf(s), "one 2 three");
    EXPECT_EQ(two.length(), 1u) << "the extent follows the new text";
    two = KvCString("II");
    EXPECT_EQ(textOf(s), "one II three");
    two.downcase();
    EXPECT_EQ(textOf(s), "one ii three");
    s.slice(0, 3).upcase();
    EXPECT_EQ(textOf(s), "ONE ii three");

    KvCStringSlice three = s.slice(7, 5);
    KvCStringSlice one = s.slice(0, 3);
    // The text of one slice replaces another slice in the same string: "three" replaces "ONE".
    one = three;
    EXPECT_EQ(textOf(s), "three ii three") << "a slice of the same string";

    KvCStringSlice null;
    // A null slice equals "" and any other null slice. Assigning to it changes nothing, and it
    // stays null.
    EXPECT_TRUE(null == "");
    EXPECT_TRUE(null == KvCStringSlice());
    EXPECT_FALSE(null == "x");
    EXPECT_FALSE(one == null);
    null = "ignored";
    EXPECT_TRUE(null.isNull());

    KvCString copy(s.slice(6, 2));
    EXPECT_EQ(textOf(copy), "ii");
    EXPECT_EQ(copy.capacity(), 15u) << "the rounded capacity of the extent";
}

TEST(KvCString, SevenBitAndCase) {
    // 0x7F still counts as seven-bit; 0xE9 does not.
    EXPECT_TRUE(KvCString("plain ASCII~\x7F").isSevenBit());
    EXPECT_FALSE(KvCString("caf\xE9").isSevenBit());
    KvCString s("MiXeD 123");
    EXPECT_EQ(textOf(toUpper(s)), "MIXED 123");
    EXPECT_EQ(textOf(s.downcase()), "mixed 123");
}

// Reads the whole file as raw bytes so that the stored form can be compared exactly.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KvCString, BinaryFileForm) {
    TempDir dir;
    std::string path = dir.file("strings.bin");
    {
        KvBinaryFile file(path.c_str(), "wb+");
        EXPECT_TRUE(KvCString("abc").storeToFile(file));
        EXPECT_TRUE(KvCString().storeToFile(file));
        EXPECT_TRUE(KvCString("x\0y", 3).storeToFile(file));
    }
    // The file form is a 4-byte little-endian length followed by the characters, with no
    // terminator. The empty string is a zero length alone.
    EXPECT_EQ(fileBytes(path), (std::vector<unsigned char>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 3,
                                                           0, 0, 0, 'x', 0, 'y'}));
    KvBinaryFile file(path.c_str(), "rb");
    KvCString a("old"), b("old"), c;
    EXPECT_TRUE(a.loadFromFile(file));
    EXPECT_TRUE(b.loadFromFile(file));
    EXPECT_TRUE(c.loadFromFile(file));
    EXPECT_EQ(textOf(a), "abc");
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(textOf(c), std::string("x\0y", 3));
    // A loaded string is terminated just past its length, so data()[3] is zero.
    EXPECT_EQ(c.data()[3], '\0');

    KvCString d("unchanged");
    EXPECT_FALSE(d.loadFromFile(file)) << "nothing left to read";
    EXPECT_EQ(textOf(d), "unchanged");
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(KvCString, StoredLengthsAreNotTrustedOnFiles) {
    TempDir dir;
    std::string path = dir.file("bad.bin");
    struct Row {
        const char* what;
        std::string bytes;
    };
    // Each row gives a length the data cannot back, including a length far larger than the 200000
    // bytes that follow it. The load must fail, leave "kept" unchanged, and leave the file at its
    // end.
    const Row rows[] = {
        {"length past the end", bytesOf({5, 0, 0, 0, 'a', 'b'})},
        {"largest length", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"length one below it", bytesOf({0xFE, 0xFF, 0xFF, 0xFF})},
        {"a large length with some data", bytesOf({0, 0, 0, 0x10}) + std::string(200000, 'z')},
        {"short length field", bytesOf({1, 0})},
    };
    for (const Row& row : rows) {
        writeBytes(path, row.bytes);
        KvBinaryFile file(path.c_str(), "rb");
        KvCString s("kept");
        EXPECT_FALSE(s.loadFromFile(file)) << row.what;
        EXPECT_EQ(textOf(s), "kept") << row.what;
        EXPECT_TRUE(file.isEndOfFile()) << row.what;
    }
}

// Pairs a name with factories that make an output stream and an input stream of one kind over a
// given buffer.
struct StreamKind {
    const char* name;
    std::function<std::unique_ptr<KvVirtualOutputStream>(std::streambuf*)> output;
    std::function<std::unique_ptr<KvVirtualInputStream>(std::streambuf*)> input;
};

const StreamKind kStreamKinds[] = {
    {"text", [](std::streambuf* b) { return std::make_unique<KvAsciiOutputStream>(b); },
     [](std::streambuf* b) { return std::make_unique<KvAsciiInputStream>(b); }},
    {"binary", [](std::streambuf* b) { return std::make_unique<KvBinaryOutputStream>(b); },
     [](std::streambuf* b) { return std::make_unique<KvBinaryInputStream>(b); }},
    {"endian", [](std::streambuf* b) { return std::make_unique<KvEndianOutputStream>(b, 2); },
     [](std::streambuf* b) { return std::make_unique<KvEndianInputStream>(b); }},
};

TEST(KvCString, StreamsRoundTripEveryKind) {
    // The third text mixes a zero, a quote, braces, a newline and 0xFF, and the fourth is 300
    // characters long. All of them must come back exactly in each form.
    const KvCString texts[] = {KvCString("abc"), KvCString(), KvCString("a\0\"{}\n\xFF", 7),
                               KvCString('q', 300)};
    for (const StreamKind& kind : kStreamKinds) {
        std::stringbuf buffer;
        {
            // The output stream is destroyed at the end of its block, before the input stream is
            // made over the same buffer.
            auto out = kind.output(&buffer);
            for (const KvCString& s : texts)
                EXPECT_TRUE(s.storeToStream(*out)) << kind.name;
        }
        auto in = kind.input(&buffer);
        for (const KvCString& s : texts) {
            KvCString back("before");
            EXPECT_TRUE(back.loadFromStream(*in)) << kind.name;
            EXPECT_EQ(back, s) << kind.name;
        }
        KvCString last("kept");
        // A fifth load finds no data, answers false and keeps the old text.
        EXPECT_FALSE(last.loadFromStream(*in)) << kind.name;
        EXPECT_EQ(textOf(last), "kept") << kind.name;
    }
}

TEST(KvCString, BinaryStreamFormRepeatsTheLength) {
    std::stringbuf buffer;
    {
        KvBinaryOutputStream out(&buffer);
        KvCString("abc").storeToStream(out);
    }
    // The binary stream form writes the 4-byte length twice before the characters, while the file
    // form writes it once.
    EXPECT_EQ(hexOf(buffer.str()), "03 00 00 00 03 00 00 00 61 62 63");
}

TEST(KvCString, StoredLengthsAreNotTrustedOnStreams) {
    struct Row {
        const char* what;
        std::string bytes;
    };
    // The two stored lengths must agree with each other and with the bytes present. Otherwise the
    // load fails, the string keeps "kept" and the stream reports failure.
    const Row rows[] = {
        {"length past the end", bytesOf({5, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'})},
        {"largest length", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"inner length longer", bytesOf({2, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'})},
        // One flipped bit of a driver data file's text lengths made a name of zeros longer
        // than the one stored, and the file still read whole.
        {"inner length shorter", bytesOf({4, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'})},
        {"short length field", bytesOf({1, 0})},
    };
    for (const Row& row : rows) {
        std::stringbuf buffer(row.bytes);
        KvBinaryInputStream in(&buffer);
        KvCString s("kept");
        EXPECT_FALSE(s.loadFromStream(in)) << row.what;
        EXPECT_EQ(textOf(s), "kept") << row.what;
        EXPECT_TRUE(in.fail()) << row.what;
    }

    // Every stream kind that repeats the length, or quotes the text, tells a text shorter
    // than its stored length.
    const std::pair<const char*, std::string> kShorter[] = {
        {"endian", bytesOf({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04}) +
                       bytesOf({4, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'})},
        {"text", "4 \"ab\""},
    };
    for (const auto& [kind, bytes] : kShorter) {
        std::stringbuf buffer(bytes);
        // Picks the reader by the row's kind name. The other rows go through the endian reader.
        std::unique_ptr<KvVirtualInputStream> in =
            std::string(kind) == "text"
                ? std::unique_ptr<KvVirtualInputStream>(new KvAsciiInputStream(&buffer))
                : std::unique_ptr<KvVirtualInputStream>(new KvEndianInputStream(&buffer));
        KvCString s("kept");
        EXPECT_FALSE(s.loadFromStream(*in)) << kind;
        EXPECT_EQ(textOf(s), "kept") << kind;
    }
}

TEST(KvCString, CopiesAndReleasesFromManyThreads) {
    KvCString shared("a string that several threads copy");
    std::vector<std::thread> threads;
    // Four threads each copy the shared string and assign the copy 20000 times. Every copy is
    // released at the end of its loop pass.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                KvCString copy(shared);
                KvCString other;
                other = copy;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // With every copy gone, the shared body's count must be back to 0; a lost increment or
    // decrement would leave it elsewhere.
    EXPECT_EQ(bodyOf(shared)->refs, 0u);
}

} // namespace
