// Settings trees, a stand-in driver object and memory-stream helpers for the tests, the
// benchmark and the fuzz target of the tagged settings-tree stream.
#pragma once

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GRangeAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GSettingsTreeSource.h"
#include "persist/model/GStreamHolder.h"

#include <memory>
#include <string>
#include <utility>

// A settings-tree source standing for the driver object: its settings tree is a copy of the
// one given, its configuration the one given (or none).
class SampleDriver : public GSettingsTreeSource {
public:
    explicit SampleDriver(std::unique_ptr<MPersistentObject> settings,
                          std::unique_ptr<GConfiguration> configuration = nullptr)
        : settings_(std::move(settings)), configuration_(std::move(configuration)) {}

    MPersistentObject* GetSettingsTree() override {
        ++settingsTreeCalls;
        return settings_ ? settings_->CloneTree() : nullptr;
    }
    GConfiguration* GetConfiguration() override { return configuration_.get(); }

    int settingsTreeCalls = 0;

private:
    std::unique_ptr<MPersistentObject> settings_;
    std::unique_ptr<GConfiguration> configuration_;
};

struct WrittenTree {
    int32_t result = 0;
    std::string bytes;
};

// What the codec writes into a memory buffer of that capacity (plain binary stream kind).
inline WrittenTree WriteSettingsTree(GSettingsTreeCodec& codec, MPersistentObject* root, WORD mode,
                                     size_t capacity = 1 << 16) {
    std::string buffer(capacity, '\0');
    GOutputStreamHolder holder(buffer.data(), DWORD(capacity), 1);
    WrittenTree written;
    written.result = codec.WriteTree(root, *holder.Stream(), holder, mode);
    const int64_t end = holder.Position();
    buffer.resize(end > 0 ? size_t(end) : 0);
    written.bytes = std::move(buffer);
    return written;
}

inline std::unique_ptr<MPersistentObject> ReadSettingsTree(GSettingsTreeCodec& codec,
                                                           const std::string& bytes,
                                                           GSettingsTreeSource& driver, WORD mode,
                                                           std::string* damage = nullptr) {
    GInputStreamHolder holder(bytes.data(), DWORD(bytes.size()), 1);
    return std::unique_ptr<MPersistentObject>(
        codec.ReadTree(*holder.Stream(), holder, driver, mode, damage));
}

// A printer's settings in the shape the driver keeps them, with every class the stream
// carries and every key the reader treats in its own way; groups adds that many
// composites of ordinary settings, to make the tree as large as wanted.
inline std::unique_ptr<GState> SampleSettings(int groups) {
    auto settings = std::make_unique<GState>(keys::kElementState);
    for (int g = 0; g < groups; ++g) {
        const uint32_t base = 1000 + uint32_t(g) * 20;
        auto* group = new GAttributeComposite(base);
        for (uint32_t i = 1; i <= 8; ++i)
            group->AddChild(new GValueAttribute(SHORT((g * 7 + int(i)) % 40 - 5), base + i));
        group->AddChild(new GRangeAttribute(1, 999, 1, SHORT(100 + g), base + 9));
        group->AddChild(new GStringAttribute(("Setting " + std::to_string(g)).c_str(), base + 10));
        group->AddChild(new GDisplayStringAttribute(base + 11, WORD(5000 + g), "Choice", ""));
        settings->AddChild(group);
    }
    settings->AddChild(new GTintaraAttribute(keys::kTintaraTransparencyPreset));
    auto* trays = new GFormToTrayDatabase(510);
    trays->SetAssociation(1, 3, 11913);
    trays->SetAssociation(9, 4, 12000);
    settings->AddChild(trays);
    auto* resolutions = new GEnumAttribute(206);
    for (uint32_t i = 0; i < 3; ++i)
        resolutions->AddChild(new GValueAttribute(SHORT(300 << i), 207 + i));
    settings->AddChild(resolutions);
    auto* watermarks = new GAttributeComposite(378);
    auto* watermark = new GAttributeComposite(380);
    watermark->AddChild(new GStringAttribute("Confidential", 384));
    watermark->AddChild(new GValueAttribute(45, 387));
    watermarks->AddChild(watermark);
    settings->AddChild(watermarks);
    auto* customSizes = new GAttributeComposite(276);
    customSizes->AddChild(new GCustomMediaSize(
        256, "Mine", GCustomMediaSize::kThousandthsOfAMillimetre, 210000, 297000, 0x40000019));
    settings->AddChild(customSizes);
    auto* plugIns = new GAttributeComposite(63);
    plugIns->AddChild(new GStringAttribute("GExtensionUIManager", 64));
    settings->AddChild(plugIns);
    auto* options = new GAttributeComposite(701);
    options->AddChild(new GStringAttribute("Duplex unit", 702));
    settings->AddChild(options);
    // In mode 0 the stored states and the interlocks under 360 come from the template, after
    // the children the stream gives.
    auto* installed = new GAttributeComposite(360);
    installed->AddChild(new GValueAttribute(2, 361));
    auto* stored = new GState(365);
    stored->AddChild(new GValueAttribute(1, 253));
    installed->AddChild(stored);
    auto* interlocks = new GAttributeComposite(283);
    interlocks->AddChild(new GValueAttribute(0, 0x40000000));
    installed->AddChild(interlocks);
    settings->AddChild(installed);
    settings->AddChild(new GValueAttribute(1, 0x0A5B1718));
    return settings;
}

// A configuration with the quick-set template (attribute 375).
inline std::unique_ptr<GConfiguration> SampleConfiguration() {
    auto configuration = std::make_unique<GConfiguration>(keys::kConfiguration);
    auto* quickSet = new GState(375);
    quickSet->AddChild(new GValueAttribute(1, 253));
    quickSet->AddChild(new GValueAttribute(0, 254));
    configuration->AddChild(quickSet);
    return configuration;
}
