#include "persist/model/GSettingsTreeCodec.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/model/GSettingsTreeFormat.h"
#include "persist/model/GSettingsTreeReader.h"
#include "persist/model/GSettingsTreeSource.h"
#include "persist/model/GSettingsTreeWriter.h"

#include <utility>
#include <vector>

using namespace settings_tree;

namespace {

// What a watermark holds, with its defaults.
std::unique_ptr<MPersistentObject> NewWatermark() {
    auto watermark = std::make_unique<GAttributeComposite>(kWatermarkKey);
    watermark->AddChild(std::make_unique<GStringAttribute>("", 384));
    watermark->AddChild(std::make_unique<GStringAttribute>("", 385));
    watermark->AddChild(std::make_unique<GStringAttribute>("Arial", 386));
    struct Default {
        uint32_t key;
        SHORT value;
    };
    static constexpr Default kValues[] = {{387, 0}, {388, 0}, {389, 0}, {390, 20}, {392, 0},
                                          {393, 0}, {394, 0}, {396, 0}, {397, 0},  {403, 0},
                                          {398, 0}, {399, 0}, {400, 0}};
    for (const Default& entry : kValues)
        watermark->AddChild(std::make_unique<GValueAttribute>(entry.value, entry.key));
    return watermark;
}

} // namespace

GSettingsTreeCodec::GSettingsTreeCodec() = default;

GSettingsTreeCodec::~GSettingsTreeCodec() { Release(); }

void GSettingsTreeCodec::Release() { template_.reset(); }

bool GSettingsTreeCodec::SetMode(WORD mode) {
    if (mode > 1)
        return false;
    shortFields_ = mode == 0 ? 1 : 0;
    return true;
}

int32_t GSettingsTreeCodec::WriteTree(MPersistentObject* root, KvVirtualOutputStream& stream,
                                      GOutputStreamHolderBase& holder, WORD mode) {
    if (!SetMode(mode))
        return 0;
    return GSettingsTreeWriter(stream, holder, shortFields_ != 0).WriteTree(root) ? 1 : 0;
}

MPersistentObject* GSettingsTreeCodec::ReadTree(KvVirtualInputStream& stream,
                                                GInputStreamHolderBase& holder,
                                                GSettingsTreeSource& source, WORD mode) {
    if (!SetMode(mode))
        return nullptr;
    if (!template_)
        template_ = BuildTemplate(source);
    return GSettingsTreeReader(stream, holder, *template_, shortFields_ != 0).ReadTree().release();
}

std::unique_ptr<GSettingsTemplate> GSettingsTreeCodec::BuildTemplate(GSettingsTreeSource& source) {
    auto root = std::make_unique<GAttributeComposite>();
    root->AddChild(std::unique_ptr<MPersistentObject>(source.GetSettingsTree()));

    // Quick sets: each is a copy of the printer's quick-set template, under key 0, with a
    // name. A printer without that template has an empty pool.
    auto pool = std::make_unique<GAttributeComposite>(kQuickSetPoolKey);
    GConfiguration* configuration = source.GetConfiguration();
    if (MPersistentObject* quickSet =
            configuration ? configuration->FindByKey(kQuickSetTemplateKey) : nullptr) {
        std::unique_ptr<MPersistentObject> copy(quickSet->CloneTree());
        copy->SetKey(0);
        // A leaf would not take the name.
        if (copy->AsComposite())
            copy->AddChild(std::make_unique<GStringAttribute>("", kQuickSetNameKey));
        pool->AddChild(std::move(copy));
    }
    root->AddChild(std::move(pool));

    // What a watermark and a custom paper size may hold, for the lists that have them.
    auto customSize = std::make_unique<GCustomMediaSize>();
    customSize->SetKey(kCustomSizeKey);
    std::vector<GSettingsTemplate::Addition> additions;
    additions.push_back({kWatermarkListKey, NewWatermark()});
    additions.push_back({kCustomSizeListKey, std::move(customSize)});
    return std::make_unique<GSettingsTemplate>(std::move(root), std::move(additions));
}
