// An output peripheral made of other pipeline elements: the printer, the job-control writer
// and the output drivers are such composites. It holds an ordered set of child elements and
// passes each command through them; its configuration is always its own part followed by the
// configuration of each child, rebuilt whenever a child or the own part changes; and at the
// edges of a document it brackets its children with the add-on proxies of its configuration.
//
// The children that take part in a document are fixed at its start: the enabled ones, kept
// as the active children until the document ends or is aborted. A child added, removed,
// enabled or disabled meanwhile changes the next document, not this one.
//
// Every child has the peripheral among its dependents, so that a change of the child's
// configuration reaches the peripheral's rebuild; the peripheral keeps that link through
// every way a child comes or goes, and drops it when it is destroyed. Children are shared by
// counted references: a copy of a peripheral holds the same child objects.
//
// Stored form after the element's part: version word 1; the children as one object graph (a
// persistent composite); the working copy, the initial state and the own configuration part,
// each as one object graph of a counted reference with the object it refers to. The active
// children are not stored.
#pragma once

#include "filters/GFilter.h"
#include "persist/MPersistentComposite.h"

#include <cstdint>
#include <vector>

class KvWString;

class GPeripheralComposite : public GFilter {
    M_CLASS(GPeripheralComposite, GFilter, 770, Trusted);
    M_STORED_FORM(GPeripheralComposite);

public:
    static constexpr uint32_t kVersion = 1;
    // The class of the add-on proxies that stand for the add-ons of a document.
    static constexpr KvClassId kAddOnProxyClassId = 779;

    // The working copy and the initial state are the element's working state and state (new
    // empty ones of key 243); the own part is a new empty configuration of key 198.
    GPeripheralComposite();
    explicit GPeripheralComposite(uint32_t key);
    // As the element's full constructor; a state given becomes the initial state and a
    // configuration given the own part, as SetState and SetConfiguration make them.
    GPeripheralComposite(const KvCString& name, GState* state, GConfiguration* configuration,
                         uint32_t key, const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The element's copy; the children, the working copy, the initial state and the own part
    // are shared. No active children.
    GPeripheralComposite(const GPeripheralComposite& other);
    // Nothing for itself or an equal peripheral; otherwise as the copy, onto this one.
    GPeripheralComposite& operator=(const GPeripheralComposite& other);
    // Unlinks every child from this peripheral first.
    ~GPeripheralComposite() override;

    // The same class, the element's equality, the very same working copy, initial state and
    // own part, and equal active children and children.
    bool IsSameContents(const MPersistentObject* other) const override;

    // --- Children ----------------------------------------------------------------------------
    // Null, and this peripheral itself, are ignored; anything but a pipeline element is
    // released (and so deleted unless others hold it). An element is appended, linked and the
    // configuration rebuilt.
    void AddChild(MPersistentObject* object) override;
    // Null for anything but a pipeline element. The child removed (found depth first, as the
    // composite finds it) is unlinked and the configuration rebuilt; it is handed back (a copy
    // while others still hold it).
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    // As RemoveChild; an object removed that is no pipeline element is handed back as it is.
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    // A clone of the replacement takes the place of the child found; only a pipeline element
    // replaces one. The old child is unlinked, the clone (without the replacement's
    // dependents) linked, and the configuration rebuilt.
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) override;
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) override;
    bool ReplaceChild(const MPersistentObject* object,
                      const MPersistentObject* replacement) override;
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) override;
    // Unlinks and releases every child; the configuration is not rebuilt.
    void RemoveAllChildren() override;
    MPersistentObject* FindByKey(uint32_t key) override;
    MPersistentObject* FindByClassId(KvClassId id) override;
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    MPersistentObject* FindKindOf(KvClassId id) override;
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into) override;
    MPersistentObject* SelectByKey(uint32_t key) override;
    MPersistentObject* SelectByClassId(KvClassId id) override;
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* SelectKindOf(KvClassId id) override;
    // The composite of the children.
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    MChildIterator* NewChildIterator() override;
    // The element's parts, then the working copy, the initial state and the own part of the
    // configuration.
    void ListHeldParts(std::vector<MPersistentObject*>& parts) const override;
    // A copy with clones of the working copy, the initial state and the own part, a settings
    // state and configuration of its own, and a clone of each child.
    MPersistentObject* CloneTree() const override;

    // --- The pipeline ------------------------------------------------------------------------
    // A command that is or holds a document start attaches the add-ons, goes through every
    // enabled child in order (an error on the way does not stop it) and makes the enabled
    // children the active ones. Any other command goes through the active children that are
    // enabled, and stops at the first that answers a GNoCommand or a GErrorCommand. After a
    // command that is or holds a document end or a job abort the add-ons are detached and
    // the document has no active children. A disabled peripheral passes everything untouched.
    GCountedPtr Process(GCommand* command) override;
    // The state (null: a new empty one) gets key 243 and becomes both the element's state and
    // the initial state.
    void SetState(GState* state) override;
    // The same for the working state and the working copy.
    void SetWorkingState(GState* state) override;
    // The configuration (null: none) becomes the own part; the configuration is rebuilt.
    void SetConfiguration(GConfiguration* configuration) override;
    // Hand the element's state or working state to the caller (a copy while others hold it)
    // and put a new empty one of key 243 in its place; the initial state and the working
    // copy stay.
    GState* TakeState() override;
    GState* TakeWorkingState() override;
    // Hands the own part to the caller (a copy while others hold it), puts a new empty
    // configuration of key 198 in its place and rebuilds the configuration.
    GConfiguration* TakeConfiguration() override;
    // Resets every child, makes the initial state the state again and the working copy a
    // clone of it, then resets the element (which rebuilds the configuration).
    void Reset() override;
    // Empties the configuration, puts the own part first and each child's configuration after
    // it, in child order, and tells the dependents.
    void OnConfigurationChanged(GFilter* source) override;
    // 1 when every child answers 1 (also with no children).
    BOOL QueryJobMode() override;
    // The product of the enabled children's scales, from (1, 1); the walk stops before a
    // child once both factors are exactly 0.
    GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) override;
    // The bitwise OR of the enabled children's weights.
    DWORD GetWeight() override;

    // --- Add-ons -----------------------------------------------------------------------------
    // Unless the add-on mode is kNoAddOns: for each library path under the add-on key of the
    // configuration, a proxy for the add-on (when one can be made), placed before the
    // children in the order of the paths.
    virtual void AttachAddOns();
    // Unless the add-on mode is kNoAddOns: removes every add-on proxy among the children.
    virtual void DetachAddOns();

    // --- Non-virtual -------------------------------------------------------------------------
    // The own part of the configuration, or null.
    GConfiguration* GetOwnConfiguration() const;
    GState* GetInitialState() const;
    GState* GetWorkingCopy() const;
    // The children and the active children, in order.
    std::vector<GFilter*> GetChildElements() const;
    std::vector<GFilter*> GetActiveChildren() const;

protected:
    // The proxy that stands for the add-on library at path, in this peripheral's language
    // kind and add-on mode, or null when it holds no add-on (GPeripheralProxy).
    virtual GFilter* MakeAddOnProxy(const KvWString& libraryPath);
    // A pipeline element about to become a direct child, and a direct child about to go (by
    // a removal or a replacement). Nothing here.
    virtual void ChildJoining(GFilter* child);
    virtual void ChildLeaving(GFilter* child);
    // Takes the element out of the dependents of every element it tells of changes: a copy
    // or a clone made to become a child here starts without the original's dependents.
    static void ForgetDependents(GFilter* element);
    // Passes the command through every enabled child in order and answers what comes out;
    // the pass stops at the first child that answers a GNoCommand or a GErrorCommand.
    GCountedPtr PassToChildren(GCommand* command);
    // Empties the configuration and fills it with the own part and the children's
    // configurations; the dependents are not told.
    void RebuildConfiguration();
    // Makes a new merged state and working state from the initial state and the working copy
    // and then each child's, makes them this element's, and gives both to every child.
    void ShareMergedStates();

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word. A member stored as
    // an object of another kind leaves the one held; a stored child that is no pipeline
    // element is dropped, and every child read is linked to this peripheral.
    void Restore(MFieldReader in);
    // Adds this peripheral to the child's dependents, once.
    void Link(GFilter* child);
    void Unlink(GFilter* child);
    // Unlinks the child that find gives (a direct child) before remove takes it out; rebuilds
    // when what comes out is a pipeline element.
    template <class Find, class Remove>
    MPersistentObject* RemoveKeeping(Find find, Remove remove);
    template <class Find, class Replace>
    bool ReplaceKeeping(Find find, Replace replace, const MPersistentObject* replacement);
    // Makes the members share the element's current state and working state.
    void ShareElementStates();
    // The index of the object among the direct children, or kNotAChild.
    static constexpr uint32_t kNotAChild = 0xFFFFFFFF;
    uint32_t IndexOfChild(const MPersistentObject* object) const;

    MPersistentComposite children_;
    MPersistentComposite activeChildren_;
    GCountedPtr workingCopy_;
    GCountedPtr initialState_;
    GCountedPtr ownConfiguration_;
};
