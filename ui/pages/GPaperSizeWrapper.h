// The paper size of the paper page: a combo of the sizes the printer can take and, beside it,
// the chosen size's dimensions in inches or millimetres, which a click switches. A size the
// printer cannot print directly is printed as the document scaled onto a substitute paper,
// once the user agrees to the settings that needs.
#pragma once

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>

class GPaperSizeDisplayFeature : public GFeatureItem {
public:
    static constexpr WORD kAskSubstitute = 11014;
    static constexpr WORD kInformationCaption = 11909;
    static constexpr WORD kTimes = 11020;
    static constexpr WORD kMillimetreUnit = 11021;
    static constexpr WORD kInchUnit = 11022;

    explicit GPaperSizeDisplayFeature(GUISession* session)
        : GFeatureItem(session, keys::kPaperSize) {}

    SHORT State() override;
    // The choice of a paper size (see the head of the file); 0 when the user cancels.
    int SetValue(SHORT paper) override;
    int WasChanged() override;

    void ToggleUnits();
    // The paper lies outside the custom-size limits: the printer cannot print it directly.
    bool IsOutOfRange(WORD paper);
    // The paper printed in place of one the printer cannot print directly.
    WORD SubstituteFor(WORD paper);
    using Callback = BOOL (*)(WORD id, const KvWString& name, void* context);
    DWORD EnumerateSizes(Callback callback, void* context);
    // "8.5 х 11 дюйм" or "216 х 279 мм"; empty when the paper has no media.
    void FormatDimensions(KvWString& text);

    // Whether inches are in use: setting 285, or the system's measure when it is 0.
    bool InInches();

private:
    SHORT Read(uint32_t key, SHORT byDefault);

    WORD savedSubstitute_ = 0;
    SHORT savedOn_ = 0;
};

// Table: 0 the combo, 1 the dimension text, 2 the combo's label.
class GPaperSizeWrapper : public GControlGroup {
public:
    static constexpr WORD kHandCursor = 11270;

    GPaperSizeWrapper(std::unique_ptr<GPaperSizeDisplayFeature> feature,
                      const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Fill();
    BOOL AddIfOffered(WORD id, const KvWString& name);

    __attribute__((visibility("default"))) static BOOL
    MediaNameCallback(WORD id, const KvWString& name, void* context);

    GPaperSizeDisplayFeature& Feature() { return *feature_; }

private:
    void ShowHand();

    std::unique_ptr<GPaperSizeDisplayFeature> feature_;
    GComboBoxItem combo_;
    HCURSOR hand_ = nullptr;
};
