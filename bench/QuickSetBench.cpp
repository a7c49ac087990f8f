// The quick-set controls of a page after one change of the user's: the pool of ten stored
// sets is listed again and the selected set is compared with a capture of the settings the
// device's default state lists (here 300 besides its own), against the same comparison kept
// in a std::unordered_map of the settings' values, the structure a user would pick instead.
#include "bench/PeerTimer.h"
#include "bench/ReferenceSheet.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GUISession.h"
#include "ui/pages/GQuickSetFeature.h"
#include "ui/pages/GQuickSetWrapper.h"
#include "winnt40/GUIDriver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kFirstExtraKey = 30000;
constexpr int kExtraSettings = 300;
constexpr int kStoredSets = 10;
// The sets differ in the copies; the change of each iteration is of a setting that no set
// holds, so that the selected set still matches and every update compares it whole.
constexpr uint32_t kCopiesKey = 291;
constexpr uint32_t kChangedKey = 29999;

// The reference printer's sheet with 300 settings more in the device's default state and in
// the settings, and the setting that every iteration changes.
struct QuickSetSheet : bench::ReferenceSheet {
    QuickSetSheet() : bench::ReferenceSheet(false) {
        if (!loaded)
            return;
        MPersistentObject* defaults =
            driver->GetConfiguration()->FindByKey(keys::kQuickSetDefaults);
        if (!defaults)
            return;
        for (int i = 0; i < kExtraSettings; ++i) {
            const uint32_t key = kFirstExtraKey + uint32_t(i);
            defaults->AddChild(std::make_unique<GValueAttribute>(SHORT(i), key));
            host.settings->AddChild(std::make_unique<GValueAttribute>(SHORT(i), key));
        }
        host.settings->AddChild(std::make_unique<GValueAttribute>(0, kChangedKey));
        OpenSession();
    }
};

constexpr GControlEntry kTable[] = {{1011, 0}, {1012, 0}, {0, 0}};

void BM_QuickSetUpdateAfterAChange(benchmark::State& state) {
    QuickSetSheet sheet;
    if (!sheet.ok) {
        state.SkipWithError("the reference printer's driver data file is not there");
        return;
    }
    GUISession& session = *sheet.session;
    GQuickSetWrapper wrapper(std::make_unique<GQuickSetFeature>(&session), kTable);
    wrapper.Attach(nullptr);
    GQuickSetFeature& feature = wrapper.Feature();
    GSettingsAccessor settings = session.MakeAccessor();
    for (int i = 0; i < kStoredSets; ++i) {
        settings.SetValue(kCopiesKey, SHORT(i + 2));
        feature.Save(KvCString(("Set " + std::to_string(i)).c_str()), nullptr);
    }
    settings.SetNarrowString(keys::kQuickSetName, KvCString("Set 9"));
    wrapper.EnterMode1();

    // The peer keeps the settings' values by key and each set as the values it captured.
    std::vector<uint32_t> listed;
    std::unique_ptr<MChildIterator> each(session.MakeCapabilityAccessor()
                                             .FindComposite(keys::kQuickSetDefaults)
                                             ->NewChildIterator());
    while (each->Advance())
        listed.push_back(each->Current()->Key());
    std::unordered_map<uint32_t, int> values;
    for (uint32_t key : listed) {
        SHORT value = 0;
        settings.GetValue(key, value);
        values[key] = value;
    }
    std::vector<std::unordered_map<uint32_t, int>> sets(kStoredSets, values);
    std::vector<std::string> names;

    SHORT copies = 11;
    if (feature.NoLongerMatches()) {
        state.SkipWithError("the selected set does not match the settings");
        return;
    }
    PeerTimer timer(state);
    for (auto _ : state) {
        copies = SHORT(copies == 11 ? 12 : 11);
        timer.ours([&] {
            session.BeginChange(nullptr);
            settings.SetValue(kChangedKey, copies);
            wrapper.UpdateControls(0);
            session.EndChange();
        });
        timer.peer("unordered_map", [&] {
            values[kChangedKey] = copies;
            names.clear();
            for (int i = 0; i < kStoredSets; ++i)
                names.push_back("Set " + std::to_string(i));
            std::unordered_map<uint32_t, int> capture;
            for (uint32_t key : listed)
                if (auto found = values.find(key); found != values.end())
                    capture.emplace(key, found->second);
            benchmark::DoNotOptimize(capture == sets.back());
            benchmark::DoNotOptimize(names.data());
        });
    }
    timer.report();
    state.counters["settings"] = double(listed.size());
}
BENCHMARK(BM_QuickSetUpdateAfterAChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
