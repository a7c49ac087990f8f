// The settings record's tests and fuzz target: an owner that answers the record's questions
// from the parts of a printer model (its configuration, a paper-number map, a tray map and the
// spooler's forms as a list of names), a small model of a colour laser printer with every
// setting the record converts, and records made to order.
#pragma once

#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GLzwCodec.h"
#include "persist/GStreamCompressor.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GSettingsTreeSource.h"
#include "persist/model/GStreamHolder.h"
#include "winnt40/GDevModeBase.h"
#include "winnt40/GDevModeOwner.h"
#include "winnt40/SettingsLookup.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace recordtest {

using Owned = std::unique_ptr<MPersistentObject>;

// Keys of the small model.
namespace key {
inline constexpr uint32_t kPaperSizes = 189;
inline constexpr uint32_t kSourceNames = 193;
inline constexpr uint32_t kCopiesRange = 199;
inline constexpr uint32_t kDuplexRange = 203;
inline constexpr uint32_t kOrientations = 205;
inline constexpr uint32_t kResolutions = 206;
inline constexpr uint32_t kCollation = 231;
inline constexpr uint32_t kResolution = 249;
inline constexpr uint32_t kDuplex = 253;
inline constexpr uint32_t kPageTemplate = 256;
inline constexpr uint32_t kSource = 258;
inline constexpr uint32_t kDocumentTemplate = 259;
inline constexpr uint32_t kPaper = 260;
inline constexpr uint32_t kSourceName = 261;
inline constexpr uint32_t kAngle = 265;
inline constexpr uint32_t kBooklet = 279;
inline constexpr uint32_t kCopies = 291;
inline constexpr uint32_t kCollate = 292;
inline constexpr uint32_t kColourOn = 294;
inline constexpr uint32_t kColourMode = 296;
inline constexpr uint32_t kColourMatching = 298;
inline constexpr uint32_t kBackSide = 245;
inline constexpr uint32_t kDuplexUnit = 308;
inline constexpr uint32_t kPrinterCollates = 310;
inline constexpr uint32_t kResolutionX = 323;
inline constexpr uint32_t kResolutionY = 324;
inline constexpr uint32_t kBits = 325;
inline constexpr uint32_t kColourCapability = 339;
inline constexpr uint32_t kIcmMethod = 350;
inline constexpr uint32_t kIcmIntent = 351;
inline constexpr uint32_t kSettingsTemplate = 359;
inline constexpr uint32_t kSettingsRoot = 360;
inline constexpr uint32_t kDocumentSection = 362;
inline constexpr uint32_t kPageSection = 363;
inline constexpr uint32_t kJobSection = 364;
inline constexpr uint32_t kInstalledOptions = 365;
inline constexpr uint32_t kWatermarkSection = 366;
inline constexpr uint32_t kQualityPreset = 902;
inline constexpr uint32_t kQualityPresets = 903;
inline constexpr uint32_t kEnhancement = 911;
inline constexpr uint32_t kPaperOverride = 915;
inline constexpr uint32_t kKeepRotated = 929;
inline constexpr uint32_t kTaggedTree = 940;
inline constexpr uint32_t kCustomWidth = 1260;
inline constexpr uint32_t kCustomLength = 1261;
} // namespace key

// Paper numbers of the operating system and media ids of the model.
inline constexpr WORD kDmLetter = 1;
inline constexpr WORD kDmLegal = 5;
inline constexpr WORD kDmA4 = 9;
inline constexpr WORD kDmUser = 256;
inline constexpr WORD kLetter = 1;
inline constexpr WORD kLegal = 6;
inline constexpr WORD kA4 = 23;
inline constexpr WORD kCustom = 0x4000;
// Trays and the operating system's bin numbers.
inline constexpr SHORT kTray1 = 1;
inline constexpr SHORT kTray2 = 2;
inline constexpr SHORT kMultiPurposeTray = 6;
inline constexpr SHORT kTrayByType = 19;
inline constexpr SHORT kTrayByForm = 30;
inline constexpr WORD kBinUpper = 1;
inline constexpr WORD kBinLower = 2;
inline constexpr WORD kBinManual = 4;
inline constexpr WORD kBinAuto = 7;
inline constexpr WORD kBinFormSource = 15;

inline GValueAttribute* Value(uint32_t k, SHORT v) { return new GValueAttribute(v, k); }
inline GStringAttribute* Text(uint32_t k, const char* t) { return new GStringAttribute(t, k); }
template <class Composite>
Composite* Holding(Composite* composite, std::initializer_list<MPersistentObject*> children) {
    for (MPersistentObject* child : children)
        composite->AddChild(child);
    return composite;
}
inline GAttributeComposite* Group(uint32_t k, std::initializer_list<MPersistentObject*> children) {
    return Holding(new GAttributeComposite(k), children);
}

// The parts of a printer model that the record reads, held by whoever makes the owner.
struct ModelParts {
    GConfiguration* configuration = nullptr;
    // External ids: the operating system's paper numbers; internal ids: media ids.
    GResourceMappingList* paperIds = nullptr;
    // External ids: bin numbers; internal ids: tray ids.
    GResourceMappingList* trays = nullptr;
};

// The spooler's forms as the owner sees them: position, name and whether the printer prints
// the form (a built-in form's media id is the one its paper number maps to).
struct Form {
    const char16_t* name;
    bool printable;
};

// The default settings of a configuration as the driver object makes them: the settings
// template as the root 360, the document template with its paper placeholder replaced by the
// paper as section 362, the page template as section 363.
inline Owned DefaultSettingsOf(GConfiguration& configuration, SHORT paper) {
    Owned settings(configuration.FindByKey(key::kSettingsTemplate)->CloneTree());
    settings->SetKey(key::kSettingsRoot);
    Owned document(configuration.FindByKey(key::kDocumentTemplate)->CloneTree());
    GValueAttribute paperSize(paper, key::kPaper);
    document->ReplaceChildByKey(key::kDocumentTemplate, &paperSize);
    document->SetKey(key::kDocumentSection);
    settings->AddChild(document.release());
    Owned page(configuration.FindByKey(key::kPageTemplate)->CloneTree());
    page->SetKey(key::kPageSection);
    settings->AddChild(page.release());
    return settings;
}

// The per-printer driver object as the record asks it.
class TestOwner : public GDevModeOwner, public GSettingsTreeSource {
public:
    explicit TestOwner(ModelParts parts, std::vector<Form> forms = {})
        : parts_(parts), forms_(std::move(forms)) {}

    const KvWString& GetPrinterName() const override { return printerName; }
    const KvWString& GetDriverName() const override { return driverName; }
    GConfiguration* GetConfiguration() override { return parts_.configuration; }
    GSettingsTreeSource& GetTreeSource() override { return *this; }
    DWORD GetFlags() override { return flags; }
    SHORT GetColourCapability() override {
        return ValueOr(parts_.configuration, key::kColourCapability, 0);
    }
    bool ToInternalId(WORD& id) override {
        if (id == kDmUser) {
            id = kCustom;
            return true;
        }
        const GResourceMapping* m =
            parts_.paperIds ? parts_.paperIds->FindByExternalId(id) : nullptr;
        if (m)
            id = WORD(m->GetInternalId());
        return m != nullptr;
    }
    bool ToExternalId(WORD& id) override {
        if (id == kCustom) {
            id = kDmUser;
            return true;
        }
        const GResourceMapping* m =
            parts_.paperIds ? parts_.paperIds->FindByInternalId(SHORT(id)) : nullptr;
        if (m)
            id = m->GetExternalId();
        return m != nullptr;
    }
    WORD GetDefaultPaper() override { return defaultPaper; }
    bool HasResolution(SHORT x, SHORT y) override {
        for (MPersistentObject* entry : ChildrenOf(Find(key::kResolutions)))
            if (ValueOr(entry, key::kResolutionX, 0) == x &&
                ValueOr(entry, key::kResolutionY, 0) == y)
                return true;
        return false;
    }
    bool HasPaper(SHORT paper, LONG angle, bool wider) override {
        ++paperLookUps;
        if (wider && widerPapers == paper)
            return true;
        WORD id = WORD(paper);
        if (!ToInternalId(id))
            return false;
        auto* pool = MClassCast<GMediaPool>(Find(key::kPaperSizes));
        return id == kCustom || (pool && pool->FindMedia(id, angle, 600));
    }
    MPersistentObject* GetTrayMap() override { return parts_.trays; }
    MPersistentObject* GetPaperSizes() override { return Find(key::kPaperSizes); }
    MPersistentObject* GetDefaultSettings() override {
        return parts_.configuration
                   ? DefaultSettingsOf(*parts_.configuration, SHORT(defaultPaper)).release()
                   : nullptr;
    }
    MPersistentObject* FindInstalledOptions() override { return installedOptions.get(); }
    void CarryOverSettings(MPersistentObject& read, MPersistentObject& converted) override {
        ++carryOvers;
        // What a tree of the current model keeps of an older one: its copies.
        if (const GValueAttribute* copies = FindValue(&read, key::kCopies))
            SetValueOf(&converted, key::kCopies, copies->GetValue());
    }
    bool GetFormName(DWORD position, KvWString& name) override {
        if (position >= forms_.size())
            return false;
        name = KvWString(forms_[position].name);
        return true;
    }
    bool FindFormPaper(const KvWString& name, LONG angle, WORD& paper) override {
        for (size_t p = 0; p < forms_.size(); ++p) {
            if (KvWString(forms_[p].name) != name)
                continue;
            WORD id = WORD(p + 1);
            if (!forms_[p].printable || !ToInternalId(id) || !HasPaper(SHORT(p + 1), angle, false))
                return false;
            paper = id;
            return true;
        }
        return false;
    }

    // The settings-tree reader's template: the default settings.
    MPersistentObject* GetSettingsTree() override { return GetDefaultSettings(); }

    KvWString printerName{"Colour Laser"};
    KvWString driverName{"Tarn ColorLaser 5600 VQL"};
    DWORD flags = 0;
    WORD defaultPaper = kA4;
    SHORT widerPapers = -1; // a paper number only the wider look-up knows
    Owned installedOptions; // what the printer stores of its installable options, or none
    int paperLookUps = 0;
    int carryOvers = 0;

private:
    MPersistentObject* Find(uint32_t k) {
        return parts_.configuration ? parts_.configuration->FindByKey(k) : nullptr;
    }

    ModelParts parts_;
    std::vector<Form> forms_;
};

// The spooler's first nine built-in forms, by their positions (paper number - 1).
inline std::vector<Form> BuiltInForms() {
    return {{u"Letter", true},     {u"Letter Small", false}, {u"Tabloid", false},
            {u"Ledger", false},    {u"Legal", true},         {u"Statement", false},
            {u"Executive", false}, {u"A3", false},           {u"A4", true}};
}

// A small colour laser printer: Letter, Legal and A4 both ways up at 600 dpi, custom sizes from
// 3 x 5 to 8.5 x 14 inches at 600 and 300 dpi; 600, 1200 and 300 dpi; four quality presets;
// trays 1, 2, the multi-purpose tray and the choice by type; colour; duplex; collation.
class SmallPrinter {
public:
    explicit SmallPrinter(SHORT taggedTree = 1) {
        configuration_ = std::make_unique<GConfiguration>(198);
        Holding(configuration_.get(),
                {Value(key::kColourCapability, 1),
                 Holding(new GAttributeComposite(key::kOrientations),
                         {Value(0, 0), Value(0, 90), Value(0, 180), Value(0, 270)}),
                 Value(key::kKeepRotated, 0),
                 Holding(new GAttributeComposite(key::kResolutions),
                         {ResolutionEntry(600, 1, 0), ResolutionEntry(1200, 1, 0),
                          ResolutionEntry(600, 2, 180), ResolutionEntry(300, 1, 0)}),
                 Holding(new GAttributeComposite(key::kQualityPresets),
                         {Preset(-4, 1200, 4), Preset(-3, 600, 4), Preset(-2, 600, 0),
                          Preset(-1, 300, 0)}),
                 new GRangeAttribute(1, 999, 1, 999, key::kCopiesRange),
                 new GRangeAttribute(0, 2, 1, 0, key::kDuplexRange), Value(key::kCollation, 1),
                 Value(key::kPaperOverride, 0), MediaPool(), SettingsTemplate(taggedTree),
                 DocumentTemplate(), Holding(new GState(key::kPageTemplate), {Value(257, 1)})});

        paperIds_ = std::make_unique<GResourceMappingList>(191);
        paperIds_->AddMapping(std::make_unique<GResourceMapping>(10201, kDmLetter, kLetter));
        paperIds_->AddMapping(std::make_unique<GResourceMapping>(10206, kDmLegal, kLegal));
        paperIds_->AddMapping(std::make_unique<GResourceMapping>(10223, kDmA4, kA4));

        trays_ = std::make_unique<GResourceMappingList>(84);
        trays_->AddMapping(std::make_unique<GResourceMapping>(10501, kBinUpper, kTray1));
        trays_->AddMapping(std::make_unique<GResourceMapping>(10502, kBinLower, kTray2));
        trays_->AddMapping(
            std::make_unique<GResourceMapping>(10503, kBinManual, kMultiPurposeTray));
        trays_->AddMapping(std::make_unique<GResourceMapping>(10504, kBinAuto, kTrayByType));
    }

    ModelParts Parts() { return {configuration_.get(), paperIds_.get(), trays_.get()}; }
    GConfiguration& Configuration() { return *configuration_; }

    // A value of the configuration, changed (or made) for one test.
    void Set(uint32_t k, SHORT value) {
        if (!SetValueOf(configuration_.get(), k, value))
            configuration_->AddFirstChild(Value(k, value));
    }
    // A part of the configuration removed for one test.
    void Remove(uint32_t k) { delete configuration_->RemoveChildByKey(k); }

    static GAttributeComposite* ResolutionEntry(SHORT dpi, SHORT bits, SHORT enhancement) {
        return Group(0, {Value(key::kResolutionX, dpi), Value(key::kResolutionY, dpi),
                         Value(key::kBits, bits), Value(key::kEnhancement, enhancement)});
    }

private:
    // A quality preset: its id and resolution, and the resolution enhancement it selects.
    static GAttributeComposite* Preset(SHORT id, SHORT dpi, SHORT enhancementLevel) {
        return Group(0, {Value(key::kQualityPreset, id), Value(key::kResolutionX, dpi),
                         Value(key::kResolutionY, dpi), Value(key::kBits, 1),
                         Value(250, enhancementLevel)});
    }

    static GMediaPool* MediaPool() {
        auto* pool = new GMediaPool(key::kPaperSizes);
        struct Size {
            WORD id;
            SHORT width; // hundredths of an inch
            SHORT height;
        };
        const Size sizes[] = {{kLetter, 850, 1100}, {kLegal, 850, 1400}, {kA4, 827, 1169}};
        for (const Size& s : sizes)
            for (LONG rotation : {0, 90}) {
                GShortPair size{SHORT(s.width * 6), SHORT(s.height * 6)};
                if (rotation == 90)
                    size = {size.y, size.x};
                pool->AddChild(new GMedia(KvCString("paper"), size, size, {0, 0}, rotation, s.id,
                                          600, 600, keys::kMediaEntry, 0, KvCString(),
                                          KvCString()));
            }
        // Custom sizes: 8.5 x 14 inches largest, 3 x 5 inches smallest.
        for (WORD dpi : {WORD(600), WORD(300)}) {
            pool->AddChild(new GMedia(KvCString("largest"), {SHORT(dpi * 17 / 2), SHORT(dpi * 14)},
                                      {0, 0}, {0, 0}, 0, 17384, dpi, dpi, keys::kMediaEntry, 0,
                                      KvCString(), KvCString()));
            pool->AddChild(new GMedia(KvCString("smallest"), {SHORT(dpi * 3), SHORT(dpi * 5)},
                                      {0, 0}, {0, 0}, 0, 17385, dpi, dpi, keys::kMediaEntry, 0,
                                      KvCString(), KvCString()));
        }
        return pool;
    }

    static GState* SettingsTemplate(SHORT taggedTree) {
        return Holding(
            new GState(key::kSettingsTemplate),
            {Group(key::kJobSection, {Value(key::kSource, kTrayByType), Text(key::kSourceName, ""),
                                      Value(key::kCopies, 1), Value(key::kCollate, 0)}),
             Group(key::kWatermarkSection, {Value(key::kTaggedTree, taggedTree)}),
             Group(key::kSourceNames, {Text(kMultiPurposeTray, "Multi-purpose tray"),
                                       Text(kTray1, "Tray 1"), Text(kTray2, "Tray 2")}),
             Value(key::kColourOn, 1), Value(key::kColourMode, 0), Value(key::kColourMatching, 0),
             Value(key::kIcmMethod, 0), Value(key::kIcmIntent, 0), Value(key::kCustomWidth, 2159),
             Value(key::kCustomLength, 2794)});
    }

    static GState* DocumentTemplate() {
        return Holding(
            new GState(key::kDocumentTemplate),
            {Value(key::kDocumentTemplate, kLetter), Value(key::kAngle, 0),
             Group(key::kResolution, {Value(key::kResolutionX, 600), Value(key::kResolutionY, 600),
                                      Value(key::kBits, 1), Value(key::kQualityPreset, 1),
                                      Value(key::kEnhancement, 0)}),
             Value(key::kDuplex, 0), Value(250, 4)});
    }

    std::unique_ptr<GConfiguration> configuration_;
    std::unique_ptr<GResourceMappingList> paperIds_;
    std::unique_ptr<GResourceMappingList> trays_;
};

// --- Records made to order ----------------------------------------------------------------

// A record of this many bytes on the heap, so that the address sanitiser sees every read past
// its end.
struct HeapRecord {
    explicit HeapRecord(size_t length)
        : bytes(new BYTE[length < 72 ? 72 : length]()), size(length) {}
    DEVMODEW* get() { return reinterpret_cast<DEVMODEW*>(bytes.get()); }
    BYTE* data() { return bytes.get(); }
    std::unique_ptr<BYTE[]> bytes;
    size_t size;
};

inline WORD Word(const void* record, size_t offset) {
    const auto* b = static_cast<const BYTE*>(record);
    return WORD(b[offset] | (b[offset + 1] << 8));
}
inline void PutWord(void* record, size_t offset, WORD value) {
    auto* b = static_cast<BYTE*>(record);
    b[offset] = BYTE(value);
    b[offset + 1] = BYTE(value >> 8);
}

// A model in the class library's form, portable text, as records of older versions of the
// driver hold it.
inline std::string ClassLibraryForm(MPersistentObject& model) {
    std::string buffer(GDevModeBase::kModelBufferSize, '\0');
    GOutputStreamHolder holder(buffer.data(), DWORD(buffer.size()), 0);
    KvSaveObjectToStream(*holder.Stream(), &model);
    holder.Stream()->flush();
    buffer.resize(size_t(holder.Position()));
    return buffer;
}

inline std::string Zlib(const std::string& bytes) {
    std::istringstream input(bytes);
    std::stringstream output(std::string(bytes.size() + 64, '\0'));
    if (!GStreamCompressor::Compress(input, output))
        return {};
    return output.str().substr(0, size_t(output.tellp()));
}

inline std::string Inflated(const std::string& bytes) {
    std::istringstream input(bytes);
    std::ostringstream output;
    if (!GStreamCompressor::Uncompress(input, output))
        return {};
    return output.str();
}

inline std::string Lzw(const std::string& bytes) {
    std::istringstream input(bytes);
    std::ostringstream output;
    if (!GLzwCodec().Encode(input, output))
        return {};
    return output.str();
}

// Puts the data into the record's data area with its length.
inline void PutData(void* record, const std::string& data) {
    std::memset(static_cast<BYTE*>(record) + GDevModeBase::kDataOffset, 0,
                GDevModeBase::kDataCapacity);
    std::memcpy(static_cast<BYTE*>(record) + GDevModeBase::kDataOffset, data.data(), data.size());
    PutWord(record, GDevModeBase::kLengthOffset, WORD(data.size()));
}

} // namespace recordtest
