/*
 * Base of the pipeline's filters. It holds a stored state, a working state cloned from it, and a
 * configuration, all as counted pointers, and a list of dependents that are told of configuration
 * changes. Process handles each command: composites are walked member by member, and no-op and
 * error commands pass untouched. For any other command, its body is merged into a working-state
 * section and applied, then ApplyCommand visits the command, and a non-zero answer wraps the
 * result in an error command. The three section pointers cache children of the working state, so
 * they are cleared whenever that state is replaced or may have lost a section. The document
 * position and output channel are kept here for subclasses.
 */
#include "filters/GFilter.h"

#include "fonts/GCommandCompositeOnDisk.h"
#include "graphics/GCommand.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GOutputChannel.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <utility>

namespace {

// The markers in front of the stored dependents: a list written in full, and a reference to
// a list written before.
constexpr char kNewList = ':';
constexpr char kListWrittenBefore = '@';

GState* NewState(uint32_t key) { return new GState(key); }

} // namespace

GFilter::GFilter() : GFilter(0) {}

// Each default-made filter starts with fresh state, working state and configuration objects of its
// own.
GFilter::GFilter(uint32_t key)
    : MFlaggedObject(key), workingState_(NewState(keys::kElementState)),
      state_(NewState(keys::kElementState)),
      configuration_(new GConfiguration(keys::kConfiguration)) {}

GFilter::GFilter(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
                 const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : MFlaggedObject(key), name_(name), addOnKey_(addOnKey), languageKind_(languageKind),
      addOnMode_(addOnMode) {
    // The stored state must be set before Reset, because Reset clones it into the working state.
    // The empty working state set just before is replaced there.
    GFilter::SetConfiguration(configuration);
    GFilter::SetState(state);
    GFilter::SetWorkingState(nullptr);
    GFilter::Reset();
}

// A copy shares the same three settings objects and dependent list rather than cloning them;
// CloneTree makes the deep copy.
GFilter::GFilter(const GFilter& other)
    : MFlaggedObject(other), GCommandVisitor(other), name_(other.name_), addOnKey_(other.addOnKey_),
      languageKind_(other.languageKind_), addOnMode_(other.addOnMode_),
      workingState_(other.workingState_), state_(other.state_),
      configuration_(other.configuration_), enabled_(other.enabled_) {
    dependents_.elements = other.dependents_.elements;
}

GFilter& GFilter::operator=(const GFilter& other) {
    // Assignment does nothing when the contents already match. When it runs, the position, counter
    // and mark restart, and the cached sections are dropped because they point into the old
    // working state.
    if (&other == this || !Differs(&other))
        return *this;
    MFlaggedObject::operator=(other);
    name_ = other.name_;
    addOnKey_ = other.addOnKey_;
    languageKind_ = other.languageKind_;
    addOnMode_ = other.addOnMode_;
    enabled_ = other.enabled_;
    workingState_ = other.workingState_;
    state_ = other.state_;
    configuration_ = other.configuration_;
    dependents_.elements = other.dependents_.elements;
    position_ = kOutsideDocument;
    counter_ = 0;
    mark_ = 0;
    ClearSections();
    return *this;
}

GFilter::~GFilter() = default;

// --- Stored form ----------------------------------------------------------------------------

void GFilter::Save(MFieldWriter out) const {
    // Restore reads the fields in this same order: the base, the version, three objects, the
    // dependents, then the name and the three numbers.
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
    out.PutObject(state_.Get()).PutObject(workingState_.Get()).PutObject(configuration_.Get());
    SaveDependents(out);
    out.PutString(name_).PutULong(addOnKey_).PutLong(languageKind_).PutLong(addOnMode_);
}

void GFilter::SaveDependents(MFieldWriter& out) const {
    uint32_t number = 0;
    // Number answers false when this list was already written in the same save and hands back its
    // number, so only a reference goes out.
    if (!out.Number(dependents_, number)) {
        out.PutChar(kListWrittenBefore).PutULong(number);
        return;
    }
    // A dependent is only pointed at, so a restore makes nothing of a dependent that stands
    // here for the first time: it would have no holder, and a later holder's reference to it
    // would find it gone. Only the dependents this save has met already (before, or around
    // this element) are written; an element that holds this one as a child links it again
    // when it is read.
    std::vector<const GFilter*> written;
    for (const GFilter* dependent : dependents_.elements)
        if (out.IsWritten(*dependent))
            written.push_back(dependent);
    // The count written is that of the dependents kept, not of the whole list.
    out.PutChar(kNewList).PutULong(static_cast<ULONG>(written.size()));
    for (const GFilter* dependent : written)
        out.PutObject(dependent);
}

void GFilter::Restore(MFieldReader in) {
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    GCountedPtr state;
    GCountedPtr workingState;
    GCountedPtr configuration;
    in.GetSharedAs<GState>(state);
    in.GetSharedAs<GState>(workingState);
    in.GetSharedAs<GConfiguration>(configuration);
    // A null read keeps the current object, so the filter is not left without a state or
    // configuration.
    if (state)
        state_ = std::move(state);
    if (workingState)
        workingState_ = std::move(workingState);
    if (configuration)
        configuration_ = std::move(configuration);
    RestoreDependents(in);
    in.GetString(name_);
    in.GetULong(addOnKey_);
    in.GetLong(languageKind_);
    in.GetLong(addOnMode_);
    // The working state may have been replaced, so the cached sections are dropped.
    ClearSections();
    position_ = kOutsideDocument;
}

void GFilter::RestoreDependents(MFieldReader& in) {
    // The list is emptied first, so failed input leaves it empty or partly read.
    dependents_.elements.clear();
    char marker = 0;
    if (!in.GetChar(marker))
        return;
    if (marker == kListWrittenBefore) {
        ULONG number = 0;
        if (!in.GetULong(number))
            return;
        // A reference must name a Dependents list read earlier, and never this filter's own list.
        const auto* list = dynamic_cast<const Dependents*>(in.Numbered(number));
        if (!list || list == &dependents_) {
            in.Fail();
            return;
        }
        dependents_.elements = list->elements;
        return;
    }
    // A new list is numbered before it is read, so later references to it can find it.
    if (marker != kNewList || !in.Number(dependents_)) {
        in.Fail();
        return;
    }
    // The stored count reserves nothing: the loop ends with the input.
    ULONG count = 0;
    in.GetULong(count);
    for (ULONG i = 0; i < count && in.Good(); ++i) {
        MPersistentObject* object = nullptr;
        in.GetReference(object);
        auto* dependent = dynamic_cast<GFilter*>(object);
        // References that are not filters, and references to this filter itself, are dropped, as
        // AddDependent also does.
        if (dependent && dependent != this)
            dependents_.elements.push_back(dependent);
    }
}

// --- Comparison -----------------------------------------------------------------------------

namespace {

// Both missing, or neither missing and not different.
bool SameSettings(const GCountedPtr& a, const GCountedPtr& b) {
    if (!a || !b)
        return !a && !b;
    return !a->Differs(b.Get());
}

} // namespace

bool GFilter::IsSameContents(const MPersistentObject* other) const {
    const auto* element = dynamic_cast<const GFilter*>(other);
    // Settings objects are compared by content, but dependents are compared by pointer.
    return element && MFlaggedObject::IsSameContents(other) && name_ == element->name_ &&
           position_ == element->position_ && addOnKey_ == element->addOnKey_ &&
           languageKind_ == element->languageKind_ && addOnMode_ == element->addOnMode_ &&
           enabled_ == element->enabled_ && dependents_.elements == element->dependents_.elements &&
           SameSettings(state_, element->state_) &&
           SameSettings(workingState_, element->workingState_) &&
           SameSettings(configuration_, element->configuration_);
}

MPersistentObject* GFilter::CloneTree() const {
    // duplicate shares the settings, so they are replaced by deep clones and the copy's changes
    // stay its own. The copy's section caches would point into this filter's working state, so
    // they are dropped.
    MPersistentObject* copy = duplicate();
    auto* element = dynamic_cast<GFilter*>(copy);
    if (!element)
        return copy;
    element->state_.Assign(state_ ? state_->CloneTree() : nullptr);
    element->workingState_.Assign(workingState_ ? workingState_->CloneTree() : nullptr);
    element->configuration_.Assign(configuration_ ? configuration_->CloneTree() : nullptr);
    element->ClearSections();
    return element;
}

WORD GFilter::Apply(GAttributeVisitor* visitor) {
    WORD result = 0;
    // Each flagged attribute of the working state is visited. The last non-zero answer is kept,
    // and the held pointers keep an attribute alive if its visit removes it.
    if (GState* working = GetWorkingState()) {
        const GCountedPtr held(working);
        for (uint32_t i = 0; i < working->ChildCount(); ++i) {
            auto* attribute = dynamic_cast<MFlaggedObject*>(working->ChildAt(i));
            if (!attribute)
                continue;
            const GCountedPtr heldAttribute(attribute);
            if (const WORD answer = attribute->Apply(visitor))
                result = answer;
        }
    }
    SetFlag(0);
    return result;
}

// --- The pipeline ---------------------------------------------------------------------------

namespace {

bool IsPassedUntouched(const GCommand& command) {
    const KvClassId id = command.classId();
    return id == GNoCommand::kClassId || id == GErrorCommand::kClassId;
}

} // namespace

GCountedPtr GFilter::Process(GCommand* command) {
    GCountedPtr held(command);
    if (!command || !IsEnabled())
        return held;
    // The changed mark is cleared first, so ProcessComposite can tell whether this pass changed
    // the command.
    command->SetChanged(0);
    if (command->AsComposite())
        return ProcessComposite(command);
    if (IsPassedUntouched(*command))
        return held;
    WORD applied = 0;
    // The body is merged and applied before ApplyCommand, so the command's own visit sees the
    // updated settings.
    if (MPersistentObject* body = command->GetBody()) {
        const GCountedPtr heldBody(body);
        MergeAttribute(body);
        applied = ApplyChanged(body->Key());
    }
    return WithAnswer(ApplyCommand(command), applied);
}

GCountedPtr GFilter::WithAnswer(GCountedPtr command, WORD answer) {
    // Example: an answer of 5 on a page start returns a new error command that holds 5 and the
    // page start. A zero answer, a null command, or an existing error passes unchanged.
    if (answer == 0 || !command || command->classId() == GErrorCommand::kClassId)
        return command;
    return GCountedPtr(new GErrorCommand(answer, AsCommand(command.Get()), 0));
}

GCountedPtr GFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    // A zero from the command's Apply becomes a kRefused error; any other answer passes the
    // command on.
    if (command && command->Apply(this) == 0)
        return GCountedPtr(new GErrorCommand(GErrorCommand::kRefused, command, 0));
    return held;
}

GCountedPtr GFilter::ProcessComposite(GCommand* command) {
    GCountedPtr held(command);
    if (!command || !command->AsComposite())
        return held;
    const std::unique_ptr<MChildIterator> members(command->NewChildIterator());
    // The walk ends as soon as the filter becomes disabled, even partway through the members.
    while (members && IsEnabled() && members->Advance()) {
        const GCountedPtr member(members->Current());
        GCommand* memberCommand = AsCommand(member.Get());
        if (!memberCommand)
            continue;
        const GCountedPtr result = Process(memberCommand);
        GCommand* resultCommand = AsCommand(result.Get());
        if (!resultCommand)
            continue;
        // A composite kept on disk holds no error for the caller to find (a walk of the
        // caller's does not read stored members back): the error answers in its place.
        if (resultCommand->classId() == GErrorCommand::kClassId &&
            command->classId() == GCommandCompositeOnDisk::kClassId)
            return result;
        // A replaced or changed member is written back into the composite, and the composite is
        // marked changed for the caller.
        if (resultCommand != memberCommand || resultCommand->Changed()) {
            resultCommand->SetChanged(0);
            members->ReplaceCurrent(resultCommand);
            command->SetChanged(1);
        }
        // The error stands where the member stood, for the caller to find.
        if (resultCommand->classId() == GErrorCommand::kClassId)
            break;
    }
    return held;
}

void GFilter::MergeAttribute(MPersistentObject* attribute) {
    auto* flagged = dynamic_cast<MFlaggedObject*>(attribute);
    if (!flagged)
        return;
    // The attribute's own key picks the section, and keys without a section merge into the working
    // state itself.
    GState* section = GetStateSection(attribute->Key());
    if (!section)
        return;
    section->AssignIfChanged(flagged);
    // A merge into the working state itself may have replaced a section.
    if (section == GetWorkingState())
        ClearSections();
}

WORD GFilter::ApplyChanged(uint32_t key) {
    GState* section = GetStateSection(key);
    if (!section)
        return 0;
    const GCountedPtr held(section);
    WORD transformed = 0;
    // When a flagged transform exists, it is applied first and every graphic setting is marked
    // changed, so the section's apply runs them all again under it. The transform's own flag is
    // then cleared.
    if (key == keys::kGraphicBundle) {
        // A changed transform re-applies the whole graphic section after it.
        auto* transform =
            dynamic_cast<MFlaggedObject*>(section->FindByClassId(GTransformAttribute::kClassId));
        if (transform && transform->Flag() != 0) {
            const GCountedPtr heldTransform(transform);
            transformed = transform->Apply(this);
            section->MarkAllChanged();
            transform->SetFlag(0);
        }
    }
    const WORD applied = section->Apply(this);
    // The section's answer takes precedence; the transform's answer is returned only when the
    // section answered 0.
    return applied != 0 ? applied : transformed;
}

GState* GFilter::GetStateSection(uint32_t key) {
    // Only these three keys are cached. Any other key gets the working state itself, looked up
    // again on each call.
    GState** cache = key == keys::kGraphicBundle  ? &graphicSection_
                     : key == keys::kPageTemplate ? &pageSection_
                     : key == keys::kDocumentBody ? &documentSection_
                                                  : nullptr;
    GState* working = GetWorkingState();
    if (!cache)
        return working;
    // A cached section is returned as is, and with no working state the answer is null.
    if (*cache || !working)
        return *cache;
    auto* section = dynamic_cast<GState*>(working->FindByKey(key));
    if (!section) {
        const GCountedPtr made(NewState(key));
        working->AddChild(made.Get());
        // Kept only when the working state took it.
        if (made->ReferenceWord() == 0)
            return nullptr;
        section = static_cast<GState*>(made.Get());
    }
    *cache = section;
    return section;
}

void GFilter::ClearSections() {
    graphicSection_ = nullptr;
    pageSection_ = nullptr;
    documentSection_ = nullptr;
}

// --- Settings objects -----------------------------------------------------------------------

void GFilter::SetState(GState* state) {
    // A null state is replaced by a fresh one, and the key is set to the element-state key either
    // way.
    if (!state)
        state = NewState(keys::kElementState);
    state->SetKey(keys::kElementState);
    state_.Assign(state);
}

void GFilter::SetWorkingState(GState* state) {
    if (!state)
        state = NewState(keys::kElementState);
    state->SetKey(keys::kElementState);
    workingState_.Assign(state);
    // The cached sections pointed into the old working state, so they go.
    ClearSections();
}

void GFilter::SetConfiguration(GConfiguration* configuration) {
    configuration_.Assign(configuration ? configuration : new GConfiguration(keys::kConfiguration));
    // Every configuration set, including a default one, notifies the dependents.
    OnConfigurationChanged(this);
}

GState* GFilter::TakeState() {
    // The caller gets the detached object, and the filter keeps an empty one in its place, so the
    // pointer never becomes null.
    auto* taken = static_cast<GState*>(state_.Detach());
    state_.Assign(new GState);
    return taken;
}

GState* GFilter::TakeWorkingState() {
    auto* taken = static_cast<GState*>(workingState_.Detach());
    workingState_.Assign(new GState);
    ClearSections();
    return taken;
}

GConfiguration* GFilter::TakeConfiguration() {
    auto* taken = static_cast<GConfiguration*>(configuration_.Detach());
    configuration_.Assign(new GConfiguration);
    return taken;
}

void GFilter::Reset() {
    // Reset re-enables the filter, rebuilds the working state as a deep clone of the stored state
    // (or a fresh state when the clone is not a GState), tells the dependents, and drops the
    // output channel.
    Enable();
    GCountedPtr clone(state_ ? state_->CloneTree() : nullptr);
    if (!dynamic_cast<GState*>(clone.Get()))
        clone.Assign(NewState(keys::kElementState));
    workingState_ = std::move(clone);
    ClearSections();
    OnConfigurationChanged(this);
    SetOutputChannel(nullptr);
}

void GFilter::SetName(const KvCString& name) { name_ = name; }

GState* GFilter::GetWorkingState() const { return static_cast<GState*>(workingState_.Get()); }

GState* GFilter::GetState() const { return static_cast<GState*>(state_.Get()); }

GConfiguration* GFilter::GetConfiguration() const {
    return static_cast<GConfiguration*>(configuration_.Get());
}

void GFilter::ListHeldParts(std::vector<MPersistentObject*>& parts) const {
    parts.insert(parts.end(), {state_.Get(), workingState_.Get(), configuration_.Get()});
}

KvCString GFilter::GetName() const { return name_; }

// --- Dependents -----------------------------------------------------------------------------

void GFilter::AddDependent(GFilter* element) {
    // Duplicates are allowed, and RemoveDependent takes out only the first match; for example,
    // adding the same filter twice needs two removes.
    if (element && element != this)
        dependents_.elements.push_back(element);
}

void GFilter::RemoveDependent(GFilter* element) {
    auto& elements = dependents_.elements;
    const auto found = std::find(elements.begin(), elements.end(), element);
    if (found != elements.end())
        elements.erase(found);
}

void GFilter::OnConfigurationChanged(GFilter*) {
    // The flag stops a cycle of dependents, such as A telling B and B telling A, at the filter
    // already notifying.
    if (notifying_)
        return;
    notifying_ = true;
    // A dependent may change the list while it is told.
    const std::vector<GFilter*> elements = dependents_.elements;
    for (GFilter* dependent : elements)
        dependent->OnConfigurationChanged(this);
    notifying_ = false;
}

// --- Position -------------------------------------------------------------------------------

void GFilter::EnterDocument() { position_ = kBetweenPages; }

void GFilter::EnterPage() { position_ = kInsidePage; }

void GFilter::LeaveDocument() { position_ = kOutsideDocument; }

bool GFilter::IsBetweenPages() const { return position_ == kBetweenPages; }

bool GFilter::IsInPage() const { return position_ == kInsidePage; }

BOOL GFilter::QueryJobMode() { return 1; }

GScale GFilter::GetScale(GState*, GState*, uint32_t, LONG*) { return {}; }

// --- The default visitor operations ---------------------------------------------------------

WORD GFilter::VisitDocumentStart(GDocumentStart*) {
    EnterDocument();
    return 0;
}

WORD GFilter::VisitDocumentEnd(GDocumentEnd*) {
    LeaveDocument();
    return 0;
}

WORD GFilter::VisitPageStart(GPageStart*) {
    EnterPage();
    return 0;
}

WORD GFilter::VisitPageEnd(GPageEnd*) {
    // A page end puts the position back between pages.
    EnterDocument();
    return 0;
}

WORD GFilter::VisitJobAbort(GJobAbort*) {
    LeaveDocument();
    // An owned channel is aborted and its answer is returned; a channel that is only pointed at is
    // left to its owner.
    return ownsChannel_ ? channel_->Abort() : WORD(0);
}

// --- Output channel -------------------------------------------------------------------------

void GFilter::SetOutputChannel(std::shared_ptr<GOutputChannel> channel) {
    // Setting the same owned channel again keeps ownership. Any other channel is only pointed at,
    // and the old channel is released through its shared pointer.
    if (channel && channel == channel_ && ownsChannel_)
        return;
    ownsChannel_ = false;
    channel_ = std::move(channel);
}

void GFilter::SetOutputChannel(GOutputChannel* channel) {
    if (channel && channel == channel_.get())
        return;
    // A raw pointer is wrapped with a deleter that does nothing, so this filter never deletes it.
    SetOutputChannel(channel ? std::shared_ptr<GOutputChannel>(channel, [](GOutputChannel*) {})
                             : nullptr);
}

WORD GFilter::TakeDocumentChannel(GDocumentStart* command) {
    // The start's channel is used when it has one. Otherwise one made by device query is owned
    // here and set on the command for the filters after this one. Only an owned channel is opened,
    // with the document's name.
    if (command->GetOutputChannel()) {
        // Another's channel, pointed at; one owned from an earlier document goes, unless it
        // is the one carried back, which stays owned and is opened again.
        SetOutputChannel(command->GetSharedOutputChannel());
    } else {
        AdoptOutputChannel(
            GOutputChannel::FromDeviceQuery(command->GetJobBuilder(), command->GetDeviceName()));
        if (!GetOutputChannel())
            return GOutputChannel::kNoChannel;
        command->SetOutputChannel(GetSharedOutputChannel());
    }
    return OwnsOutputChannel() ? GetOutputChannel()->Open(command->GetDocumentName()) : WORD(0);
}

void GFilter::AdoptOutputChannel(std::unique_ptr<GOutputChannel> channel) {
    // The shared pointer already owns this channel, so the unique pointer lets go of it to avoid
    // freeing it twice.
    if (channel && channel.get() == channel_.get() && ownsChannel_) {
        // Owned here already: the caller's claim is the same ownership.
        (void)channel.release();
        return;
    }
    channel_ = std::move(channel);
    ownsChannel_ = channel_ != nullptr;
}
