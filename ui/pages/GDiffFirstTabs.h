// Different paper for the first page, the other pages and a back cover, on the paper page: a
// check box turns the first page's own paper on, a strip of tabs then chooses which pages
// the source, type and size controls edit, and on the back-cover tab three radio buttons say
// how the cover is fed. The strip is owner-drawn; its window procedure is subclassed so that
// the arrow keys move between its tabs.
#pragma once

#include "model/ModelKeys.h"
#include "platform/ui/User.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GTabStrip.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>

// Setting 264: the first page has its own paper.
class GDiffFirstFeature : public GFeatureItem {
public:
    // While the other pages follow the first page they take its paper.
    explicit GDiffFirstFeature(GUISession* session);

    // Shown on the first tab only.
    SHORT State() override;
    // 0 hands the first page's source and type to the other pages.
    int SetValue(SHORT value) override;

private:
    void CopyFirstToOthers();
};

// Table: 0 the check box, 1 its explanation.
class GDiffFirstCheckWrapper : public GControlGroup {
public:
    GDiffFirstCheckWrapper(std::unique_ptr<GDiffFirstFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GDiffFirstFeature> feature_;
};

// Setting 920: 0 no back cover, 1 the cover on the first page's paper, 2 its own source.
class GBackCoverModeFeature : public GFeatureItem {
public:
    explicit GBackCoverModeFeature(GUISession* session)
        : GFeatureItem(session, keys::kBackCoverMode) {}

    // Shown on the back-cover tab only, locked by 0x400000A5.
    SHORT State() override;
    int SetValue(SHORT value) override;
    int WasChanged() override;
    // The cover takes the first page's source and type, when it follows the first page or
    // when forced.
    void CopyFirstToBack(int force);
    // An own source for the cover only makes sense with a choice of sources.
    bool AllowsOwnSource();
};

// Table: 0-2 the radio buttons of modes 0-2, 3 the text of mode 1, 4 the text of mode 2.
class GBackCoverModeWrapper : public GControlGroup {
public:
    GBackCoverModeWrapper(std::unique_ptr<GBackCoverModeFeature> feature,
                          const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GBackCoverModeFeature> feature_;
};

// Interlock value 0x40000054: the tab the page shows (0 first or all pages, 1 other pages,
// 2 back cover).
class GDiffFirstTabsFeature : public GFeatureItem {
public:
    // Makes the tab value 0 when the session has none.
    explicit GDiffFirstTabsFeature(GUISession* session);

    SHORT CurrentValue() override;
    int SetValue(SHORT value) override;
    int WasChanged() override;
    // Setting 919, else 2.
    SHORT TabCount();
    // One tab for all pages: the cover has no mode and follows the first page's tray.
    void ResetToAllPages();
};

// Table: 0 the tab strip, 1 the frame under it, 2 the frame's label.
class GDiffFirstTabsWrapper : public GControlGroup {
public:
    static constexpr WORD kAllPages = 11023;
    static constexpr WORD kFirstPage = 11024;
    static constexpr WORD kOtherPages = 11025;
    static constexpr WORD kBackCover = 11098;

    GDiffFirstTabsWrapper(std::unique_ptr<GDiffFirstTabsFeature> feature,
                          const GControlEntry* table);
    // Gives the strip its own procedure back before it leaves the map.
    ~GDiffFirstTabsWrapper() override;

    // Subclasses the strip.
    void OnAttach() override;
    // Rebuilds the tabs.
    void UpdateControls(int changed) override;
    // The selected tab becomes the one the page shows.
    void OnCommand() override;
    void UpdateState() override {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Not the frame: it lies over the paper controls, whose groups must get the mouse there.
    int OwnsWindow(HWND window) override;

    void SelectPrevious();
    void SelectNext();
    bool HasFocus() const { return focus_; }
    const GTabStrip& Strip() const { return strip_; }

    __attribute__((visibility("default"))) static LRESULT CALLBACK TabProc(HWND window,
                                                                           UINT message,
                                                                           WPARAM wParam,
                                                                           LPARAM lParam);
    // The wrapper that subclassed the window, or null.
    static GDiffFirstTabsWrapper* FindByWindow(HWND window);

private:
    int SelectedTab();
    void DrawTabName(const DRAWITEMSTRUCT& item);
    void ShowSelection(int index);
    // Tells the page, as a click on the strip would, so that the choice is the user's change.
    void NotifyPage();
    void Unsubclass();

    GTabStrip strip_;
    std::unique_ptr<GDiffFirstTabsFeature> feature_;
    bool focus_ = false;
    HWND tabWindow_ = nullptr;
    SHORT count_ = 2;
};
