// A person's changes on the paper page with every interlock rule of the sheet registered:
// paper size, media type, pages per sheet and duplex, each written as a control group writes
// it and then settled and refreshed as the page does. Besides the time per change it reports
// the settling passes per change (the rules should agree within three) and the window calls
// (show and enable) per change, which the groups' state cache keeps at none for states that
// did not change. The peer is the same writes through the same session with no rule
// registered and no page to refresh: the floor of the work.
#include "bench/PeerTimer.h"
#include "bench/ReferenceSheet.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/User.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GFeatureLocks.h"
#include "winnt40/GUIDriver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChanges = 100;

// Counts the passes of each settling: it runs last in every pass.
class PassCounter : public GInterlockRule {
public:
    explicit PassCounter(GUISession* session, long* passes)
        : GInterlockRule(session), passes_(passes) {}
    void Apply(const std::vector<uint32_t>&, int) override { ++*passes_; }

private:
    long* passes_;
};

INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<GDialogBase*>(lParam)->SetWindow(window);
    }
    auto* page = reinterpret_cast<GDialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    return page ? page->DialogProc(message, wParam, lParam) : 0;
}

INT_PTR CALLBACK FrameProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? 1 : 0;
}

// The reference printer's document sheet with the paper page open.
struct PaperPageSheet : bench::ReferenceSheet {
    explicit PaperPageSheet(bool withRules) {
        if (!ok)
            return;
        if (!withRules)
            return;
        ok = false;
        if (UIHelpers::LoadResourceLibrary(bench::BesideProgram("TARNRES.DLL").c_str()) != 1)
            return;
        page = std::make_unique<GPropertyPage>(&record, UIHelpers::GetUIResourceHandle(), 2000,
                                               session.get(), 1, 200);
        GPageBuild build{*page, *session, nullptr};
        if (GPageBuilders::Builder builder = GPageBuilders::Find(2000))
            builder(build);
        // The finishing page's rule runs first in every sheet; its page is not open here.
        session->AddListener(std::make_unique<GFeatureLock41>(session.get(), nullptr));
        RegisterInterlockRules(*session);
        session->AddListener(std::make_unique<PassCounter>(session.get(), &passes));
        // Pages are child windows: a plain dialog of the library stands in for the sheet.
        frame = CreateDialogParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(13000),
                                   nullptr, &FrameProc, 0);
        window = CreateDialogParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(2000), frame,
                                    &PageProc, LPARAM(page.get()));
        ok = window != nullptr;
    }
    ~PaperPageSheet() {
        if (window)
            DestroyWindow(window);
        if (frame)
            DestroyWindow(frame);
        page.reset();
        // The session goes before the resource library its page drew from.
        session.reset();
        while (UIHelpers::ResourceLoadCount() > 0)
            UIHelpers::FreeResourceLibrary();
    }
    PaperPageSheet(const PaperPageSheet&) = delete;
    PaperPageSheet& operator=(const PaperPageSheet&) = delete;

    // The i-th scripted change, written as the group of that control writes it.
    void Write(int i) {
        GSettingsAccessor settings = session->MakeAccessor();
        static constexpr SHORT kPapers[] = {1, 5, 23, 6, 9};
        static constexpr const char* kTypes[] = {"Plain", "Heavy", "Bond", ""};
        static constexpr SHORT kPagesPerSheet[] = {1, 2, 4, 1};
        static constexpr SHORT kDuplex[] = {0, 1, 2, 1};
        switch (i % 4) {
        case 0:
            settings.SetValue(260, kPapers[(i / 4) % 5]);
            break;
        case 1:
            if (!settings.SetNarrowString(261, KvCString(kTypes[(i / 4) % 4])))
                session->Settings()->AddChild(
                    std::make_unique<GStringAttribute>(kTypes[(i / 4) % 4], 261));
            break;
        case 2:
            settings.SetValue(266, kPagesPerSheet[(i / 4) % 4]);
            break;
        default:
            settings.SetValue(253, kDuplex[(i / 4) % 4]);
            break;
        }
    }
    // One change as the page runs it: bracket, write, settle, refresh.
    void Change(int i) {
        session->BeginChange(window);
        Write(i);
        if (page)
            page->EndChange(1);
        else
            session->EndChange();
    }

    PROPSHEETPAGEW record{};
    std::unique_ptr<GPropertyPage> page;
    HWND window = nullptr;
    HWND frame = nullptr;
    long passes = 0;
};

void BM_InterlockRulesPaperPageChanges(benchmark::State& state) {
    PeerTimer timer(state);
    long passes = 0, windowCalls = 0, changes = 0;
    for (auto _ : state) {
        {
            PaperPageSheet sheet(true);
            if (!sheet.ok) {
                state.SkipWithError(sheet.session ? "the paper page does not open"
                                                  : "the reference printer is missing");
                return;
            }
            sheet.passes = 0;
            desktop::startMessageLog();
            timer.ours([&] {
                for (int i = 0; i < kChanges; ++i)
                    sheet.Change(i);
            });
            desktop::stopMessageLog();
            for (const desktop::MessageRecord& m : desktop::messageLog())
                if (m.message == WM_ENABLE || m.message == WM_SHOWWINDOW)
                    ++windowCalls;
            passes += sheet.passes;
            changes += kChanges;
        }
        {
            PaperPageSheet plain(false);
            timer.peer("plain_writes", [&] {
                for (int i = 0; i < kChanges; ++i)
                    plain.Change(i);
            });
        }
    }
    timer.report();
    if (changes) {
        state.counters["passes_per_change"] = double(passes) / double(changes);
        state.counters["window_calls_per_change"] = double(windowCalls) / double(changes);
    }
    state.counters["changes"] = kChanges;
}
BENCHMARK(BM_InterlockRulesPaperPageChanges)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
