// The effects page's scaling: printing the document on another paper size (scaled to fit it
// when asked), and a free scale in percent with an edit and a scroll bar. While the document
// is printed on another paper the scale shown is the one fitting gives.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GCustomPaperSizeFeature.h"

#include <cstdint>
#include <memory>

class GScalingFeature : public GFeatureItem {
public:
    explicit GScalingFeature(GUISession* session)
        : GFeatureItem(session, keys::kPrintOnOtherPaper) {}

    int Exists();
    SHORT Target() { return Read(keys::kTargetPaper, 0); }
    void SetTarget(SHORT paper) { Write(keys::kTargetPaper, paper); }
    bool Fit() { return Read(keys::kScaleToFit, 0) == 1; }
    void SetFit(bool on) { Write(keys::kScaleToFit, on ? 1 : 0); }
    SHORT DocumentPaper() { return Read(keys::kPaperSize, 1); }
    SHORT Override() { return Read(keys::kPaperOverride, 0); }
    // The string id of the document paper's name; 0 for a user form (named by itself) and a
    // paper without a name.
    WORD PaperNameId();
    SHORT LockState();

private:
    SHORT Read(uint32_t key, SHORT byDefault);
    void Write(uint32_t key, SHORT value);
};

class GScalePercentFeature : public GRangeFeatureItem {
public:
    explicit GScalePercentFeature(GUISession* session)
        : GRangeFeatureItem(session, keys::kScale, keys::kScaleRange) {}

    int Exists();
    bool PrintOnOtherPaper();
    // The scale that fits the document's paper onto the target paper, when fitting is on;
    // 100 otherwise, and when a paper has no media or a side of 0.
    SHORT EffectiveScale();
    SHORT State() override;
};

// Table: 0 the print-on-other-paper check box, 1 the target paper combo, 2 the fit check box.
class GFitToLetterWrapper : public GControlGroup {
public:
    static constexpr WORD kCaption = 11617;

    GFitToLetterWrapper(std::unique_ptr<GScalingFeature> feature, const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Fill();
    BOOL AddIfOffered(WORD id, const KvWString& name);

    __attribute__((visibility("default"))) static BOOL
    MediaNameCallback(WORD id, const KvWString& name, void* context);

private:
    std::unique_ptr<GScalingFeature> feature_;
    GComboBoxItem combo_;
    GCustomPaperSizeFeature custom_;
};

// Table: 0 the percent edit, 1 its label, 2 the scroll bar.
class GScalingWrapper : public GControlGroup {
public:
    GScalingWrapper(std::unique_ptr<GScalePercentFeature> feature, const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    WORD Maximum() const { return max_; }
    WORD Minimum() const { return min_; }
    WORD StepSize() const { return step_; }

private:
    void Write(long value);

    std::unique_ptr<GScalePercentFeature> feature_;
    WORD max_;
    WORD min_;
    WORD step_;
    WORD pageStep_;
};
