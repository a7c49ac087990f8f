// Reads one settings tree from the tagged settings-tree stream
// (persist/model/GSettingsTreeFormat.h) for GSettingsTreeCodec::ReadTree, against a template of the
// printer's current model: a composite keeps only the children whose key and class its template
// node has, and takes the rest of the template node's children as copies.
#pragma once

#include "kv/KvCollectable.h"
#include "persist/model/GSettingsTreeInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GInputStreamHolderBase;
class KvCString;
class KvVirtualInputStream;
class MPersistentObject;

// A template tree, indexed in pre-order once so that every look-up of a read is a walk
// over a flat array. Additions are nodes that stand in the index as the last children of
// the first node of their parent key, to say what the reader accepts there, but not in the
// tree: copies of the tree's nodes never carry them. The tree must not change while the
// index stands.
class GSettingsTemplate {
public:
    static constexpr uint32_t kNoNode = 0xFFFFFFFF;
    // The root node's index.
    static constexpr uint32_t kRoot = 0;

    struct Addition {
        uint32_t parentKey;
        std::unique_ptr<MPersistentObject> node;
    };

    // Takes the tree and the additions. An addition whose parent key no composite of the
    // tree has is dropped.
    GSettingsTemplate(std::unique_ptr<MPersistentObject> root, std::vector<Addition> additions);
    GSettingsTemplate(const GSettingsTemplate&) = delete;
    GSettingsTemplate& operator=(const GSettingsTemplate&) = delete;
    ~GSettingsTemplate();

    MPersistentObject& Object(uint32_t node) const { return *nodes_[node].object; }
    uint32_t Key(uint32_t node) const { return nodes_[node].key; }
    KvClassId ClassIdOf(uint32_t node) const { return nodes_[node].classId; }
    // The first child of node, the child after child; kNoNode past the last.
    uint32_t FirstChild(uint32_t node) const;
    uint32_t NextSibling(uint32_t parent, uint32_t child) const;
    // The first descendant of node in pre-order (never node itself) whose key matches key:
    // exactly, or with shortKeys in its low 16 bits, which are all that a 16-bit key of
    // the stream keeps. kNoNode when there is none.
    uint32_t FindDescendant(uint32_t node, uint32_t key, bool shortKeys) const;

    // Whether a key read from the stream stands for templateKey.
    static bool KeysMatch(uint32_t streamKey, uint32_t templateKey, bool shortKeys) {
        return shortKeys ? uint16_t(streamKey) == uint16_t(templateKey) : streamKey == templateKey;
    }

private:
    struct Node {
        MPersistentObject* object;
        uint32_t key;
        KvClassId classId;
        // The index past the node's subtree.
        uint32_t end;
    };

    void Index(MPersistentObject& object);
    // Files every node under its key and under the low 16 bits of its key.
    void IndexKeys();

    std::unique_ptr<MPersistentObject> root_;
    std::vector<Addition> additions_;
    // The node each addition goes under, or null.
    std::vector<MPersistentObject*> parents_;
    std::vector<Node> nodes_;
    // The nodes of each key, and of each key's low 16 bits, in pre-order: a composite's
    // descendant of a key is found by a binary search of its list, not by a walk of the
    // composite's subtree (which made reading a tree quadratic in its size).
    std::unordered_map<uint32_t, std::vector<uint32_t>> byKey_;
    std::unordered_map<uint32_t, std::vector<uint32_t>> byShortKey_;
};

class GSettingsTreeReader {
public:
    // holder tells positions in the bytes that stream reads.
    GSettingsTreeReader(KvVirtualInputStream& stream, GInputStreamHolderBase& holder,
                        const GSettingsTemplate& templateTree, bool shortFields);
    GSettingsTreeReader(const GSettingsTreeReader&) = delete;
    GSettingsTreeReader& operator=(const GSettingsTreeReader&) = delete;

    // The tree, owned by the caller, or null for a bad lead-in or root tag or a root cut
    // short before its key.
    std::unique_ptr<MPersistentObject> ReadTree();
    // The first damage the read met and read past, said for a person; empty when none: a
    // record that could not be read (the rest of its composite went with it), or a record
    // of another class under a key whose class the template fixes, which was dropped. A
    // settings record copes with both as with a model of another version; what the driver
    // keeps in the printer's data for itself is damaged by them.
    const std::string& Damage() const { return damage_; }

private:
    using Owned = std::unique_ptr<MPersistentObject>;
    class ExpectedChildren;

    // Each element reader answers null, having read as far as it got, for input that ends
    // within it or carries a version it does not know.
    Owned Composite(uint8_t tag, uint32_t templateNode);
    Owned Child(uint8_t tag, uint32_t templateNode);
    // Adds child to the composite when the template expects it there; else deletes it.
    void Keep(MPersistentObject& composite, Owned child, ExpectedChildren& expected);
    void FillIn(MPersistentObject& composite, const ExpectedChildren& expected) const;

    Owned Value(uint8_t tag);
    Owned Tintara();
    Owned Range();
    Owned DisplayString();
    Owned String();
    Owned FormToTrayDatabase();
    Owned CustomMediaSize();

    Owned FontListComposite();
    Owned AssociationList();
    Owned ResourceMappingList();
    // The value object of an association record of that kind, or false at the end of the
    // input or for a kind the stream has no form for.
    bool AssociationValue(uint16_t kind, uint16_t keyValue, Owned& value);
    // One object graph from the source (the stream or a file over it), or false when it
    // could not be read whole.
    template <class Source>
    bool Graph(Source& source, Owned& object);
    // A font list's object graph, in either of its two forms.
    bool FontListGraph(Owned& object);

    // Reads a record's version and key: false when the input ends or the version is not
    // the one the record is written with.
    bool VersionedHeader(uint32_t version, uint32_t& key);
    // The next tag byte; the end of the input counts as an end byte.
    uint8_t NextTag();
    bool Byte(uint8_t& value) { return in_.Byte(value); }
    bool UShort(uint16_t& value) { return in_.UShort(value); }
    bool ULong(uint32_t& value) { return in_.ULong(value); }
    bool HeaderWord(uint32_t& value);
    bool Text(KvCString& text) { return in_.Text(text); }

    // Keeps the first damage.
    void NoteDamage(const std::string& damage);

    GSettingsTreeInput in_;
    const GSettingsTemplate& template_;
    const bool shortFields_;
    std::string damage_;
};
