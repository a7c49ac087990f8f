#include "output/xl/stream/XLNames.h"
#include "output/xl/stream/XLWriters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every operator and attribute the library writes has a name, no code it would refuse has
// one, and no two share one; the codes a dump shows most read as the functions say.
TEST(XLNames, NameTheCodesTheLibraryWritesAndNoOthers) {
    std::set<std::string> operators, attributes;
    for (uint16_t code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        if (const char* name = XLOperatorName(code)) {
            EXPECT_TRUE(XLOperatorDefined(code)) << name;
            EXPECT_TRUE(operators.insert(name).second) << name;
        } else if (XLOperatorDefined(code)) {
            // The defined codes that no function writes.
            EXPECT_TRUE(code == 0x4C || code == 0x82 || code == 0xAA || code == 0xBF);
        }
        if (const char* name = XLAttributeName(code)) {
            EXPECT_TRUE(XLAttributeDefined(code)) << name;
            EXPECT_TRUE(attributes.insert(name).second) << name;
            EXPECT_EQ(std::string(name).find(' '), std::string::npos) << name;
        }
    }
    EXPECT_EQ(operators.size(), 86u);
    EXPECT_EQ(XLOperatorName(256), nullptr);
    EXPECT_EQ(XLAttributeName(0x100), nullptr);
    const struct {
        uint8_t code;
        const char* op;
        const char* attribute;
    } rows[] = {
        {0x41, "SessionBegin", "arc-direction"},  {0x43, "PageBegin", "dash-offset"},
        {0x4F, "FontHeaderBegin", "start-point"}, {0xA8, "TextDraw", "font-name"},
        {0xB0, "ImageBegin", "y-advances"},       {0x25, nullptr, "media-size"},
        {0x91, "ArcToPath", "extension-code"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.code));
        EXPECT_STREQ(XLOperatorName(row.code), row.op);
        EXPECT_STREQ(XLAttributeName(row.code), row.attribute);
    }
}

} // namespace
