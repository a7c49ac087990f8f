// What the user-interface tests share: a clean desktop around each test, the test
// library with its resources, and a dialog procedure that records what reaches it.
#pragma once

#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        module = LoadLibraryW(u"UIFIXTURE.DLL");
        ASSERT_NE(module, nullptr);
        desktop::startMessageLog();
    }
    void TearDown() override {
        machine::reset();
        FreeLibrary(module);
    }

    // The notification codes that a control's parent received from one control id.
    static std::vector<UINT> codesFrom(HWND parent, UINT_PTR id) {
        std::vector<UINT> codes;
        for (auto [from, code] : desktop::notificationsTo(parent))
            if (from == id)
                codes.push_back(code);
        return codes;
    }
    static std::u16string textOf(HWND window) {
        WCHAR buffer[256];
        GetWindowTextW(window, buffer, 256);
        return buffer;
    }

    HMODULE module = nullptr;
};
