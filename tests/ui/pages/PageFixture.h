// The pages' tests: a session on the reference printer (tests/ui/framework/SessionFixture.h)
// with the resource library loaded, and dialogs made from its templates around a page object,
// driven as a person would.
#pragma once

#include "tests/ui/framework/SessionFixture.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GDialogBase.h"
#include "ui/framework/GUIElement.h"
#include "ui/framework/UIHelpers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pagetest {

using namespace uisessiontest;

// A group that records what reaches it and counts the window calls of its state cache.
class RecordingGroup : public GControlGroup {
public:
    RecordingGroup(GUIElement* element, const GControlEntry* table)
        : GControlGroup(element, table) {}
    void UpdateControls(int) override {}
    void OnCommand() override { ++commands; }
    void UpdateState() override {}
    void EnableControl(WORD index, int flag) override {
        ++enableCalls;
        GControlGroup::EnableControl(index, flag);
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        return GControlGroup::OnMessage(message, wParam, lParam);
    }
    int commands = 0;
    int enableCalls = 0;
    std::vector<UINT> messages;
};

inline INT_PTR CALLBACK ForwardingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<GDialogBase*>(lParam)->SetWindow(window);
    }
    auto* page = reinterpret_cast<GDialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    return page ? page->DialogProc(message, wParam, lParam) : 0;
}

inline INT_PTR CALLBACK FrameProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? 1 : 0;
}

class PageTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        desktop::reset();
        ASSERT_EQ(UIHelpers::LoadResourceLibrary(BesideProgram("TARNRES.DLL").c_str()), 1);
    }
    void TearDown() override {
        if (window_)
            DestroyWindow(window_);
        if (frame_)
            DestroyWindow(frame_);
        window_ = frame_ = nullptr;
        page_.reset();
        while (UIHelpers::ResourceLoadCount() > 0)
            UIHelpers::FreeResourceLibrary();
        desktop::reset();
        SessionTest::TearDown();
    }
    // The page's dialog, made from the template with the page object answering it.
    // Pages are child windows: a plain dialog of the library stands in for the sheet.
    HWND Open(std::unique_ptr<GDialogBase> page) {
        page_ = std::move(page);
        frame_ = CreateDialogParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(13000),
                                    nullptr, &FrameProc, 0);
        ShowWindow(frame_, SW_SHOW);
        window_ = CreateDialogParamW(UIHelpers::GetUIResourceHandle(),
                                     MAKEINTRESOURCEW(page_->TemplateId()), frame_, &ForwardingProc,
                                     LPARAM(page_.get()));
        // The page lies over the frame's buttons, as a sheet's pages do: on top, and with the
        // frame grown to hold it, it gets the mouse wherever its controls are.
        SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RECT outer{}, inner{};
        GetWindowRect(frame_, &outer);
        GetWindowRect(window_, &inner);
        MoveWindow(frame_, outer.left, outer.top, std::max(outer.right, inner.right) - outer.left,
                   std::max(outer.bottom, inner.bottom) - outer.top, FALSE);
        ShowWindow(window_, SW_SHOW);
        return window_;
    }
    HWND Item(int id) { return GetDlgItem(window_, id); }
    // A combo box's item texts and item data in list order, and the index of the item whose
    // data is value (-1 when none has it).
    std::vector<std::u16string> ComboTexts(int id) {
        std::vector<std::u16string> texts;
        const LRESULT count = SendMessageW(Item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[256] = {};
            SendMessageW(Item(id), CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            texts.emplace_back(text);
        }
        return texts;
    }
    std::vector<LPARAM> ComboData(int id) {
        std::vector<LPARAM> data;
        const LRESULT count = SendMessageW(Item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            data.push_back(SendMessageW(Item(id), CB_GETITEMDATA, WPARAM(i), 0));
        return data;
    }
    int IndexOf(int id, LPARAM value) {
        const std::vector<LPARAM> data = ComboData(id);
        for (size_t i = 0; i < data.size(); ++i)
            if (data[i] == value)
                return int(i);
        return -1;
    }
    SHORT Setting(uint32_t key) {
        SHORT value = -999;
        Session().MakeAccessor().GetValue(key, value);
        return value;
    }

    std::unique_ptr<GDialogBase> page_;
    HWND window_ = nullptr;
    HWND frame_ = nullptr;
};

} // namespace pagetest
