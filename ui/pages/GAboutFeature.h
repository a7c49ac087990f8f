// The about box: GAboutFeature builds the component lines from the settings and runs dialog
// 11520, whose procedure shows the driver's version line and those lines; GAboutWrapper is
// the owner-drawn About button every document page carries, GAboutButtonWrapper the plain
// push button of the 1000 page.
#pragma once

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <memory>
#include <vector>

class GAboutFeature : public GUIElement {
public:
    static constexpr WORD kTemplate = 11520;
    static constexpr int kVersionLine = 11521;
    static constexpr int kComponentLines = 11522;
    static constexpr int kPicture = 11527;
    static constexpr UINT kPictureBitmap = 11256;
    static constexpr UINT kPictureMask = 11255;
    // The fields of each installed component: five strings.
    static constexpr uint32_t kComponentFields[5] = {
        keys::kExtensionName, keys::kExtensionTitle, keys::kExtensionDescription,
        keys::kExtensionVendor, keys::kExtensionComment};
    // The bytes of each field, its terminating zero included.
    static constexpr size_t kFieldBytes[5] = {40, 32, 40, 40, 60};
    static constexpr UINT kVersionStrings[5] = {11015, 11016, 11017, 11018, 11019};

    explicit GAboutFeature(GUISession* session) : GUIElement(session) {}

    // Builds the lines, then runs the dialog over the owner: its result.
    INT_PTR Run(HWND owner, WORD templateId);
    // The five lines of every component whose first field is not empty.
    void BuildComponentLines();
    // The label, version and build texts of the resource library joined into one line.
    KvWString VersionLine();
    const std::vector<KvWString>& Lines() const { return lines_; }

    __attribute__((visibility("default"))) static INT_PTR CALLBACK AboutBoxProc(HWND window,
                                                                                UINT message,
                                                                                WPARAM wParam,
                                                                                LPARAM lParam);

private:
    std::vector<KvWString> lines_;
};

// The owner-drawn About button of every document page (entry 0): painted with the bitmap pair
// 11251/11252, a click opens the about box over the page.
class GAboutWrapper : public GControlGroup {
public:
    static constexpr UINT kBitmap = 11251;
    static constexpr UINT kMask = 11252;

    GAboutWrapper(std::unique_ptr<GAboutFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GAboutFeature> feature_;
};

// The About push button of the 1000 page (entry 0).
class GAboutButtonWrapper : public GControlGroup {
public:
    GAboutButtonWrapper(std::unique_ptr<GAboutFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GAboutFeature> feature_;
};
