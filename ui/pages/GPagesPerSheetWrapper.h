// Pages per sheet on the layout page: the count (1, 2, 4, 6, 9 or 16) typed into an edit or
// stepped round with its up-down control, the order the pages take on the sheet, and page
// borders. All three live in the layout sub-composite of the settings.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GPagesPerSheetFeature : public GFeatureItem {
public:
    explicit GPagesPerSheetFeature(GUISession* session)
        : GFeatureItem(session, keys::kPagesPerSheet) {}

    SHORT Value();
    int SetValue(SHORT value) override;
    bool Borders() { return Read(keys::kPageBorders, 0) == 1; }
    void SetBorders(bool on) { Write(keys::kPageBorders, on ? 1 : 0); }
    SHORT Order() { return Read(keys::kPageOrder, 0); }
    void SetOrder(SHORT order) { Write(keys::kPageOrder, order); }
    SHORT State() override;
    int WasChanged() override;
    // The orders offered for the count: 0 and 1, and 2 and 3 above two pages.
    void Orders(std::vector<SHORT>& orders);

private:
    SHORT Read(uint32_t key, SHORT byDefault);
    int Write(uint32_t key, SHORT value);
};

// Table: 0 the count edit, 1 its up-down control, 2 the order combo, 3 the borders check
// box, 4 and 5 controls that follow the state of 3.
class GPagesPerSheetWrapper : public GControlGroup {
public:
    GPagesPerSheetWrapper(std::unique_ptr<GPagesPerSheetFeature> feature,
                          const GControlEntry* table);

    static SHORT RoundToAllowed(long n);
    // The next count of the cycle 1, 2, 4, 6, 9, 16 (up) or the previous one, wrapping round.
    static SHORT Next(SHORT count, bool up);
    void Step(bool up);
    void FillOrders();

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The count the edit shows, rounded to one allowed; none when it reads as no number.
    std::optional<SHORT> TypedCount();

    std::unique_ptr<GPagesPerSheetFeature> feature_;
    GComboBoxItem orders_;
    SHORT filledFor_ = 0;
};
