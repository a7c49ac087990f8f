/*
 * Writes and reads a whole settings tree in the tagged stream form by checking the mode and then
 * handing the stream to a GSettingsTreeWriter or a GSettingsTreeReader. SetMode stores the
 * header-word width in shortFields_ before each call, and that field is the only state the two
 * directions share. Reading is led by a template that the first ReadTree builds from the source
 * and keeps until Release. The template holds the source's settings tree, the quick-set pool, and
 * model nodes for the watermark and custom-size lists.
 */
#include "persist/model/GSettingsTreeCodec.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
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
    // Builds a composite with three texts first, the face defaulting to "Arial", and then thirteen
    // SHORT values in table order. Every value is 0 except the point size, which is 20.
    auto watermark = std::make_unique<GAttributeComposite>(keys::kWatermark);
    watermark->AddChild(std::make_unique<GStringAttribute>("", keys::kWatermarkEntryName));
    watermark->AddChild(std::make_unique<GStringAttribute>("", keys::kWatermarkText));
    watermark->AddChild(std::make_unique<GStringAttribute>("Arial", keys::kWatermarkFace));
    struct Default {
        uint32_t key;
        SHORT value;
    };
    static constexpr Default kValues[] = {
        {keys::kWatermarkCharSet, 0},    {keys::kWatermarkStyle, 0},
        {keys::kWatermarkStyleExtra, 0}, {keys::kWatermarkPointSize, 20},
        {keys::kWatermarkFontWidth, 0},  {keys::kWatermarkAngleMode, 0},
        {keys::kWatermarkAngle, 0},      {keys::kWatermarkReservedA, 0},
        {keys::kWatermarkReservedB, 0},  {keys::kWatermarkLevel, 0},
        {keys::kWatermarkRed, 0},        {keys::kWatermarkGreen, 0},
        {keys::kWatermarkBlue, 0}};
    for (const Default& entry : kValues)
        watermark->AddChild(std::make_unique<GValueAttribute>(entry.value, entry.key));
    return watermark;
}

} // namespace

GSettingsTreeCodec::GSettingsTreeCodec() = default;

// The destructor releases the template through Release, so the cached template ends with the
// codec.
GSettingsTreeCodec::~GSettingsTreeCodec() { Release(); }

void GSettingsTreeCodec::Release() { template_.reset(); }

bool GSettingsTreeCodec::SetMode(WORD mode) {
    if (mode > 1)
        return false;
    // For example, mode 0 gives 1 (16-bit words) and mode 1 gives 0; mode 2 returns false and
    // leaves the previous width unchanged.
    shortFields_ = mode == 0 ? 1 : 0;
    return true;
}

int32_t GSettingsTreeCodec::WriteTree(MPersistentObject* root, KvVirtualOutputStream& stream,
                                      GOutputStreamHolderBase& holder, WORD mode) {
    // A bad mode returns before the writer is constructed, so not even the lead-in reaches the
    // stream.
    if (!SetMode(mode))
        return 0;
    return GSettingsTreeWriter(stream, holder, shortFields_ != 0).WriteTree(root) ? 1 : 0;
}

MPersistentObject* GSettingsTreeCodec::ReadTree(KvVirtualInputStream& stream,
                                                GInputStreamHolderBase& holder,
                                                GSettingsTreeSource& source, WORD mode,
                                                std::string* damage) {
    if (!SetMode(mode))
        return nullptr;
    // The template comes from the source of the first read only, and later reads reuse it whatever
    // source they pass until Release clears it.
    if (!template_)
        template_ = BuildTemplate(source);
    GSettingsTreeReader reader(stream, holder, *template_, shortFields_ != 0);
    std::unique_ptr<MPersistentObject> tree = reader.ReadTree();
    // Damage is copied even when the read produced no tree.
    if (damage)
        *damage = reader.Damage();
    // Ownership passes to the caller, since the unique_ptr gives up the tree here.
    return tree.release();
}

std::unique_ptr<GSettingsTemplate> GSettingsTreeCodec::BuildTemplate(GSettingsTreeSource& source) {
    auto root = std::make_unique<GAttributeComposite>();
    // The root takes ownership of the tree that GetSettingsTree answers.
    root->AddChild(std::unique_ptr<MPersistentObject>(source.GetSettingsTree()));

    // Quick sets: each is a copy of the printer's quick-set template, under key 0, with a
    // name. A printer without that template has an empty pool.
    auto pool = std::make_unique<GAttributeComposite>(keys::kQuickSetPool);
    GConfiguration* configuration = source.GetConfiguration();
    if (MPersistentObject* quickSet =
            configuration ? configuration->FindByKey(keys::kQuickSetDefaults) : nullptr) {
        // Works on a deep copy, so changing its key and adding the name leaves the configuration's
        // own node untouched.
        std::unique_ptr<MPersistentObject> copy(quickSet->CloneTree());
        copy->SetKey(0);
        // A leaf would not take the name.
        if (copy->AsComposite())
            copy->AddChild(std::make_unique<GStringAttribute>("", keys::kQuickSetName));
        pool->AddChild(std::move(copy));
    }
    root->AddChild(std::move(pool));

    // What a watermark and a custom paper size may hold, for the lists that have them.
    auto customSize = std::make_unique<GCustomMediaSize>();
    // Gives the template node the key that the custom-size list's entries are matched against.
    customSize->SetKey(keys::kCustomSize);
    std::vector<GSettingsTemplate::Addition> additions;
    additions.push_back({keys::kWatermarks, NewWatermark()});
    additions.push_back({keys::kCustomSizes, std::move(customSize)});
    // The template takes ownership of both the root and the list additions.
    return std::make_unique<GSettingsTemplate>(std::move(root), std::move(additions));
}
