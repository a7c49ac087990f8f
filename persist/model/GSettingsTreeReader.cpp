#include "persist/model/GSettingsTreeReader.h"

#include "fonts/description/GDeviceFontDescription.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCString.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvInputStreamBuffer.h"
#include "kv/KvStreamFile.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GCustomMediaSize.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentAssociation.h"
#include "persist/model/GSettingsTreeFormat.h"
#include "persist/model/GStreamHolder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

using namespace settings_tree;

namespace {

// The children of the settings root that, in mode 0, only the template gives.
constexpr uint32_t kTemplateOnlyUnderSettingsRoot[] = {
    keys::kInstalledOptions, keys::kWatermarkSection, keys::kExtensionRegistry, keys::kInterlocks};

// A class as a person reads it: "a GFormToTrayDatabase".
std::string ClassName(KvClassId id) { return "a " + std::string(KvStringIDForClassId(id).data()); }

} // namespace

// --- The template ---------------------------------------------------------------------------

GSettingsTemplate::GSettingsTemplate(std::unique_ptr<MPersistentObject> root,
                                     std::vector<Addition> additions)
    : root_(std::move(root)), additions_(std::move(additions)) {
    for (const Addition& addition : additions_) {
        MPersistentObject* parent = root_ ? root_->FindByKey(addition.parentKey) : nullptr;
        parents_.push_back(parent && parent->AsComposite() ? parent : nullptr);
    }
    if (root_)
        Index(*root_);
    IndexKeys();
}

GSettingsTemplate::~GSettingsTemplate() = default;

void GSettingsTemplate::Index(MPersistentObject& object) {
    const size_t at = nodes_.size();
    nodes_.push_back({&object, object.Key(), object.ClassIdOf(), 0});
    std::unique_ptr<MChildIterator> children(object.NewChildIterator());
    while (children && children->Advance()) {
        if (MPersistentObject* child = children->Current())
            Index(*child);
    }
    for (size_t i = 0; i < additions_.size(); ++i) {
        if (parents_[i] == &object)
            Index(*additions_[i].node);
    }
    nodes_[at].end = uint32_t(nodes_.size());
}

uint32_t GSettingsTemplate::FirstChild(uint32_t node) const {
    return node + 1 < nodes_[node].end ? node + 1 : kNoNode;
}

uint32_t GSettingsTemplate::NextSibling(uint32_t parent, uint32_t child) const {
    const uint32_t next = nodes_[child].end;
    return next < nodes_[parent].end ? next : kNoNode;
}

void GSettingsTemplate::IndexKeys() {
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
        byKey_[nodes_[i].key].push_back(i);
        byShortKey_[uint16_t(nodes_[i].key)].push_back(i);
    }
}

uint32_t GSettingsTemplate::FindDescendant(uint32_t node, uint32_t key, bool shortKeys) const {
    const auto& index = shortKeys ? byShortKey_ : byKey_;
    const auto found = index.find(shortKeys ? uint16_t(key) : key);
    if (found == index.end())
        return kNoNode;
    // The first node of the key after node itself; within node's subtree when before its end.
    const std::vector<uint32_t>& nodes = found->second;
    const auto next = std::upper_bound(nodes.begin(), nodes.end(), node);
    return next != nodes.end() && *next < nodes_[node].end ? *next : kNoNode;
}

// --- The children a composite expects ------------------------------------------------------

// The children of a composite's template node, each to be matched by at most one child of
// the stream before any is matched twice.
class GSettingsTreeReader::ExpectedChildren {
public:
    struct Entry {
        uint32_t node;
        // False for a child that only the template may give.
        bool expected;
        bool matched;
    };

    ExpectedChildren(const GSettingsTemplate& templateTree, uint32_t node, uint32_t compositeKey,
                     bool shortKeys)
        : template_(templateTree), shortKeys_(shortKeys) {
        if (node == GSettingsTemplate::kNoNode)
            return;
        // In mode 0 the stored settings states and the interlock values under the settings
        // root are the printer's own: the stream's copies are dropped and the template's stand.
        const bool templateOnlyChildren = shortKeys && compositeKey == keys::kSettingsRoot;
        quickSets_ = compositeKey == keys::kQuickSetPool;
        // Counted first, so that the entries take their memory once.
        size_t count = 0;
        for (uint32_t child = templateTree.FirstChild(node); child != GSettingsTemplate::kNoNode;
             child = templateTree.NextSibling(node, child))
            ++count;
        entries_.reserve(count);
        for (uint32_t child = templateTree.FirstChild(node); child != GSettingsTemplate::kNoNode;
             child = templateTree.NextSibling(node, child)) {
            const bool expected =
                !templateOnlyChildren ||
                std::ranges::find(kTemplateOnlyUnderSettingsRoot, templateTree.Key(child)) ==
                    std::end(kTemplateOnlyUnderSettingsRoot);
            entries_.push_back({child, expected, false});
        }
    }

    // The entry for a stream child of that key and class: the first one not matched yet,
    // looking on from the last match (streams keep the template's order), else one matched
    // before (the quick sets of a pool all have key 0); null when there is none.
    Entry* Match(uint32_t key, KvClassId classId) {
        const auto fits = [&](const Entry& entry) {
            return entry.expected && ClassFits(template_.ClassIdOf(entry.node), classId) &&
                   GSettingsTemplate::KeysMatch(key, template_.Key(entry.node), shortKeys_);
        };
        const size_t count = entries_.size();
        for (size_t i = 0; i < count; ++i) {
            const size_t at = (cursor_ + i) % count;
            if (!entries_[at].matched && fits(entries_[at])) {
                cursor_ = (at + 1) % count;
                return &entries_[at];
            }
        }
        const auto again = std::ranges::find_if(entries_, fits);
        return again == entries_.end() ? nullptr : &*again;
    }

    // The class the template keeps under the key, where it keeps none of class classId there
    // (a record of another class under that key); 0 otherwise.
    KvClassId OtherClassUnder(uint32_t key, KvClassId classId) const {
        for (const Entry& entry : entries_)
            if (entry.expected &&
                GSettingsTemplate::KeysMatch(key, template_.Key(entry.node), shortKeys_)) {
                if (ClassFits(template_.ClassIdOf(entry.node), classId))
                    return 0;
                return template_.ClassIdOf(entry.node);
            }
        return 0;
    }

    const std::vector<Entry>& Entries() const { return entries_; }
    // Whether these are the entries of the quick-set pool, which are the user's own.
    bool QuickSets() const { return quickSets_; }
    // Whether these are the settings of one quick set.
    bool InQuickSet() const { return inQuickSet_; }
    void SetInQuickSet() { inQuickSet_ = true; }

private:
    // A quick set is a settings state when the user saved it and a plain composite when it
    // is a copy of the printer's default quick set: the pool takes either.
    bool ClassFits(KvClassId expected, KvClassId read) const {
        if (expected == read)
            return true;
        const auto quickSet = [](KvClassId id) {
            return id == GAttributeComposite::kClassId || id == GState::kClassId;
        };
        return quickSets_ && quickSet(expected) && quickSet(read);
    }

    const GSettingsTemplate& template_;
    const bool shortKeys_;
    bool quickSets_ = false;
    bool inQuickSet_ = false;
    std::vector<Entry> entries_;
    size_t cursor_ = 0;
};

// --- Reading --------------------------------------------------------------------------------

GSettingsTreeReader::GSettingsTreeReader(KvVirtualInputStream& stream,
                                         GInputStreamHolderBase& holder,
                                         const GSettingsTemplate& templateTree, bool shortFields)
    : in_(stream, holder), template_(templateTree), shortFields_(shortFields) {}

std::unique_ptr<MPersistentObject> GSettingsTreeReader::ReadTree() {
    uint8_t leadIn[kLeadInLength];
    if (!in_.Bytes(leadIn, kLeadInLength) ||
        std::ranges::any_of(leadIn, [](uint8_t b) { return b != kLeadInByte; }))
        return nullptr;
    const uint8_t tag = NextTag();
    Owned tree;
    switch (tag) {
    case kFontListCompositeTag:
        tree = FontListComposite();
        break;
    case kAssociationListTag:
        tree = AssociationList();
        break;
    case kResourceMappingListTag:
        tree = ResourceMappingList();
        break;
    case kAttributeCompositeTag:
    case kStateTag:
    case kEnumTag:
        tree = Composite(tag, GSettingsTemplate::kRoot);
        break;
    default:
        break;
    }
    // The stream stands where the tree ended, for whoever reads on.
    in_.Release();
    return tree;
}

namespace {

// A composite with room taken at once for the children its template node has, which a read
// mostly brings, instead of growing entry by entry.
template <class Kind>
std::unique_ptr<MPersistentObject> NewComposite(uint32_t key, uint32_t children) {
    auto composite = std::make_unique<Kind>(key);
    composite->ReserveChildren(children);
    return composite;
}

} // namespace

GSettingsTreeReader::Owned GSettingsTreeReader::Composite(uint8_t tag, uint32_t templateNode) {
    if (templateNode == GSettingsTemplate::kNoNode)
        return nullptr;
    uint32_t version = 0;
    uint32_t key = 0;
    uint16_t length = 0;
    if (!HeaderWord(version) || !HeaderWord(key))
        return nullptr;
    const int64_t lengthAt = in_.Position();
    if (!UShort(length))
        return nullptr;

    const uint32_t node = template_.FindDescendant(templateNode, key, shortFields_);
    // A 16-bit key is only the low half of the template's.
    if (node != GSettingsTemplate::kNoNode)
        key = template_.Key(node);
    const KvClassId kind = tag == kStateTag  ? GState::kClassId
                           : tag == kEnumTag ? GEnumAttribute::kClassId
                                             : GAttributeComposite::kClassId;
    // The root's class is the template's for its key, as a child's is (Keep).
    if (templateNode == GSettingsTemplate::kRoot && node != GSettingsTemplate::kNoNode &&
        template_.ClassIdOf(node) != kind)
        NoteDamage(ClassName(kind) + " under key " + std::to_string(key) +
                   ", where the model keeps " + ClassName(template_.ClassIdOf(node)));
    ExpectedChildren expected(template_, node, key, shortFields_);
    const auto children = uint32_t(expected.Entries().size());
    Owned composite;
    switch (tag) {
    case kStateTag:
        composite = NewComposite<GState>(key, children);
        break;
    case kEnumTag:
        composite = NewComposite<GEnumAttribute>(key, children);
        break;
    default:
        composite = NewComposite<GAttributeComposite>(key, children);
    }
    if (template_.Key(templateNode) == keys::kQuickSetPool)
        expected.SetInQuickSet();
    for (uint8_t childTag = NextTag(); childTag != kEnd; childTag = NextTag()) {
        Owned child = Child(childTag, node);
        if (!child) {
            NoteDamage("a record of tag " + std::to_string(childTag) +
                       " in the composite under key " + std::to_string(key) +
                       " cannot be read, nor the rest of that composite");
            // The rest of this record cannot be parsed: go on after its end byte. The
            // length counts from its own field to that byte.
            in_.SkipTo(lengthAt + length - 1);
            break;
        }
        Keep(*composite, std::move(child), expected);
    }
    FillIn(*composite, expected);
    return composite;
}

GSettingsTreeReader::Owned GSettingsTreeReader::Child(uint8_t tag, uint32_t templateNode) {
    if (tag >= kSmallValueTag && tag <= kLastSmallValueTag)
        return Value(tag);
    switch (tag) {
    case kAttributeCompositeTag:
    case kStateTag:
    case kEnumTag:
        return Composite(tag, templateNode);
    case kValueTag:
        return Value(tag);
    case kTintaraTag:
        return Tintara();
    case kRangeTag:
        return Range();
    case kDisplayStringTag:
        return DisplayString();
    case kStringTag:
        return String();
    case kFormToTrayDatabaseTag:
        return FormToTrayDatabase();
    case kCustomMediaSizeTag:
        return CustomMediaSize();
    default:
        // Lists are read as the root only; anything else has no reader.
        return nullptr;
    }
}

void GSettingsTreeReader::Keep(MPersistentObject& composite, Owned child,
                               ExpectedChildren& expected) {
    const uint32_t compositeKey = composite.Key();
    // The configuration plug-ins take none of their children from the stream: the template's
    // always stand.
    if (compositeKey == keys::kPlugIns)
        return;
    const KvClassId id = child->ClassIdOf();
    if (ExpectedChildren::Entry* entry = expected.Match(child->Key(), id)) {
        entry->matched = true;
        child->SetKey(template_.Key(entry->node));
    } else if (GSettingsTemplate::KeysMatch(child->Key(), keys::kKeptAnywhere, shortFields_)) {
        child->SetKey(keys::kKeptAnywhere);
    } else if (expected.InQuickSet() && id == GStringAttribute::kClassId &&
               GSettingsTemplate::KeysMatch(child->Key(), keys::kQuickSetFormName, shortFields_)) {
        // What a quick set may hold besides the settings the template lists is kept when the
        // stream has it, and never filled in.
        child->SetKey(keys::kQuickSetFormName);
    } else if (expected.InQuickSet() && id == GValueAttribute::kClassId &&
               GSettingsTemplate::KeysMatch(child->Key(), keys::kQuickSetStringId, shortFields_)) {
        child->SetKey(keys::kQuickSetStringId);
    } else if (compositeKey != keys::kUserMediaNames || id != GStringAttribute::kClassId) {
        // The device's media names keep every text the stream gives them. A key the template
        // knows under another class is no setting of an older or newer model: damage.
        if (const KvClassId kept = expected.OtherClassUnder(child->Key(), id))
            NoteDamage(ClassName(id) + " under key " + std::to_string(child->Key()) +
                       " in the composite under key " + std::to_string(compositeKey) +
                       ", where the model keeps " + ClassName(kept));
        return;
    }
    // A settings state merges the child by family and key.
    composite.AddChild(std::move(child));
}

void GSettingsTreeReader::FillIn(MPersistentObject& composite,
                                 const ExpectedChildren& expected) const {
    // The pool's template entry says what a quick set may hold; a pool the stream holds
    // without one has none, not the printer's default quick set under no name.
    if (expected.QuickSets())
        return;
    for (const ExpectedChildren::Entry& entry : expected.Entries()) {
        const uint32_t key = template_.Key(entry.node);
        // Watermarks and custom sizes are the user's own: what the stream does not hold is
        // gone, not to be brought back from the printer's defaults.
        if (!entry.matched && key != keys::kWatermark && key != keys::kCustomSize)
            composite.AddChild(template_.Object(entry.node).CloneTree());
    }
}

// --- Element readers ------------------------------------------------------------------------

GSettingsTreeReader::Owned GSettingsTreeReader::Value(uint8_t tag) {
    uint32_t key = 0;
    if (!HeaderWord(key))
        return nullptr;
    uint16_t value = uint16_t(tag - kSmallValueTag);
    if (tag == kValueTag && !UShort(value))
        return nullptr;
    return std::make_unique<GValueAttribute>(SHORT(value), key);
}

GSettingsTreeReader::Owned GSettingsTreeReader::Tintara() {
    uint32_t key = 0;
    uint8_t b[GTintaraAttribute::kKinds * GTintaraAttribute::kRows];
    if (!VersionedHeader(kRecordVersion, key))
        return nullptr;
    if (!in_.Bytes(b, sizeof b))
        return nullptr;
    return std::make_unique<GTintaraAttribute>(key, b[0], b[1], b[2], b[3], b[4], b[5]);
}

GSettingsTreeReader::Owned GSettingsTreeReader::Range() {
    uint32_t key = 0;
    uint16_t maximum = 0;
    uint16_t minimum = 0;
    uint16_t step = 0;
    uint16_t value = 0;
    if (!VersionedHeader(kRecordVersion, key) || !UShort(maximum) || !UShort(minimum) ||
        !UShort(step) || !UShort(value))
        return nullptr;
    return std::make_unique<GRangeAttribute>(SHORT(minimum), SHORT(maximum), step, SHORT(value),
                                             key);
}

GSettingsTreeReader::Owned GSettingsTreeReader::DisplayString() {
    uint32_t key = 0;
    KvCString defaultText;
    uint16_t stringId = 0;
    KvCString moduleName;
    if (!VersionedHeader(kRecordVersion, key) || !Text(defaultText) || !UShort(stringId) ||
        !Text(moduleName))
        return nullptr;
    // Through the setters: the texts may hold any bytes, zeros included.
    GDisplayString text(stringId, nullptr, nullptr);
    text.SetDefaultText(defaultText);
    text.SetModuleName(moduleName);
    auto attribute = std::make_unique<GDisplayStringAttribute>(key, stringId, nullptr, nullptr);
    attribute->SetDisplayString(text);
    return attribute;
}

GSettingsTreeReader::Owned GSettingsTreeReader::String() {
    uint32_t key = 0;
    uint16_t count = 0;
    if (!HeaderWord(key) || !UShort(count))
        return nullptr;
    // count covers the text and its terminator, which is dropped.
    std::string text(count > 1 ? count - 1 : 0, '\0');
    uint8_t terminator = 0;
    if (!in_.Bytes(text.data(), text.size()) || (count > 0 && !Byte(terminator)))
        return nullptr;
    return std::make_unique<GStringAttribute>(KvCString(text.data(), uint32_t(text.size())), key);
}

GSettingsTreeReader::Owned GSettingsTreeReader::FormToTrayDatabase() {
    uint32_t key = 0;
    uint16_t defaultTray = 0;
    uint16_t defaultSecondValue = 0;
    // The database keeps the default pair of its own.
    if (!VersionedHeader(kRecordVersion, key) || !UShort(defaultTray) ||
        !UShort(defaultSecondValue))
        return nullptr;
    auto database = std::make_unique<GFormToTrayDatabase>(key);
    // The associations follow until an end byte; their tag is not looked at.
    for (;;) {
        uint8_t tag = kEnd;
        // A database whose end byte the input lacks is cut short like any other element.
        if (!Byte(tag))
            return nullptr;
        if (tag == kEnd)
            break;
        uint32_t version = 0;
        uint32_t associationKey = 0;
        uint16_t formId = 0;
        uint16_t secondValue = 0;
        uint16_t tray = 0;
        if (!HeaderWord(version) || !HeaderWord(associationKey) || !UShort(formId) ||
            !UShort(secondValue) || !UShort(tray))
            return nullptr;
        // An association of another version has the same size: it is passed over.
        if (version == kRecordVersion)
            database->SetAssociation(formId, tray, secondValue);
    }
    return database;
}

GSettingsTreeReader::Owned GSettingsTreeReader::CustomMediaSize() {
    uint32_t key = 0;
    uint16_t id = 0;
    KvCString name;
    uint16_t unit = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!VersionedHeader(kRecordVersion, key) || !UShort(id) || !Text(name) || !UShort(unit) ||
        !ULong(width) || !ULong(height))
        return nullptr;
    auto size = std::make_unique<GCustomMediaSize>(id, name, LONG(unit), 0, 0, key);
    size->SetSize(width, height);
    return size;
}

// --- Lists, read as the root only ------------------------------------------------------------

// Each list reads its elements until an end byte (whose tag is not looked at) and stops at
// an element it cannot read whole, keeping what came before.

GSettingsTreeReader::Owned GSettingsTreeReader::FontListComposite() {
    uint32_t key = 0;
    uint16_t length = 0;
    // The list keeps its own key: the settings hold it under that one.
    if (!VersionedHeader(kRecordVersion, key))
        return nullptr;
    auto fonts = std::make_unique<GDeviceFontListComposite>();
    UShort(length);
    while (NextTag() != kEnd) {
        uint32_t version = 0;
        Owned object;
        if (!HeaderWord(version) || version != kFontListVersion || !FontListGraph(object))
            break;
        if (auto list = MClassCast<GDeviceFontList>(object))
            fonts->AddFontList(std::move(list));
    }
    return fonts;
}

GSettingsTreeReader::Owned GSettingsTreeReader::AssociationList() {
    uint32_t key = 0;
    uint16_t length = 0;
    if (!VersionedHeader(kRecordVersion, key))
        return nullptr;
    auto list = std::make_unique<MAssociationList>();
    list->SetKey(key);
    UShort(length);
    struct Pair {
        uint16_t keyValue;
        Owned value;
    };
    std::vector<Pair> pairs;
    while (NextTag() != kEnd) {
        uint32_t associationKey = 0;
        uint16_t keyValue = 0;
        uint16_t kind = 0;
        Owned value;
        if (!VersionedHeader(kRecordVersion, associationKey) || !UShort(keyValue) ||
            !UShort(kind) || !AssociationValue(kind, keyValue, value))
            break;
        pairs.push_back({keyValue, std::move(value)});
    }
    // Putting each pair in turn would replace a pair of the same key and move the new one to
    // the end: what stays is the last pair of each key, in the order of those last pairs.
    // The key objects are all value attributes of key 0, equal exactly when their values
    // are, so that order comes from the values alone, without putting pair by pair, which
    // compares each pair with every pair before it.
    std::unordered_map<uint16_t, size_t> last;
    for (size_t i = 0; i < pairs.size(); ++i)
        last[pairs[i].keyValue] = i;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (last[pairs[i].keyValue] != i)
            continue;
        // Key object, value object and association all take key 0. The keys are distinct,
        // so the pair goes to the end as PutAssociation would put it.
        list->MPersistentComposite::AddChild(
            std::make_unique<MPersistentAssociation>(
                std::make_unique<GValueAttribute>(SHORT(pairs[i].keyValue), 0),
                std::move(pairs[i].value), 0)
                .release());
    }
    return list;
}

bool GSettingsTreeReader::AssociationValue(uint16_t kind, uint16_t keyValue, Owned& value) {
    KvCString text;
    uint16_t number = 0;
    switch (kind) {
    case kStringValue:
        if (!Text(text))
            return false;
        value = std::make_unique<GStringAttribute>(text, 0);
        return true;
    case kNumberValue:
        if (!UShort(number))
            return false;
        value = std::make_unique<GValueAttribute>(SHORT(number), 0);
        return true;
    case kSelectionValue:
        if (!Text(text))
            return false;
        value = std::make_unique<GSelectionString>(text, keyValue, 0);
        return true;
    case kObjectValue:
        return Graph(in_.Stream(), value);
    default:
        return false;
    }
}

GSettingsTreeReader::Owned GSettingsTreeReader::ResourceMappingList() {
    uint32_t key = 0;
    uint16_t length = 0;
    if (!VersionedHeader(kRecordVersion, key))
        return nullptr;
    auto list = std::make_unique<GResourceMappingList>(key);
    UShort(length);
    std::vector<std::unique_ptr<GResourceMapping>> mappings;
    while (NextTag() != kEnd) {
        uint32_t version = 0;
        uint32_t mappingKey = 0;
        uint16_t externalId = 0;
        uint16_t internalId = 0;
        uint32_t stringId = 0;
        if (!HeaderWord(version) || !HeaderWord(mappingKey) || !UShort(externalId) ||
            !UShort(internalId) || !ULong(stringId))
            break;
        // A mapping of another version has the same size: it is passed over.
        if (version != kRecordVersion)
            continue;
        mappings.push_back(
            std::make_unique<GResourceMapping>(stringId, externalId, SHORT(internalId), 0));
    }
    // A duplicate is refused and deleted.
    list->AddMappings(std::move(mappings));
    return list;
}

namespace {

// Errors the class library raises while a graph of the record is read; each makes that
// graph a failing element instead of going to the process-wide handler, whose default
// ends the process.
thread_local uint32_t tGraphErrors = 0;
void NoteGraphError(const KvError&) { ++tGraphErrors; }

} // namespace

template <class Source>
bool GSettingsTreeReader::Graph(Source& source, Owned& object) {
    const uint32_t errorsBefore = tGraphErrors;
    KvThreadErrorScope errors(NoteGraphError);
    // The record comes from applications, so a graph makes data classes only: nothing that
    // acts on the machine (a store deleting its file, a library loading), whatever class
    // the bytes name.
    KvRestoreClassFilter classes(KvIsDataClass);
    MPersistentObject* restored = nullptr;
    const bool whole = MFieldReader(source).GetOwned(restored) && tGraphErrors == errorsBefore;
    object.reset(restored);
    // An object cut short, or read with errors, is not handed on.
    if (!whole)
        object.reset();
    return whole;
}

bool GSettingsTreeReader::FontListGraph(Owned& object) {
    KvVirtualInputStream& in = in_.Stream();
    char first = 0;
    in.readChars(&first, 1);
    if (!in.good())
        return false;
    if (first == kFileFormMagic[0]) {
        char rest[sizeof kFileFormMagic - 1] = {};
        in.readChars(rest, sizeof rest);
        if (!in.good() || std::memcmp(rest, kFileFormMagic + 1, sizeof rest) != 0)
            return false;
        // The file form's reader, in a restore of its own, starts after the magic.
        KvInputStreamBuffer bytes(in, {});
        KvStreamFile file(bytes, "rb");
        return Graph(file, object);
    }
    // The stream form, whose first marker was just read: the record's stream is of the
    // plain binary kind, so a plain binary stream over the same bytes reads it alike.
    KvInputStreamBuffer bytes(in, std::string_view(&first, 1));
    KvBinaryInputStream stream(&bytes);
    return Graph(stream, object);
}

// --- Fields ---------------------------------------------------------------------------------

void GSettingsTreeReader::NoteDamage(const std::string& damage) {
    if (damage_.empty())
        damage_ = damage;
}

bool GSettingsTreeReader::VersionedHeader(uint32_t version, uint32_t& key) {
    uint32_t stored = 0;
    return HeaderWord(stored) && stored == version && HeaderWord(key);
}

uint8_t GSettingsTreeReader::NextTag() {
    uint8_t tag = kEnd;
    return Byte(tag) ? tag : kEnd;
}

bool GSettingsTreeReader::HeaderWord(uint32_t& value) {
    uint16_t shortValue = 0;
    if (!shortFields_)
        return ULong(value);
    if (!UShort(shortValue))
        return false;
    value = shortValue;
    return true;
}
