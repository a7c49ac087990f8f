// The settings model's hot roads: a setting found by key in a settings-sized tree of
// attribute composites (every read of a setting), a state applied to a pipeline element
// with some of its attributes changed (every command body that passes an element), and a
// halftone translated into its device code.
#include "bench/BenchSettingsTree.h"
#include "filters/GFilter.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/MAssociationList.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

class BenchElement : public GFilter {
public:
    BenchElement* createSameKind() const override { return new BenchElement; }
    BenchElement* duplicate() const override { return new BenchElement(*this); }
    KvClassId classId() const override { return 0x7F20; }
    WORD Apply(GAttributeVisitor*) override { return 0; }
    DWORD GetWeight() override { return 0; }
    WORD VisitValueAttribute(GValueAttribute* attribute) override {
        return WORD(attribute->GetValue());
    }
};

void BM_AttributeFindByKey(benchmark::State& state) {
    static const BenchSettingsTree<GAttributeComposite> tree(
        [](uint32_t key) -> MPersistentObject* { return new GValueAttribute(SHORT(key), key); });
    FindByKeyIn(state, tree);
}
BENCHMARK(BM_AttributeFindByKey)->DenseRange(0, 3);

// A state of 200 value attributes of which every n-th is changed (n = 1, 10, 200).
void BM_AttributeApplyChanged(benchmark::State& state) {
    GAttributeComposite composite(243);
    const int64_t every = state.range(0);
    for (uint32_t key = 0; key < 200; ++key) {
        auto* attribute = new GValueAttribute(SHORT(key), key);
        attribute->MFlaggedObject::SetFlag(key % every == 0 ? 1 : 0);
        composite.AddChild(attribute);
    }
    BenchElement element;
    for (auto _ : state)
        benchmark::DoNotOptimize(composite.Apply(&element));
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_AttributeApplyChanged)->Arg(1)->Arg(10)->Arg(200);

// A halftone choice looked up in a configuration list of 16 choices.
void BM_HalftoneTranslate(benchmark::State& state) {
    BenchElement element;
    auto* configuration = new GConfiguration(keys::kConfiguration);
    auto* halftones = new MAssociationList;
    halftones->SetKey(533);
    for (SHORT choice = 30; choice < 46; ++choice)
        halftones->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(choice, 0), new GValueAttribute(SHORT(choice + 100), 0), 0));
    configuration->AddChild(halftones);
    element.SetConfiguration(configuration);
    const GHalftone halftone(45, 790);
    for (auto _ : state)
        benchmark::DoNotOptimize(halftone.Translate(&element));
}
BENCHMARK(BM_HalftoneTranslate);

} // namespace
