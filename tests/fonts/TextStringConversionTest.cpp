// Text strings converted between code sets through the process's converter, as the fonts
// layer serves it to the graphics layer's seam, on the platform's code pages.
#include "fonts/GUnicodeCodeConverter.h"
#include "fonts/unicode.h"
#include "graphics/GCodeConverter.h"
#include "graphics/GTextString.h"
#include "tests/fonts/CodePageConverter.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

GTextString Wide(const std::vector<WORD>& chars, LONG kind) {
    return GTextString(GTextBuffer{0, nullptr, chars.data(), ULONG(chars.size())},
                       WORD(chars.size()), 2, kind);
}

GTextString Narrow(const std::vector<BYTE>& chars, LONG kind) {
    return GTextString(GTextBuffer{0, nullptr, chars.data(), ULONG(chars.size())},
                       WORD(chars.size()), 1, kind);
}

std::vector<WORD> CharsOf(const GTextString& text) {
    std::vector<WORD> chars;
    for (WORD i = 0; i < text.GetLength(); ++i)
        chars.push_back(text.GetCharAt(i));
    return chars;
}

class AddingOne final : public GTextTranslator {
public:
    WORD Translate(WORD character) override { return WORD(character + 1); }
};

// A converter whose answers do not fit 16 bits.
class BeyondSixteenBits final : public GCharConverter {
public:
    uint32_t ToWide(uint32_t, int) override { return 0x1F600; }
    uint32_t FromWide(uint32_t, int) override { return 0x10041; }
};

class BeyondFactory final : public ConverterFactory {
public:
    GCharConverter* NewCharConverter() override {
        ++asked;
        return new BeyondSixteenBits;
    }
};

// The process's converter made again by a factory of the test's making.
template <class Factory>
class WithFactory : public ::testing::Test {
protected:
    void SetUp() override {
        DropUnicodeConverter();
        factory_ = new Factory;
    }
    void TearDown() override {
        DropUnicodeConverter();
        delete ReplaceUnicodeConverterLock(nullptr);
        delete factory_;
    }
    Factory* factory_ = nullptr;
};

using TextStringConversion = WithFactory<ConverterFactory>;
using TextStringWideResults = WithFactory<BeyondFactory>;

TEST_F(TextStringConversion, EachCaseConvertsThroughTheProcesssConverter) {
    // Nothing of the test installs the seam's source: the fonts layer did when it loaded.
    ASSERT_NE(GetCodeConverter(), nullptr);

    const std::vector<WORD> kana{0x3042, 0x41};
    const std::vector<WORD> ansi{0x41, 0x20AC, 0x416, 0x3042};
    const std::vector<WORD> ideograph{0x4E00, 0x41};
    const std::vector<WORD> hangul{0xAC00};
    const std::vector<WORD> shiftJis{0x82A0, 0x41};
    const std::vector<BYTE> shiftJisBytes{0x41, 0xB1};
    const std::vector<WORD> gb{0xD2BB};
    const std::vector<WORD> big5{0xA440};
    const std::vector<WORD> wansung{0xB0A1};
    AddingOne addingOne;
    struct Case {
        const char* name;
        GTextString source;
        LONG target;
        GTextTranslator* translator;
        LONG widthCode;
        std::vector<WORD> chars;
    };
    Case cases[] = {
        // 1: the same code set is a copy.
        {"16 to 16 is a copy", Wide(kana, 16), 16, nullptr, 2, {0x3042, 0x41}},
        {"17 to 17 is a copy", Wide(shiftJis, 17), 17, nullptr, 2, {0x82A0, 0x41}},
        // 2: code set 2 takes the caller's translator, never the converter.
        {"16 to 2 translates", Wide(kana, 16), 2, &addingOne, 2, {0x3043, 0x42}},
        {"16 to 2 without a translator", Wide(kana, 16), 2, nullptr, 2, {0x3042, 0x41}},
        {"bytes to 2 are copied", Narrow(shiftJisBytes, 17), 2, &addingOne, 1, {0x41, 0xB1}},
        // 3: code sets 1 and 2 convert to zero bytes.
        {"16 to 1 is zero bytes", Wide(kana, 16), 1, nullptr, 1, {0, 0}},
        {"2 to 16 is zero bytes", Narrow(shiftJisBytes, 2), 16, nullptr, 1, {0, 0}},
        // 4: wide to a single-byte set, one byte each (3 is the machine's code page, 1251 on
        // the default machine); a character the set lacks gives 0.
        {"16 to 3", Wide(ansi, 16), 3, nullptr, 1, {0x41, 0x88, 0xC6, 0}},
        // 5: a double-byte set to wide, 16-bit codes or bytes alike.
        {"17 to 16", Wide(shiftJis, 17), 16, nullptr, 2, {0x3042, 0x41}},
        {"17 bytes to 16", Narrow(shiftJisBytes, 17), 16, nullptr, 2, {0x41, 0xFF71}},
        {"18 to 16", Wide(gb, 18), 16, nullptr, 2, {0x4E00}},
        {"20 to 16", Wide(wansung, 20), 16, nullptr, 2, {0xAC00}},
        {"23 to 16", Wide(big5, 23), 16, nullptr, 2, {0x4E00}},
        {"22 (no code page) to 16", Wide(wansung, 22), 16, nullptr, 2, {0}},
        // 6: wide to a double-byte set, and one double-byte set to another through wide.
        {"16 to 17", Wide(kana, 16), 17, nullptr, 2, {0x82A0, 0x41}},
        {"16 to 18", Wide(ideograph, 16), 18, nullptr, 2, {0xD2BB, 0x41}},
        {"16 to 20", Wide(hangul, 16), 20, nullptr, 2, {0xB0A1}},
        {"16 to 23", Wide(ideograph, 16), 23, nullptr, 2, {0xA440, 0x41}},
        {"17 to 18", Wide(shiftJis, 17), 18, nullptr, 2, {0xA4A2, 0x41}},
        {"23 to 18", Wide(big5, 23), 18, nullptr, 2, {0xD2BB}},
        {"20 to 17 (no such character)", Wide(wansung, 20), 17, nullptr, 2, {0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GTextString converted(c.source, c.target, c.translator);
        EXPECT_EQ(converted.GetKind(), c.target);
        EXPECT_EQ(converted.GetCharSize(), c.widthCode);
        EXPECT_EQ(converted.GetLength(), c.source.GetLength());
        EXPECT_EQ(CharsOf(converted), c.chars);
        EXPECT_EQ(converted.GetBuffer().owned, 1);
    }
    EXPECT_EQ(factory_->asked.load(), 1);
}

TEST_F(TextStringConversion, WithoutAConverterFromTheFactoryEveryConvertedCharacterIsZero) {
    factory_->makeNone = true;
    EXPECT_EQ(GetCodeConverter(), nullptr);
    const std::vector<WORD> kana{0x3042, 0x41};
    EXPECT_EQ(CharsOf(GTextString(Wide(kana, 16), 17, nullptr)), (std::vector<WORD>{0, 0}));
    EXPECT_EQ(CharsOf(GTextString(Wide(kana, 17), 16, nullptr)), (std::vector<WORD>{0, 0}));

    // Once the factory makes one, the next text converts.
    factory_->makeNone = false;
    EXPECT_EQ(CharsOf(GTextString(Wide(kana, 16), 17, nullptr)), (std::vector<WORD>{0x82A0, 0x41}));
}

TEST_F(TextStringConversion, TheSeamsConverterOutlivesADroppedConverter) {
    GCodeConverter* converter = GetCodeConverter();
    ASSERT_NE(converter, nullptr);
    DropUnicodeConverter();
    EXPECT_EQ(converter->ToWide(0x82A0, 17), 0x3042);
    EXPECT_EQ(factory_->asked.load(), 2);

    DropUnicodeConverter();
    factory_->makeNone = true;
    EXPECT_EQ(converter->FromWide(0x3042, 17), 0);
}

TEST_F(TextStringWideResults, CodesBeyondSixteenBitsConvertToZero) {
    const std::vector<WORD> chars{0x41};
    EXPECT_EQ(CharsOf(GTextString(Wide(chars, 17), 16, nullptr)), std::vector<WORD>{0});
    EXPECT_EQ(CharsOf(GTextString(Wide(chars, 16), 17, nullptr)), std::vector<WORD>{0});
    EXPECT_EQ(CharsOf(GTextString(Wide(chars, 16), 3, nullptr)), std::vector<WORD>{0});
}

} // namespace
