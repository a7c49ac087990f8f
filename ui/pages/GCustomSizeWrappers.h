// The size entry of the custom paper size dialog: the button that switches the unit, and the
// width and height fields, each an edit with an up-down control and a label per unit.
#pragma once

#include "ui/framework/GControlGroup.h"
#include "ui/pages/GCustomPaperSizeFeature.h"

#include <memory>
#include <string>

// The locale's decimal separator (win.ini "intl" "sDecimal", "." when absent).
std::u16string CustomSizeDecimalSeparator();

class GCustomUnitsWrapper : public GControlGroup {
public:
    static constexpr WORD kToMillimetres = 11003;
    static constexpr WORD kToInches = 11002;

    GCustomUnitsWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                        const GControlEntry* table);
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GCustomPaperSizeFeature> feature_;
};

// Table: 0 the edit, 1 its up-down control, 2 the inch label, 3 the millimetre label.
class GCustomDimensionWrapper : public GControlGroup {
public:
    GCustomDimensionWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                            const GControlEntry* table);
    void OnAttach() override;
    void UpdateControls(int changed) override;
    // Reads the edit: a number is clamped into the limits, stored and shown again.
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // One step up or down: a tenth of an inch (onto a multiple of it) or a millimetre.
    void Step(int up);

    GCustomPaperSizeFeature& Feature() { return *feature_; }

protected:
    virtual ULONG Value() = 0;
    virtual ULONG Minimum() = 0;
    virtual ULONG Maximum() = 0;
    virtual void Store(ULONG value) = 0;

private:
    void StoreClamped(long long value);
    void Show();

    std::unique_ptr<GCustomPaperSizeFeature> feature_;
};

class GCustomWidthWrapper : public GCustomDimensionWrapper {
public:
    using GCustomDimensionWrapper::GCustomDimensionWrapper;

protected:
    ULONG Value() override { return Feature().WorkingWidth(); }
    ULONG Minimum() override { return Feature().MinWidth(); }
    ULONG Maximum() override { return Feature().MaxWidth(); }
    void Store(ULONG value) override { Feature().SetWorkingWidth(value); }
};

class GCustomHeightWrapper : public GCustomDimensionWrapper {
public:
    using GCustomDimensionWrapper::GCustomDimensionWrapper;

protected:
    ULONG Value() override { return Feature().WorkingHeight(); }
    ULONG Minimum() override { return Feature().MinHeight(); }
    ULONG Maximum() override { return Feature().MaxHeight(); }
    void Store(ULONG value) override { Feature().SetWorkingHeight(value); }
};
