/*
 * A printer peripheral built as an element that holds other elements: it keeps its children in a
 * container, passes each command through them in order, and answers scale, weight and job-mode
 * questions over them. A document start first attaches add-on proxies, named by entries in the
 * configuration, ahead of the children, then records which enabled children take part in the
 * document. Later commands go only through that record, until a document end or job abort clears
 * it and detaches the proxies. The element's configuration is rebuilt from the composite's own
 * part and each child's configuration whenever the children change. A linked child lists the
 * composite as a dependent, and the stored form writes the children and three shared settings
 * parts in a fixed order.
 */
#include "model/peripherals/GPeripheralComposite.h"

#include "filters/GPeripheralProxy.h"
#include "graphics/GCommand.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "model/StringConversions.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <memory>
#include <utility>

KV_REGISTER_CLASS(GPeripheralComposite);

namespace {

// Checks the class id before the dynamic_cast, so null and objects of other classes answer null
// without a cast.
GFilter* AsElement(MPersistentObject* object) {
    return object && object->IsClassId(GFilter::kClassId) ? dynamic_cast<GFilter*>(object)
                                                          : nullptr;
}

bool IsElement(const MPersistentObject* object) {
    return object && object->IsClassId(GFilter::kClassId);
}

// A command that ends the pass through the children at once.
bool StopsThePass(const GCountedPtr& command) {
    // A child that answers no command ends the pass, as do the no-command and error commands; the
    // null or stopping result is what the pass returns.
    if (!command)
        return true;
    const KvClassId id = command->classId();
    return id == GNoCommand::kClassId || id == GErrorCommand::kClassId;
}

// Whether the command is, or as a composite holds, a command of the class.
bool IsOrHolds(GCommand* command, KvClassId id) {
    // A composite command that only contains a document start or end counts as one, through its
    // FindByClassId.
    return command && (command->classId() == id || command->FindByClassId(id));
}

// Each call makes a fresh, empty own configuration part under the configuration key.
GConfiguration* NewOwnPart() { return new GConfiguration(keys::kConfiguration); }

} // namespace

// --- Construction ---------------------------------------------------------------------------

GPeripheralComposite::GPeripheralComposite() : GPeripheralComposite(0) {}

// Rebuilding here puts the new own part into the element's configuration, when the element has
// one.
GPeripheralComposite::GPeripheralComposite(uint32_t key)
    : GFilter(key), ownConfiguration_(NewOwnPart()) {
    ShareElementStates();
    RebuildConfiguration();
}

// A null configuration gets a fresh own part; a given one becomes the own part, held through the
// counted pointer.
GPeripheralComposite::GPeripheralComposite(const KvCString& name, GState* state,
                                           GConfiguration* configuration, uint32_t key,
                                           const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GFilter(name, nullptr, nullptr, key, addOnKey, languageKind, addOnMode),
      ownConfiguration_(configuration ? configuration : NewOwnPart()) {
    GFilter::SetState(state);
    // The working state starts as a copy of the state, as the element's reset makes it.
    GFilter::SetWorkingState(static_cast<GState*>(GetState()->CloneTree()));
    // Runs after both base settings are set, so the counted members hold the same objects as the
    // element.
    ShareElementStates();
    RebuildConfiguration();
}

// The three settings parts are shared with other, not cloned; the active record is
// default-constructed here, while assignment copies it.
GPeripheralComposite::GPeripheralComposite(const GPeripheralComposite& other)
    : GFilter(other), children_(other.children_), workingCopy_(other.workingCopy_),
      initialState_(other.initialState_), ownConfiguration_(other.ownConfiguration_) {}

GPeripheralComposite& GPeripheralComposite::operator=(const GPeripheralComposite& other) {
    // Assigning from an object with the same contents changes nothing, so the children stay linked
    // as they are.
    if (&other == this || !Differs(&other))
        return *this;
    GFilter::operator=(other);
    // The current children are unlinked before the container is overwritten; each new child then
    // gets the composite as a dependent.
    RemoveAllChildren();
    children_ = other.children_;
    for (GFilter* child : GetChildElements())
        Link(child);
    activeChildren_.RemoveAllChildren();
    activeChildren_ = other.activeChildren_;
    workingCopy_ = other.workingCopy_;
    initialState_ = other.initialState_;
    ownConfiguration_ = other.ownConfiguration_;
    return *this;
}

// Each child stops listing the composite as a dependent, so it keeps no link to a destroyed
// object.
GPeripheralComposite::~GPeripheralComposite() {
    for (GFilter* child : GetChildElements())
        child->RemoveDependent(this);
}

// Makes the counted members hold the element's current state and working state, so the stored form
// and clones see them.
void GPeripheralComposite::ShareElementStates() {
    initialState_.Assign(GetState());
    workingCopy_.Assign(GetWorkingState());
}

// --- Stored form ----------------------------------------------------------------------------

void GPeripheralComposite::Save(MFieldWriter out) const {
    // Restore reads the same four objects in this order; changing one side means changing the
    // other.
    out.WriteBase<GFilter>(*this).Version(kVersion);
    out.PutObject(&children_)
        .PutObject(&workingCopy_)
        .PutObject(&initialState_)
        .PutObject(&ownConfiguration_);
}

namespace {

// A member read into held when the object read is of class T; anything else leaves it.
template <class T>
void KeepIfOfClass(GCountedPtr& held, GCountedPtr& read) {
    if (dynamic_cast<T*>(read.Get()))
        held = std::move(read);
}

} // namespace

void GPeripheralComposite::Restore(MFieldReader in) {
    // A base or version that fails to read leaves the object as it was.
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    // Old children are unlinked and the active record dropped before the container is overwritten
    // by what is read.
    for (GFilter* child : GetChildElements())
        Unlink(child);
    activeChildren_.RemoveAllChildren();
    in.GetInto(children_);
    GCountedPtr workingCopy;
    GCountedPtr initialState;
    GCountedPtr ownConfiguration;
    in.GetInto(workingCopy);
    in.GetInto(initialState);
    in.GetInto(ownConfiguration);
    // A part read as null or as another class leaves the member with its earlier value rather than
    // emptying it.
    KeepIfOfClass<GState>(workingCopy_, workingCopy);
    KeepIfOfClass<GState>(initialState_, initialState);
    KeepIfOfClass<GConfiguration>(ownConfiguration_, ownConfiguration);
    // Only elements are children.
    for (uint32_t i = children_.ChildCount(); i-- > 0;) {
        MPersistentObject* child = children_.ChildAt(i);
        if (!IsElement(child))
            delete children_.RemoveChild(child);
    }
    for (GFilter* child : GetChildElements())
        Link(child);
}

// --- Comparison -----------------------------------------------------------------------------

bool GPeripheralComposite::IsSameContents(const MPersistentObject* other) const {
    // Two peripherals match only when they share the very same three settings parts (pointer
    // equality) and their active and child containers have equal contents.
    if (other == this)
        return true;
    const auto* peripheral = dynamic_cast<const GPeripheralComposite*>(other);
    return peripheral && other->classId() == classId() && GFilter::IsSameContents(other) &&
           workingCopy_.Get() == peripheral->workingCopy_.Get() &&
           initialState_.Get() == peripheral->initialState_.Get() &&
           ownConfiguration_.Get() == peripheral->ownConfiguration_.Get() &&
           activeChildren_.IsSameContents(&peripheral->activeChildren_) &&
           children_.IsSameContents(&peripheral->children_);
}

// --- Children -------------------------------------------------------------------------------

std::vector<GFilter*> GPeripheralComposite::GetChildElements() const {
    // A fresh vector on each call, so callers may change the container while walking it;
    // non-element children are left out.
    std::vector<GFilter*> elements;
    for (uint32_t i = 0; i < children_.ChildCount(); ++i)
        if (GFilter* element = AsElement(children_.ChildAt(i)))
            elements.push_back(element);
    return elements;
}

std::vector<GFilter*> GPeripheralComposite::GetActiveChildren() const {
    std::vector<GFilter*> elements;
    for (uint32_t i = 0; i < activeChildren_.ChildCount(); ++i)
        if (GFilter* element = AsElement(activeChildren_.ChildAt(i)))
            elements.push_back(element);
    return elements;
}

void GPeripheralComposite::Link(GFilter* child) {
    // Adds the composite as a dependent only once, however often a child is linked.
    const std::vector<GFilter*>& dependents = child->GetDependents();
    if (std::find(dependents.begin(), dependents.end(), this) == dependents.end())
        child->AddDependent(this);
}

void GPeripheralComposite::Unlink(GFilter* child) { child->RemoveDependent(this); }

void GPeripheralComposite::ForgetDependents(GFilter* element) {
    // Iterates a copy of the list, since each removal changes the element's own list.
    for (GFilter* dependent : std::vector<GFilter*>(element->GetDependents()))
        element->RemoveDependent(dependent);
}

void GPeripheralComposite::ChildJoining(GFilter*) {}

void GPeripheralComposite::ChildLeaving(GFilter*) {}

void GPeripheralComposite::AddChild(MPersistentObject* object) {
    // Null and the composite itself are refused before anything holds them.
    if (!object || object == this)
        return;
    // Held for the call: what is not kept goes with it, unless others hold it.
    const GCountedPtr held(object);
    GFilter* element = AsElement(object);
    if (!element)
        return;
    ChildJoining(element);
    const uint32_t count = children_.ChildCount();
    children_.AddChild(object);
    // An unchanged count means the container did not take the object; it is then released with
    // held and never linked.
    if (children_.ChildCount() == count)
        return;
    Link(element);
    // The rebuild adds the new child's configuration to the element's configuration after the own
    // part.
    OnConfigurationChanged(this);
}

// Pointer identity among direct children only; kNotAChild for anything deeper in the tree or
// absent.
uint32_t GPeripheralComposite::IndexOfChild(const MPersistentObject* object) const {
    for (uint32_t i = 0; i < children_.ChildCount(); ++i)
        if (children_.ChildAt(i) == object)
            return i;
    return kNotAChild;
}

template <class Find, class Remove>
MPersistentObject* GPeripheralComposite::RemoveKeeping(Find find, Remove remove) {
    // The child itself is unlinked, not the copy a removal hands out while others hold it.
    const MPersistentObject* target = find();
    // A target found deeper in the tree, or not found, is not a direct child, so it is neither
    // unlinked nor handed to ChildLeaving.
    GFilter* child = IndexOfChild(target) != kNotAChild
                         ? AsElement(const_cast<MPersistentObject*>(target))
                         : nullptr;
    if (child) {
        ChildLeaving(child);
        Unlink(child);
    }
    MPersistentObject* removed = remove();
    // A failed removal links the child back, so the dependent link matches the container again.
    if (!removed) {
        if (child)
            Link(child);
        return nullptr;
    }
    // Removing a non-element skips the configuration rebuild.
    if (IsElement(removed))
        OnConfigurationChanged(this);
    return removed;
}

MPersistentObject* GPeripheralComposite::RemoveChild(const MPersistentObject* object) {
    // A non-element is not removed; the answer is null and the container is left as it was.
    if (!IsElement(object))
        return nullptr;
    return RemoveKeeping([&] { return object; }, [&] { return children_.RemoveChild(object); });
}

MPersistentObject* GPeripheralComposite::RemoveChildByKey(uint32_t key) {
    return RemoveKeeping([&] { return children_.FindByKey(key); },
                         [&] { return children_.RemoveChildByKey(key); });
}

MPersistentObject* GPeripheralComposite::RemoveChildByClassId(KvClassId id) {
    return RemoveKeeping([&] { return children_.FindByClassId(id); },
                         [&] { return children_.RemoveChildByClassId(id); });
}

template <class Find, class Replace>
bool GPeripheralComposite::ReplaceKeeping(Find find, Replace replace,
                                          const MPersistentObject* replacement) {
    // Only an element may replace a child; anything else is refused before the target is looked
    // up.
    if (!IsElement(replacement))
        return false;
    const MPersistentObject* target = find();
    if (!target)
        return false;
    // Where a direct child stood, its clone will stand.
    const uint32_t index = IndexOfChild(target);
    GFilter* old =
        index != kNotAChild ? AsElement(const_cast<MPersistentObject*>(target)) : nullptr;
    if (old) {
        ChildLeaving(old);
        Unlink(old);
    }
    // On failure the old child is linked back.
    if (!replace()) {
        if (old)
            Link(old);
        return false;
    }
    // A target replaced below the direct children is not relinked; only the configuration is
    // rebuilt.
    if (index != kNotAChild) {
        // The container now holds a clone of the replacement at the old index; its dependents,
        // copied from the replacement, are cleared before the composite links itself. For example,
        // replacing index 2 unlinks the old child, clears the clone at 2 of dependents, then links
        // the composite to it.
        if (GFilter* clone = AsElement(children_.ChildAt(index))) {
            ForgetDependents(clone);
            ChildJoining(clone);
            Link(clone);
        }
    }
    OnConfigurationChanged(this);
    return true;
}

bool GPeripheralComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return ReplaceKeeping([&] { return children_.FindByKey(key); },
                          [&] { return children_.ReplaceChildByKey(key, replacement); },
                          replacement);
}

bool GPeripheralComposite::ReplaceChildByClassId(KvClassId id,
                                                 const MPersistentObject* replacement) {
    return ReplaceKeeping([&] { return children_.FindByClassId(id); },
                          [&] { return children_.ReplaceChildByClassId(id, replacement); },
                          replacement);
}

bool GPeripheralComposite::ReplaceChild(const MPersistentObject* object,
                                        const MPersistentObject* replacement) {
    return ReplaceKeeping([&] { return object; },
                          [&] { return children_.ReplaceChild(object, replacement); }, replacement);
}

bool GPeripheralComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return ReplaceKeeping([&] { return children_.FindKindOf(id); },
                          [&] { return children_.ReplaceChildKindOf(id, replacement); },
                          replacement);
}

// Unlinking first leaves no child with a dependent link to a composite that no longer holds it.
void GPeripheralComposite::RemoveAllChildren() {
    for (GFilter* child : GetChildElements())
        Unlink(child);
    children_.RemoveAllChildren();
}

// The finding, collecting and selecting calls go straight to the children container, so attached
// add-on proxies are searched too.
MPersistentObject* GPeripheralComposite::FindByKey(uint32_t key) {
    return children_.FindByKey(key);
}

MPersistentObject* GPeripheralComposite::FindByClassId(KvClassId id) {
    return children_.FindByClassId(id);
}

MPersistentObject* GPeripheralComposite::FindEqual(const MPersistentObject* other) {
    return children_.FindEqual(other);
}

MPersistentObject* GPeripheralComposite::FindKindOf(KvClassId id) {
    return children_.FindKindOf(id);
}

MPersistentObject* GPeripheralComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return children_.CollectByClassId(id, into);
}

MPersistentObject* GPeripheralComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return children_.CollectByKey(key, into);
}

MPersistentObject* GPeripheralComposite::SelectByKey(uint32_t key) {
    return children_.SelectByKey(key);
}

MPersistentObject* GPeripheralComposite::SelectByClassId(KvClassId id) {
    return children_.SelectByClassId(id);
}

MPersistentObject* GPeripheralComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return children_.CollectKindOf(id, into);
}

MPersistentObject* GPeripheralComposite::SelectKindOf(KvClassId id) {
    return children_.SelectKindOf(id);
}

MPersistentObject* GPeripheralComposite::AsComposite() { return children_.AsComposite(); }

uint32_t GPeripheralComposite::ChildCount() const { return children_.ChildCount(); }

uint32_t GPeripheralComposite::TreeSize() const { return children_.TreeSize(); }

MChildIterator* GPeripheralComposite::NewChildIterator() { return children_.NewChildIterator(); }

void GPeripheralComposite::ListHeldParts(std::vector<MPersistentObject*>& parts) const {
    GFilter::ListHeldParts(parts);
    parts.insert(parts.end(), {workingCopy_.Get(), initialState_.Get(), ownConfiguration_.Get()});
}

MPersistentObject* GPeripheralComposite::CloneTree() const {
    // The unique pointer frees the duplicate if a step below throws.
    std::unique_ptr<MPersistentObject> made(duplicate());
    auto* copy = dynamic_cast<GPeripheralComposite*>(made.get());
    // A duplicate of another class is handed back as it is, without deep copying.
    if (!copy)
        return made.release();
    // Whatever children the duplicate starts with are removed, so it ends with only the clones
    // made below.
    copy->RemoveAllChildren();
    // Each settings part is cloned deep, so the copy's settings do not change this peripheral's.
    copy->workingCopy_.Assign(workingCopy_ ? workingCopy_->CloneTree() : nullptr);
    copy->initialState_.Assign(initialState_ ? initialState_->CloneTree() : nullptr);
    copy->ownConfiguration_.Assign(ownConfiguration_ ? ownConfiguration_->CloneTree() : nullptr);
    // A copy shares the element's settings objects; the clone's rebuilds must not empty this
    // peripheral's configuration.
    copy->GFilter::SetState(copy->GetInitialState());
    copy->GFilter::SetWorkingState(copy->GetWorkingCopy());
    // This fresh, empty configuration receives the rebuilds that each AddChild below triggers.
    copy->GFilter::SetConfiguration(new GConfiguration(keys::kConfiguration));
    for (GFilter* child : GetChildElements()) {
        MPersistentObject* cloned = child->CloneTree();
        if (GFilter* element = AsElement(cloned))
            ForgetDependents(element);
        copy->AddChild(cloned);
    }
    return made.release();
}

// --- The pipeline ---------------------------------------------------------------------------

GCountedPtr GPeripheralComposite::PassToChildren(GCommand* command) {
    // Walks every enabled child, not only the active record, and stops at the first stopping
    // result.
    GCountedPtr current(command);
    for (GFilter* child : GetChildElements()) {
        // Held for the call, so a child that leaves the tree while processing stays alive until
        // its Process returns.
        const GCountedPtr heldChild(child);
        if (!child->IsEnabled())
            continue;
        current = child->Process(AsCommand(current.Get()));
        if (StopsThePass(current))
            break;
    }
    return current;
}

GCountedPtr GPeripheralComposite::Process(GCommand* command) {
    GCountedPtr current(command);
    // A null command or a disabled peripheral hands the command back unprocessed.
    if (!command || !IsEnabled())
        return current;
    if (IsOrHolds(command, GDocumentStart::kClassId)) {
        // Attaching first puts the add-on proxies at the front of the children, so they see the
        // document start before the other children.
        AttachAddOns();
        activeChildren_.RemoveAllChildren();
        for (GFilter* child : GetChildElements()) {
            const GCountedPtr heldChild(child);
            if (child->IsEnabled())
                current = child->Process(AsCommand(current.Get()));
            // Checked again after processing, so a child disabled during its handling of the
            // document start is not recorded.
            if (child->IsEnabled())
                activeChildren_.AddChild(child);
        }
    } else {
        // Other commands go only through the children recorded at the document start, in that
        // order; a child added since then is passed over until the next document.
        for (GFilter* child : GetActiveChildren()) {
            const GCountedPtr heldChild(child);
            if (!child->IsEnabled())
                continue;
            current = child->Process(AsCommand(current.Get()));
            if (StopsThePass(current))
                return current;
        }
    }
    // Tested on the command passed in, not on the result; a stopping result in the branch above
    // returns earlier and skips this.
    if (IsOrHolds(command, GDocumentEnd::kClassId) || IsOrHolds(command, GJobAbort::kClassId)) {
        // The document's hold on its children goes first, so that each proxy leaves as
        // itself and hands the add-on's own element back, not a copy of either.
        activeChildren_.RemoveAllChildren();
        DetachAddOns();
    }
    return current;
}

// --- Settings objects -----------------------------------------------------------------------

void GPeripheralComposite::SetState(GState* state) {
    GFilter::SetState(state);
    // Keeps initialState_ holding the same object as the element's state.
    initialState_.Assign(GetState());
}

void GPeripheralComposite::SetWorkingState(GState* state) {
    GFilter::SetWorkingState(state);
    // Likewise keeps workingCopy_ on the element's working state.
    workingCopy_.Assign(GetWorkingState());
}

void GPeripheralComposite::SetConfiguration(GConfiguration* configuration) {
    // Sets the composite's own part, not the element's configuration, which the rebuild refills
    // from the own part and the children's.
    ownConfiguration_.Assign(configuration);
    OnConfigurationChanged(this);
}

GState* GPeripheralComposite::TakeState() {
    GState* taken = GFilter::TakeState();
    // The element's pointer is cleared after the take; initialState_ keeps its own reference to
    // the taken state.
    GFilter::SetState(nullptr);
    return taken;
}

GState* GPeripheralComposite::TakeWorkingState() {
    GState* taken = GFilter::TakeWorkingState();
    GFilter::SetWorkingState(nullptr);
    return taken;
}

GConfiguration* GPeripheralComposite::TakeConfiguration() {
    // The configuration holds the part too; without that reference the part is handed back
    // itself when nobody else holds it.
    if (GConfiguration* configuration = GetConfiguration())
        configuration->RemoveAllChildren();
    // Detach hands over the member's reference; a new empty part takes its place and the rebuild
    // puts it into the configuration.
    auto* taken = static_cast<GConfiguration*>(ownConfiguration_.Detach());
    ownConfiguration_.Assign(NewOwnPart());
    OnConfigurationChanged(this);
    return taken;
}

void GPeripheralComposite::Reset() {
    // Children are reset first, each held for its call.
    for (GFilter* child : GetChildElements()) {
        const GCountedPtr heldChild(child);
        child->Reset();
    }
    // The element's state goes back to the initial state; the working copy becomes a clone of it,
    // or a new empty state when there is no initial state.
    GFilter::SetState(GetInitialState());
    GState* initial = GetInitialState();
    workingCopy_.Assign(initial ? initial->CloneTree() : new GState(keys::kElementState));
    GFilter::Reset();
}

GConfiguration* GPeripheralComposite::GetOwnConfiguration() const {
    return static_cast<GConfiguration*>(ownConfiguration_.Get());
}

GState* GPeripheralComposite::GetInitialState() const {
    return static_cast<GState*>(initialState_.Get());
}

GState* GPeripheralComposite::GetWorkingCopy() const {
    return static_cast<GState*>(workingCopy_.Get());
}

void GPeripheralComposite::RebuildConfiguration() {
    GConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return;
    const GCountedPtr held(configuration);
    // The own part always goes in first, then each child's configuration in child order.
    configuration->RemoveAllChildren();
    configuration->AddChild(GetOwnConfiguration());
    for (GFilter* child : GetChildElements())
        configuration->AddChild(child->GetConfiguration());
}

void GPeripheralComposite::OnConfigurationChanged(GFilter* source) {
    // Rebuilds before the element's own change handling runs, so that handling sees the new
    // configuration.
    RebuildConfiguration();
    GFilter::OnConfigurationChanged(source);
}

void GPeripheralComposite::ShareMergedStates() {
    // The local pointers hold both merged states until the setters below take them.
    const GCountedPtr working(new GState(keys::kElementState));
    const GCountedPtr state(new GState(keys::kElementState));
    auto* mergedWorking = static_cast<GState*>(working.Get());
    auto* mergedState = static_cast<GState*>(state.Get());
    // The composite's own parts are applied first, then each child's in child order.
    mergedWorking->AssignIfChanged(GetWorkingCopy());
    mergedState->AssignIfChanged(GetInitialState());
    const std::vector<GFilter*> children = GetChildElements();
    for (GFilter* child : children) {
        mergedState->AssignIfChanged(child->GetState());
        mergedWorking->AssignIfChanged(child->GetWorkingState());
    }
    // The base setters are used, so initialState_ and workingCopy_ keep their earlier objects,
    // while each child gets the same two merged objects.
    GFilter::SetWorkingState(mergedWorking);
    GFilter::SetState(mergedState);
    for (GFilter* child : children) {
        child->SetState(mergedState);
        child->SetWorkingState(mergedWorking);
    }
}

// --- Answers over the children --------------------------------------------------------------

BOOL GPeripheralComposite::QueryJobMode() {
    // True only when each child, enabled or not, answers true; with no children the answer is
    // true.
    for (GFilter* child : GetChildElements())
        if (!child->QueryJobMode())
            return 0;
    return 1;
}

GScale GPeripheralComposite::GetScale(GState* settings, GState* pageState, uint32_t pageIndex,
                                      LONG* mode) {
    // Multiplies the scales of enabled children in order; once both factors are zero no further
    // child is asked, as the product stays zero.
    GScale product;
    for (GFilter* child : GetChildElements()) {
        if (product.x == 0.0f && product.y == 0.0f)
            break;
        if (!child->IsEnabled())
            continue;
        const GScale scale = child->GetScale(settings, pageState, pageIndex, mode);
        product.x *= scale.x;
        product.y *= scale.y;
    }
    return product;
}

DWORD GPeripheralComposite::GetWeight() {
    // Bitwise union of the enabled children's weights: weights 0x1 and 0x4 give 0x5, and no
    // enabled child gives 0.
    DWORD weight = 0;
    for (GFilter* child : GetChildElements())
        if (child->IsEnabled())
            weight |= child->GetWeight();
    return weight;
}

// --- Add-ons --------------------------------------------------------------------------------

GFilter* GPeripheralComposite::MakeAddOnProxy(const KvWString& libraryPath) {
    // The unique pointer deletes a proxy that is not attached.
    auto proxy = std::make_unique<GPeripheralProxy>(libraryPath, GetLanguageKind(), GetAddOnMode());
    // A proxy that holds no add-on (a library that does not load, or lacks its creation
    // entry) is not attached.
    return proxy->HasAddOn() ? proxy.release() : nullptr;
}

void GPeripheralComposite::AttachAddOns() {
    // Nothing is attached when add-ons are off or the element has no configuration.
    if (GetAddOnMode() == kNoAddOns || !GetConfiguration())
        return;
    // Entries are looked up by the add-on key in the element's configuration, which is rebuilt
    // from the own part and the children's.
    MPersistentObject* entries = GetConfiguration()->FindByKey(GetAddOnKey());
    if (!entries)
        return;
    // These counted pointers hold each proxy until the container holds it too.
    std::vector<GCountedPtr> proxies;
    const std::unique_ptr<MChildIterator> entry(entries->NewChildIterator());
    while (entry && entry->Advance()) {
        auto* path = dynamic_cast<GStringAttribute*>(entry->Current());
        KvWString widePath;
        // Entries that are not string attributes, or whose value does not widen, are skipped.
        if (!path || !WidenString(path->GetValue(), widePath))
            continue;
        if (GFilter* proxy = MakeAddOnProxy(widePath))
            proxies.emplace_back(proxy);
    }
    if (proxies.empty())
        return;
    // Before the children, in the order of their entries.
    for (auto proxy = proxies.rbegin(); proxy != proxies.rend(); ++proxy) {
        // Added at the front in reverse, so entries A then B end up as A, B, then the earlier
        // children; these go in without AddChild or ChildJoining.
        children_.AddFirstChild(proxy->Get());
        Link(static_cast<GFilter*>(proxy->Get()));
    }
    // One rebuild covers all the attached proxies.
    OnConfigurationChanged(this);
}

void GPeripheralComposite::DetachAddOns() {
    if (GetAddOnMode() == kNoAddOns)
        return;
    bool removed = false;
    // Walks a snapshot, so removing from the container inside the loop is allowed; what each
    // removal hands back is deleted.
    for (GFilter* child : GetChildElements()) {
        if (child->classId() != kAddOnProxyClassId)
            continue;
        Unlink(child);
        delete children_.RemoveChild(child);
        removed = true;
    }
    // The configuration is rebuilt only when a proxy was removed.
    if (removed)
        OnConfigurationChanged(this);
}
