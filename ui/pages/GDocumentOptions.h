// The smaller groups of the layout and effects pages: two-sided printing with its turn of
// the pages, the re-laid-out "document options" box, the edit button of the watermarks and
// the effects page's picture.
#pragma once

#include "kv/KvWString.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>

class GModalDialog;

// Two-sided printing as the page sees it: 0 off, 1 turned on the long edge, 2 turned on the
// short edge. The printer's value names the edge of the sheet as it comes out of the
// printer, so for a portrait page (rotation 0 or 180) the two edges swap.
class GDuplexFeature : public GFeatureItem {
public:
    explicit GDuplexFeature(GUISession* session);
    ~GDuplexFeature() override;

    SHORT CurrentValue() override;
    // Off switches the booklet off too: a booklet cannot be printed one-sided.
    int SetValue(SHORT value) override;
    int WasChanged() override;
    SHORT State() override;
    int Exists();

private:
    bool Straight();
    std::unique_ptr<GFeatureItem> companion_;
};

// Table: 0 the two-sided check box, 1 the turn-on-the-short-edge check box.
class GDuplexWrapper : public GControlGroup {
public:
    GDuplexWrapper(std::unique_ptr<GDuplexFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;

private:
    std::unique_ptr<GDuplexFeature> feature_;
};

// Table: 0 the "document options" group box, 1 the quality group box above it. The box
// starts higher when the finishing controls above it are not offered.
class GDocumentOptionsLayout : public GControlGroup {
public:
    static constexpr LONG kHigh = 46;
    static constexpr LONG kMiddle = 103;
    static constexpr LONG kLow = 115;

    GDocumentOptionsLayout(std::unique_ptr<GUIElement> element, const GControlEntry* table)
        : GControlGroup(element.get(), table), element_(std::move(element)) {}
    // The top of the box in dialog units.
    LONG TopInDialogUnits();
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(0); }

private:
    std::unique_ptr<GUIElement> element_;
};

// What the watermark edit button asks of the watermarks' shared state; the watermark
// feature provides it. Without it the button only opens the dialog.
class GWatermarkEditSteps {
public:
    virtual ~GWatermarkEditSteps() = default;
    virtual void LoadCurrentWatermark() = 0;
    // The selected name (383).
    virtual KvWString SelectedName() = 0;
    virtual WORD Mode() = 0;
    virtual void SetMode(WORD mode) = 0;
    virtual void AddCurrentToList() = 0;
    virtual bool HasWatermark(const KvWString& name) = 0;
    virtual void SelectByName(const KvWString& name) = 0;
};

// Table: 0 the "Правка..." button. The dialog keeps what OK closes it on and gives back
// what Cancel closes it on.
class GWatermarkEditButton : public GControlGroup {
public:
    GWatermarkEditButton(std::unique_ptr<GUIElement> element, const GControlEntry* table,
                         std::unique_ptr<GModalDialog> dialog,
                         std::unique_ptr<GWatermarkEditSteps> steps);
    ~GWatermarkEditButton() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override;
    GModalDialog& Dialog() { return *dialog_; }

private:
    std::unique_ptr<GUIElement> element_;
    std::unique_ptr<GModalDialog> dialog_;
    std::unique_ptr<GWatermarkEditSteps> steps_;
};

// Table: 0 the owner-drawn picture of the effects page.
class GBitmapWrapper : public GControlGroup {
public:
    static constexpr UINT kPicture = 11253;
    static constexpr UINT kMask = 11254;

    GBitmapWrapper(std::unique_ptr<GUIElement> element, const GControlEntry* table)
        : GControlGroup(element.get(), table), element_(std::move(element)) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override { SetState(0); }

private:
    std::unique_ptr<GUIElement> element_;
};
