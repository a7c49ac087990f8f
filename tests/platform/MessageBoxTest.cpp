/*
 * Tests that each message box call, in A or W form, is recorded in the machine store with its
 * caption, text and style, and answered with the configured button. The fixture resets the store
 * before and after every test so records never carry over, and turns echo off.
 */
#include "platform/kernel/MessageBox.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
    }
    void TearDown() override { machine::reset(); }
};

TEST_F(MessageBoxTest, EachCallIsRecordedAndAnsweredWithTheConfiguredButton) {
    EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", MB_OK | MB_ICONSTOP), IDOK);
    // The new answer holds only for later calls: the first box above was already answered IDOK.
    machine::setMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"\u0422\u0435\u043a\u0441\u0442", u"W", MB_OKCANCEL), IDCANCEL);

    auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, u"Caption");
    EXPECT_EQ(boxes[0].text, u"text");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(boxes[1].text, u"\u0422\u0435\u043a\u0441\u0442");
    EXPECT_EQ(boxes[1].style, MB_OKCANCEL);

    // Clearing empties the record list.
    machine::clearMessageBoxes();
    EXPECT_TRUE(machine::messageBoxes().empty());
}

TEST_F(MessageBoxTest, NullTextsAreEmpty) {
    // Null caption and text are recorded as empty strings, not refused.
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].caption.empty());
    EXPECT_TRUE(boxes[0].text.empty());
}

TEST_F(MessageBoxTest, TheAFormReadsTheAnsiCodePage) {
    // The A form's bytes are converted through this code page before they are recorded as UTF-16.
    machine::setAnsiCodePage(1251);
    MessageBoxA(nullptr, "\xCE\xF8\xE8\xE1\xEA\xE0", "Fatal Error", MB_OK);
    ASSERT_EQ(machine::messageBoxes().size(), 1u);
    EXPECT_EQ(machine::messageBoxes()[0].text, u"\u041E\u0448\u0438\u0431\u043A\u0430");
}

} // namespace
