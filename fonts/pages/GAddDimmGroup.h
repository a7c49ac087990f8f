// The groups of the add-DIMM dialog (the DIMM's name, the picked files' directory and the
// "browse" button) and of the error dialog that lists what the installer could not use.
#pragma once

#include "fonts/pages/GDimmInstaller.h"
#include "ui/framework/GControlGroup.h"

#include <functional>
#include <memory>

class GAddDimmGroup : public GControlGroup {
public:
    static constexpr WORD kTemplateId = 7200;
    // Table order.
    enum { kNameEdit, kLocationText, kBrowseButton, kOk, kCancel };
    static constexpr UINT kDefaultNameId = 13194;
    static constexpr UINT kTitleId = 13104;
    static constexpr UINT kAllFilesId = 13105;
    static constexpr UINT kPfmFilesId = 13106;
    static constexpr UINT kDataFilesId = 13107;
    static constexpr UINT kPcmFilesId = 13109;
    static constexpr DWORD kFileBufferLength = 1024;
    static constexpr DWORD kMaxNameLength = 512;

    // Runs the error dialog over the owner for the installer's lists.
    using ErrorDialogRunner = std::function<void(HWND owner, GDimmInstaller& installer)>;

    GAddDimmGroup(std::unique_ptr<GDimmInstaller> installer, ErrorDialogRunner runErrors,
                  const GControlEntry* table);

    void OnAttach() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override {}

    GDimmInstaller& Installer() { return *installer_; }
    const KvWString& Directory() const { return directory_; }
    const KvWString& Pattern() const { return pattern_; }

private:
    void Browse();
    void Confirm();
    void EnableId(WORD index, bool on);

    std::unique_ptr<GDimmInstaller> installer_;
    ErrorDialogRunner runErrors_;
    KvWString directory_;
    KvWString pattern_;
};

class GDimmErrorGroup : public GControlGroup {
public:
    static constexpr WORD kTemplateId = 7300;

    // Table order: format errors, unsupported formats, fonts to install.
    GDimmErrorGroup(const GDimmInstaller& installer, const GControlEntry* table)
        : GControlGroup(nullptr, table), installer_(installer) {}
    void OnAttach() override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override {}

private:
    const GDimmInstaller& installer_;
};
