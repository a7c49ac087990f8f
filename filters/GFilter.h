// The pipeline element: what a command meets on its way down the page pipeline. Every page
// filter, the add-on proxy, the peripheral composite, the printer and the output drivers are
// elements.
//
// An element holds three settings objects: an initial state, a working state that starts as a
// copy of it and collects the attribute bodies of the commands that pass, and a
// configuration. It takes one command at a time (Process): merges the command's body into the
// section of the working state that the body's key names (244 graphic, 246 document, 256 page,
// any other key the working state itself), applies the attributes that changed to itself, and
// lets the command dispatch itself to the visitor operation of its class. It answers with the
// command that goes on: the same, a replacement, or a GErrorCommand. A composite is taken
// member by member; a GNoCommand or GErrorCommand passes untouched; a disabled element passes
// everything untouched.
//
// The elements told of a change of this element's configuration (its dependents) are pointed
// at, not owned. The job's output channel is pointed at too, and owned when this element
// opened it.
//
// Stored form after the flagged object's part: version word 1; the initial state, the working
// state and the configuration as object graphs; the dependents (the byte ':', the 32-bit count
// and each dependent as an object graph, or, for a list written before in the same save, the
// byte '@' and its 32-bit number; only the dependents the save has met already are written,
// as references); the name; the add-on key (32-bit unsigned), language kind
// and add-on mode (32-bit signed each). The position, the cached sections, the channel, the
// counter and the mark are not stored.
#pragma once

#include "graphics/GCommandVisitor.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvCString.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "persist/GCountedPtr.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class GCommand;
class GOutputChannel;

class GFilter : public MFlaggedObject, public GCommandVisitor {
    M_ABSTRACT_CLASS(MFlaggedObject, 760);
    M_STORED_FORM(GFilter);

public:
    static constexpr uint32_t kVersion = 1;
    // The add-on defaults: the key of the add-on entries, the language kind (none of the
    // add-on languages) and the add-on mode (no add-ons).
    static constexpr ULONG kDefaultAddOnKey = 64;
    static constexpr LONG kDefaultLanguageKind = 6;
    static constexpr LONG kNoAddOns = 2;

    enum Position : uint32_t { kOutsideDocument = 0, kBetweenPages = 1, kInsidePage = 2 };

    // The defaults: two new empty states of key 243, a new configuration of key 198.
    GFilter();
    explicit GFilter(uint32_t key);
    // state (null: a new empty one) becomes the initial state and configuration (null: a new
    // one) the configuration, a new empty state the working state; then Reset runs.
    GFilter(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
            const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The key, serial number and flag, the name, the add-on words and the enabled flag are
    // copied; the three settings objects are shared; the dependents are the same elements.
    // No channel, position 0, no cached sections.
    GFilter(const GFilter& other);
    // As the copy, onto this element, unless other is this element or does not differ from
    // it; this element's channel stays.
    GFilter& operator=(const GFilter& other);
    // Deletes an owned channel; the dependents are left alone.
    ~GFilter() override;

    // Another element with equal keys, names, positions, add-on words and enabled flags, the
    // same dependents in the same order, and settings objects that do not differ.
    bool IsSameContents(const MPersistentObject* other) const override;
    // A duplicate with clones of the three settings objects of its own.
    MPersistentObject* CloneTree() const override;
    // Applies every attribute of the working state, in order, to visitor; answers the last
    // non-zero answer, else 0, and clears this element's changed flag.
    WORD Apply(GAttributeVisitor* visitor) override;

    // --- The pipeline ------------------------------------------------------------------------
    // Passes one command through this element and answers the command that goes on (the
    // command itself when the element is disabled, and for null, a GNoCommand or a
    // GErrorCommand). The command's changed word is cleared on entry. A non-zero answer of
    // the body's attributes (an output driver's failed write) makes the command an error
    // command unless it is one already.
    virtual GCountedPtr Process(GCommand* command);
    // The command held in a new GErrorCommand with the answer, unless the answer is 0 or the
    // command already is an error command.
    static GCountedPtr WithAnswer(GCountedPtr command, WORD answer);
    virtual void SetState(GState* state);
    // Also clears the cached sections.
    virtual void SetWorkingState(GState* state);
    // Then tells the dependents (OnConfigurationChanged).
    virtual void SetConfiguration(GConfiguration* configuration);
    // Hand the object held to the caller, who owns it (a duplicate while others still share
    // it), and hold a new empty one instead.
    virtual GState* TakeState();
    virtual GState* TakeWorkingState();
    virtual GConfiguration* TakeConfiguration();
    // Enables the element, makes the working state a clone of the initial state, clears the
    // cached sections, tells the dependents and lets go of the channel (deleting an owned
    // one). The position stays.
    virtual void Reset();
    virtual void SetName(const KvCString& name);
    // Dispatches the command to this element; an answer 0 replaces it by a new GErrorCommand
    // with error id 0 whose detail is the command.
    virtual GCountedPtr ApplyCommand(GCommand* command);
    // Passes each member of a composite through Process, in order, while the element stays
    // enabled, and puts a result that is another command, or whose changed word is set, in
    // the member's place (the composite's changed word then set). A member that comes back
    // as a GErrorCommand stands in the composite as that error command, and the members after
    // it are left untouched. Answers the composite; anything else passes unchanged. A
    // composite kept on disk (a spooled page) keeps no error: the error is the answer.
    virtual GCountedPtr ProcessComposite(GCommand* command);
    // Merges an attribute (a command's body) into the section its key names.
    virtual void MergeAttribute(MPersistentObject* attribute);
    // Applies the changed attributes of the section of key to this element; in the graphic
    // section a changed transform is applied first and then every attribute after it.
    // Answers the last non-zero answer (the transform's included), else 0.
    virtual WORD ApplyChanged(uint32_t key);
    // Null and this element itself are ignored.
    virtual void AddDependent(GFilter* element);
    // Removes the first occurrence, if any.
    virtual void RemoveDependent(GFilter* element);
    // Tells every dependent, in order, that this element's configuration changed.
    virtual void OnConfigurationChanged(GFilter* source);
    // The section of the working state of key 244, 246 or 256 (made and added when missing,
    // then cached until the working state changes); for any other key the working state.
    virtual GState* GetStateSection(uint32_t key);
    virtual void EnterDocument();
    virtual void EnterPage();
    virtual void LeaveDocument();
    // The objects held, without a reference for the caller.
    virtual GState* GetWorkingState() const;
    virtual GState* GetState() const;
    GConfiguration* GetConfiguration() const override;
    // Its settings state, working state and configuration, which a check of a restored model
    // reaches through it.
    void ListHeldParts(std::vector<MPersistentObject*>& parts) const override;
    virtual KvCString GetName() const;
    virtual bool IsBetweenPages() const;
    virtual bool IsInPage() const;
    // Whether the element lets the job scale its pages: 1.
    virtual BOOL QueryJobMode();
    // The page scale this element applies: (1, 1) here. Scaling elements answer their own,
    // (0, 0) when mode is 3 on entry, and set mode to 3 once they asked an inner element.
    virtual GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode);
    // How the element changes the page stream, as a set of bits; 0 when it does not.
    virtual DWORD GetWeight() = 0;

    // --- The default visitor operations ------------------------------------------------------
    // Enters the document; 0.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    // Leaves the document; 0.
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    // Enters the page; 0.
    WORD VisitPageStart(GPageStart* command) override;
    // Back between pages; 0.
    WORD VisitPageEnd(GPageEnd* command) override;
    // Leaves the document and aborts an owned channel, answering what that answers; 0 when
    // the element owns no channel.
    WORD VisitJobAbort(GJobAbort* command) override;

    // --- Non-virtual -------------------------------------------------------------------------
    bool IsEnabled() const { return enabled_ != 0; }
    void Enable() { enabled_ = 1; }
    void Disable() { enabled_ = 0; }
    Position GetPosition() const { return position_; }
    ULONG GetAddOnKey() const { return addOnKey_; }
    LONG GetLanguageKind() const { return languageKind_; }
    LONG GetAddOnMode() const { return addOnMode_; }
    const std::vector<GFilter*>& GetDependents() const { return dependents_.elements; }

    // The job's output channel, or null.
    GOutputChannel* GetOutputChannel() const { return channel_.get(); }
    // The same, with the hold that keeps it alive: what a document start carries on.
    const std::shared_ptr<GOutputChannel>& GetSharedOutputChannel() const { return channel_; }
    bool OwnsOutputChannel() const { return ownsChannel_; }
    // Points at a channel someone else owns (null: none) and keeps it alive while pointing
    // at it. An owned channel is let go first (deleted unless others still point at it),
    // unless it is the one given, which stays owned.
    void SetOutputChannel(std::shared_ptr<GOutputChannel> channel);
    // The same for a channel whose owner keeps it alive.
    void SetOutputChannel(GOutputChannel* channel);
    // Takes a channel over as its owner (null: none); one owned before is let go first.
    void AdoptOutputChannel(std::unique_ptr<GOutputChannel> channel);
    // At a document start: points at the channel the command carries, or else makes one
    // through the device-query providers, owns it and has the command carry it to the
    // elements below; an owned channel is opened. 0, or the code to answer.
    WORD TakeDocumentChannel(GDocumentStart* command);

    void IncrementCounter() { ++counter_; }
    void ClearCounter() { counter_ = 0; }
    uint32_t GetCounter() const { return counter_; }
    void SetMark() { mark_ = 1; }
    void ClearMark() { mark_ = 0; }
    uint32_t GetMark() const { return mark_; }

protected:
    // Forgets the cached sections (they are found again in the working state on demand).
    void ClearSections();

private:
    // The dependents, as one part of the stored form that a save numbers.
    struct Dependents : KvCollectable {
        std::vector<GFilter*> elements;
    };

    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word. A settings object
    // that is missing or of another class leaves the one held. A damaged dependents marker or
    // a number that gives no dependents list fails the restore. The position and the cached
    // sections are cleared.
    void Restore(MFieldReader in);
    void SaveDependents(MFieldWriter& out) const;
    void RestoreDependents(MFieldReader& in);
    // Copies what a copy copies.
    void CopyFrom(const GFilter& other);

    KvCString name_;
    // Shared, because elements that point at a channel may still write to it (and find it
    // closed) after its owner left the document; the last of them deletes it.
    std::shared_ptr<GOutputChannel> channel_;
    bool ownsChannel_ = false;
    Dependents dependents_;
    // Children of the working state, found or made by GetStateSection.
    GState* graphicSection_ = nullptr;
    GState* pageSection_ = nullptr;
    GState* documentSection_ = nullptr;
    Position position_ = kOutsideDocument;
    ULONG addOnKey_ = kDefaultAddOnKey;
    LONG languageKind_ = kDefaultLanguageKind;
    LONG addOnMode_ = kNoAddOns;
    GCountedPtr workingState_;
    GCountedPtr state_;
    GCountedPtr configuration_;
    uint32_t enabled_ = 1;
    uint32_t counter_ = 0;
    uint32_t mark_ = 0;
    // Set while the dependents are told, so that a cycle among them ends.
    bool notifying_ = false;
};
