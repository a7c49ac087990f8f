/*
 * Tests an LZW codec that encodes bytes from an istream into variable-width codes written through
 * GBitStream, and decodes them back. Codes below 256 stand for bytes, and kEndOfData, kWiden and
 * kClear control the stream. Dictionary entries are numbered from 259 up to 32,767. The helpers
 * encode, decode, pack and codesOf let the tests compare exact codes, build streams by hand, and
 * read a stream's codes back while following its width changes. The tests cover round trips, where
 * widening and clearing happen, reuse of one codec, malformed or cut input, and failing output.
 */
#include "persist/GLzwCodec.h"
#include "persist/GBitStream.h"
#include "tests/persist/FixedOutput.h"
#include "tests/support/CodecSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::string encode(const std::string& data) {
    GLzwCodec codec;
    std::istringstream in(data);
    std::ostringstream out;
    EXPECT_TRUE(codec.Encode(in, out));
    return out.str();
}

bool decode(const std::string& packed, std::string& result) {
    GLzwCodec codec;
    std::istringstream in(packed);
    std::ostringstream out;
    bool ok = codec.Decode(in, out);
    // The result is set even when decoding fails, so tests can check the partial output.
    result = out.str();
    return ok;
}

// Writes (code, width) pairs as the encoder would, most significant bit first.
std::string pack(const std::vector<std::pair<DWORD, unsigned>>& codes) {
    std::ostringstream out;
    GBitStream bits(out);
    for (auto [code, width] : codes)
        EXPECT_TRUE(bits.WriteBits(code, width));
    EXPECT_TRUE(bits.Flush());
    return out.str();
}

// Reads an encoded stream back as its codes, following the width and clear codes.
std::vector<DWORD> codesOf(const std::string& packed) {
    std::istringstream in(packed);
    GBitStream bits(in);
    std::vector<DWORD> codes;
    unsigned width = GLzwCodec::kFirstWidth;
    DWORD code = 0;
    // The loop stops on the end code or when the bits run out, so a cut stream still yields all of
    // its whole codes.
    while (bits.ReadBits(code, width)) {
        codes.push_back(code);
        if (code == GLzwCodec::kEndOfData)
            break;
        if (code == GLzwCodec::kWiden)
            ++width;
        if (code == GLzwCodec::kClear)
            width = GLzwCodec::kFirstWidth;
    }
    return codes;
}

TEST(GLzwCodec, ShortInputsGiveTheExactCodes) {
    struct Case {
        std::string input;
        Bytes packed;
    };
    // In "aaaa" the first 'a' is sent as 97 and defines entry 259 as "aa"; the next "aa" goes out
    // as 259, and the last 'a' as 97.
    const Case cases[] = {
        {"", {0x80, 0x40, 0x00}},                 // 256 256
        {"abc", {0x30, 0x98, 0x8C, 0x70, 0x00}},  // 97 98 99 256
        {"aaaa", {0x30, 0xC0, 0xCC, 0x30, 0x00}}, // 97 259 97 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(encode(c.input), text(c.packed));
        std::string back = "untouched";
        EXPECT_TRUE(decode(text(c.packed), back));
        EXPECT_EQ(back, c.input);
    }
}

TEST(GLzwCodec, RoundTripsAcrossWidthChangesAndTableResets) {
    std::string words;
    for (int i = 0; words.size() < 150000; ++i)
        words += "Paper " + std::to_string(i % 97) + " tray " + std::to_string(i % 13) + "; ";
    std::string ramp;
    for (int i = 0; i < 70000; ++i)
        ramp += static_cast<char>(i * 7 % 251);
    const std::pair<const char*, std::string> inputs[] = {
        {"one byte", "x"},
        {"all byte values", ramp.substr(0, 256)},
        {"random, crossing 9 to 10 bits", randomBytes(600, 1)},
        {"random, crossing several resets", randomBytes(200000, 2)},
        {"a long run of one byte", std::string(100000, 'a')},
        {"repetitive text", words},
        {"a ramp", ramp},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        std::string back;
        ASSERT_TRUE(decode(encode(input), back));
        EXPECT_TRUE(back == input);
    }
}

TEST(GLzwCodec, WidensAfterEntry511AndClearsAfterEntry32767) {
    // Random bytes make a new entry with nearly every code, so the changes come early.
    std::vector<DWORD> codes = codesOf(encode(randomBytes(80000, 3)));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), GLzwCodec::kEndOfData);

    // Entry n is made with the (n - 258)th code: 253 codes make entry 511, then 257.
    ASSERT_GT(codes.size(), 254u);
    EXPECT_EQ(std::count(codes.begin(), codes.begin() + 253, GLzwCodec::kWiden), 0);
    EXPECT_EQ(codes[253], GLzwCodec::kWiden);

    // 32,509 codes make entry 32,767; six widenings lie between (9 to 15 bits).
    size_t clear = 0;
    size_t widenings = 0;
    while (clear < codes.size() && codes[clear] != GLzwCodec::kClear)
        widenings += codes[clear++] == GLzwCodec::kWiden;
    // The clear comes after the 32,509 data codes and the six widen codes, so its index is 32,515.
    EXPECT_EQ(clear, 32509u + 6u);
    EXPECT_EQ(widenings, 6u);
    // After the clear, 9-bit codes again: the next widening comes 253 codes later.
    ASSERT_GT(codes.size(), clear + 255);
    // After the clear, codes clear+1 to clear+253 are data codes, so the widen code sits at
    // clear+254.
    EXPECT_EQ(codes[clear + 254], GLzwCodec::kWiden);
}

TEST(GLzwCodec, OneCodecServesManyCalls) {
    GLzwCodec codec;
    std::string input = randomBytes(40000, 4);
    std::string first;
    for (int round = 0; round < 2; ++round) {
        std::istringstream in(input);
        std::ostringstream out;
        ASSERT_TRUE(codec.Encode(in, out));
        if (round == 0)
            first = out.str();
        else
            EXPECT_EQ(out.str(), first) << "each call starts from a fresh dictionary";
        std::istringstream packed(out.str());
        std::ostringstream back;
        ASSERT_TRUE(codec.Decode(packed, back));
        EXPECT_TRUE(back.str() == input);
    }
}

// A byte, then the six widenings from 9 to 15 bits.
std::vector<std::pair<DWORD, unsigned>> widenedTo15() {
    std::vector<std::pair<DWORD, unsigned>> codes{{'a', 9}};
    // Each widen code is written at the old width, 9 through 14, because the new width applies
    // only to the codes after it.
    for (unsigned width = 9; width < 15; ++width)
        codes.push_back({GLzwCodec::kWiden, width});
    return codes;
}

TEST(GLzwCodec, DecodeAcceptsWhatTheFormatAllows) {
    std::vector<std::pair<DWORD, unsigned>> atWidest = widenedTo15();
    // At the widest width, 15 bits, the end code is still read at that width.
    atWidest.push_back({GLzwCodec::kEndOfData, 15});

    struct Case {
        const char* name;
        std::vector<std::pair<DWORD, unsigned>> codes;
        std::string output;
    };
    // In the first case 259 is the entry the decoder has not finished yet, so it stands for the
    // previous string plus its own first byte: "a" + "a", which gives "aaa".
    const Case cases[] = {
        {"the code being defined", {{'a', 9}, {259, 9}, {256, 9}}, "aaa"},
        {"a clear then a new byte", {{'a', 9}, {258, 9}, {'b', 9}, {256, 9}}, "ab"},
        {"a clear then the end", {{'a', 9}, {258, 9}, {256, 9}}, "a"},
        {"widest codes", atWidest, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string back;
        EXPECT_TRUE(decode(pack(c.codes), back));
        EXPECT_EQ(back, c.output);
    }
}

TEST(GLzwCodec, DecodeRejectsStreamsNoEncoderMakes) {
    std::vector<std::pair<DWORD, unsigned>> tooWide = widenedTo15();
    tooWide.push_back({GLzwCodec::kWiden, 15});
    // A seventh widen code would raise the width to 16 bits, beyond the 15 the format allows.
    tooWide.push_back({GLzwCodec::kEndOfData, 16});

    struct Case {
        const char* name;
        std::vector<std::pair<DWORD, unsigned>> codes;
    };
    // Each stream breaks exactly one rule: a control code or an entry before any byte, a code
    // beyond the next free entry, a width above 15 bits, or a missing end code.
    const Case cases[] = {
        {"first code widens", {{257, 9}, {'a', 10}, {256, 10}}},
        {"first code clears", {{258, 9}, {'a', 9}, {256, 9}}},
        {"first code is a string", {{259, 9}, {256, 9}}},
        {"first code after a clear is a string", {{'a', 9}, {258, 9}, {259, 9}, {256, 9}}},
        {"a code above the next free one", {{'a', 9}, {260, 9}, {256, 9}}},
        {"a large undefined code", {{'a', 9}, {'b', 9}, {511, 9}, {256, 9}}},
        {"a width above 15 bits", tooWide},
        {"no end code", {{'a', 9}, {'b', 9}}},
        {"no code at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string back;
        EXPECT_FALSE(decode(pack(c.codes), back));
    }
}

// The codes are read ahead a block of input at a time: a stream cut anywhere, across the
// blocks' edges too, gives back the bytes of the codes read whole, fails, and leaves its
// input at its end and failed.
TEST(GLzwCodec, ACutStreamGivesWhatItsWholeCodesHoldAndFails) {
    std::string data;
    for (uint32_t i = 0; data.size() < 60000; ++i)
        data += std::to_string(i * 2654435761u % 1000) + (i % 7 ? " " : "\n");
    const std::string packed = encode(data);
    // The encoded data must exceed 8200 bytes so that the cuts at 4096 and 8192 fall inside it.
    ASSERT_GT(packed.size(), 8200u);
    std::string back;
    ASSERT_TRUE(decode(packed, back));
    EXPECT_EQ(back, data);
    size_t longest = 0;
    for (size_t cut : {size_t{1}, size_t{2}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{8191},
                       size_t{8192}, size_t{8193}, packed.size() - 1}) {
        SCOPED_TRACE(cut);
        GLzwCodec codec;
        std::istringstream in(packed.substr(0, cut));
        std::ostringstream out;
        EXPECT_FALSE(codec.Decode(in, out));
        EXPECT_TRUE(in.eof() && in.fail());
        const std::string part = out.str();
        EXPECT_EQ(part, data.substr(0, part.size()));
        EXPECT_GE(part.size(), longest) << "a longer cut gives at least as much";
        longest = part.size();
    }
    // Even the longest cut, one byte short of the whole, must give back most of the data.
    EXPECT_GT(longest, data.size() * 9 / 10);
}

TEST(GLzwCodec, DecodeRejectsMoreThan32767CodesWithoutAClear) {
    // After the first byte every code makes an entry: 32,509 of them fill 259 to 32,767.
    std::vector<std::pair<DWORD, unsigned>> codes = widenedTo15();
    codes.insert(codes.end(), 32509, {'a', 15});
    std::vector<std::pair<DWORD, unsigned>> cleared = codes;
    cleared.insert(cleared.end(), {{GLzwCodec::kClear, 15}, {'b', 9}, {256, 9}});
    // One more 'a' would need entry 32,768, so this stream must fail, while the cleared stream
    // starts again at 9 bits.
    codes.insert(codes.end(), {{'a', 15}, {256, 15}});

    std::string back;
    EXPECT_FALSE(decode(pack(codes), back));
    ASSERT_TRUE(decode(pack(cleared), back));
    // 32,510 is the first 'a' plus the 32,509 that follow, and then the 'b' that comes after the
    // clear.
    EXPECT_EQ(back, std::string(32510, 'a') + "b");
}

TEST(GLzwCodec, FailsWhenTheOutputFails) {
    GLzwCodec codec;
    {
        std::istringstream in("abcabcabc");
        FixedOutput small(2);
        // Two bytes of room cannot hold the encoded stream, so Encode fails.
        EXPECT_FALSE(codec.Encode(in, small));
    }
    {
        std::istringstream in(encode("abcabcabc"));
        FixedOutput small(4);
        EXPECT_FALSE(codec.Decode(in, small));
        // Decode stops with exactly the bytes the output could take.
        EXPECT_EQ(small.written(), "abca");
    }
    {
        std::istringstream in(encode("abc"));
        std::ostream detached(nullptr);
        // An ostream with no buffer fails on the first write, so Decode fails.
        EXPECT_FALSE(codec.Decode(in, detached));
    }
}

} // namespace
