// The watermark controls: the watermark in use and "first page only" on the effects page,
// and the groups of the watermark dialog (the list with its buttons and the text, the
// angle, the size, the font with its shade, style and colour). Each group has a watermark
// feature of its own; all of them share the session's watermark state.
#pragma once

#include "kv/KvWString.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/User.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GListBoxItem.h"
#include "ui/pages/GWatermarkFeature.h"

#include <memory>

class GModalDialog;
struct GPageBuild;

// The list box (0), "Создать" (1), "Удалить" (2), the text edit (3) and the dialog's OK (4).
class GWatermarkListWrapper : public GControlGroup {
public:
    static constexpr WORD kOkButton = 4;
    static constexpr UINT kUntitled = 11029;
    static constexpr UINT kAskDelete = 13600;
    static constexpr UINT kWarningCaption = 13601;
    static constexpr UINT kNoneRefused = 13602;
    static constexpr UINT kTextNotStorable = 13603;
    static constexpr int kLongestText = 255;

    GWatermarkListWrapper(std::unique_ptr<GWatermarkFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void UpdateState() override;
    void OnCommand() override {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void EnableControl(WORD index, int flag) override;
    void ShowControl(WORD index, int flag) override;

private:
    void FillList();
    void SelectEntry(const KvWString& shown);
    // The watermark of the entry becomes the current one.
    void ChooseEntry(const KvWString& shown);
    // The watermark being made or edited, with a text, joins the list.
    void KeepEdited();
    void TextChanged();
    KvWString Shown(const KvCString& name);

    std::unique_ptr<GWatermarkFeature> feature_;
    GListBoxItem list_;
    bool focusing_ = false;
};

// Diagonal (0), horizontal (1) and custom (2) radios, the angle edit (3) and its up-down (4).
class GWatermarkAngleWrapper : public GControlGroup {
public:
    static constexpr SHORT kMinimum = 0;
    static constexpr SHORT kMaximum = 360;

    GWatermarkAngleWrapper(std::unique_ptr<GWatermarkFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void UpdateState() override { SetState(0); }
    void OnCommand() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The angle of the page's diagonal.
    SHORT DiagonalAngle();

private:
    std::unique_ptr<GWatermarkFeature> feature_;
};

// The size edit (0) and its up-down (1), which only tells a direction.
class GWatermarkSizeWrapper : public GControlGroup {
public:
    GWatermarkSizeWrapper(std::unique_ptr<GWatermarkFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void UpdateState() override { SetState(0); }
    void OnCommand() override { TakeTyped(); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    SHORT Minimum() const { return minimum_; }
    SHORT Maximum() const { return maximum_; }

private:
    // Stores the typed size when it lies within the limits, then shows the stored one.
    void TakeTyped();
    void Step(int delta);
    void Show();

    std::unique_ptr<GWatermarkFeature> feature_;
    SHORT minimum_ = 0;
    SHORT maximum_ = 0;
};

// The face combo (0), shade (1), style (2) and the owner-drawn colour combo (3).
class GWMFontWrapper : public GControlGroup {
public:
    GWMFontWrapper(std::unique_ptr<GWatermarkFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void UpdateState() override { SetState(0); }
    void OnCommand() override {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Draws an item of the colour combo: its swatch, then its name.
    void DrawColourItem(const DRAWITEMSTRUCT& item);
    bool OffersColour();

    __attribute__((visibility("default"))) static int CALLBACK
    EnumMethodWrapper(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM data);

private:
    std::unique_ptr<GWatermarkFeature> feature_;
    GComboBoxItem faces_, shades_, styles_, colours_;
};

// The effects page's combo of the watermark in use.
class GWatermarkSelectWrapper : public GControlGroup {
public:
    GWatermarkSelectWrapper(std::unique_ptr<GWatermarkFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void UpdateState() override { SetState(feature_->State()); }
    void OnCommand() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillList();

    std::unique_ptr<GWatermarkFeature> feature_;
    GComboBoxItem combo_;
};

// The effects page's "Только первая страница" (382).
class GWatermarkFirstPageWrapper : public GControlGroup {
public:
    GWatermarkFirstPageWrapper(std::unique_ptr<GWatermarkFeature> feature,
                               const GControlEntry* table);
    void UpdateControls(int changed) override;
    void UpdateState() override { SetState(feature_->State()); }
    void OnCommand() override;

private:
    std::unique_ptr<GWatermarkFeature> feature_;
};

class GWatermarkEditSteps;

// Dialog 5000 with its groups, on the session.
std::unique_ptr<GModalDialog> MakeWatermarkDialog(GUISession& session, HWND owner);
// What the effects page's edit button does with the watermarks around dialog 5000.
std::unique_ptr<GWatermarkEditSteps> MakeWatermarkEditSteps(GUISession& session);
// The effects page's watermark combo and first-page box.
void AddWatermarkGroups(GPageBuild& build);
