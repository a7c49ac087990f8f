#include "model/peripherals/GPrinter.h"

#include "graphics/GCommand.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GDriverCopy.h"
#include "persist/MFieldIO.h"

#include <memory>

KV_REGISTER_CLASS(GPrinter);

namespace {

constexpr ULONG kNoAddOnKey = 0;

GFilter* AsElement(MPersistentObject* object) {
    return object && object->IsClassId(GFilter::kClassId) ? dynamic_cast<GFilter*>(object)
                                                          : nullptr;
}

// Replaces the command by an error command that holds it, when the answer is not 0.
void WrapAnswer(GCountedPtr& command, WORD answer) {
    if (answer != 0)
        command = GCountedPtr(new GErrorCommand(answer, command.Get(), 0));
}

// The child's turn with the command: the changes of the body's section applied, then the
// child's pass. A missing child is skipped.
void PassThrough(GFilter* child, GCountedPtr& command, uint32_t bodyKey) {
    if (!child)
        return;
    const WORD applied = child->ApplyChanged(bodyKey);
    command = GFilter::WithAnswer(child->Process(AsCommand(command.Get())), applied);
}

void AttachAddOnsOf(GFilter* child) {
    if (auto* peripheral = dynamic_cast<GPeripheralComposite*>(child))
        peripheral->AttachAddOns();
}

void DetachAddOnsOf(GFilter* child) {
    if (auto* peripheral = dynamic_cast<GPeripheralComposite*>(child))
        peripheral->DetachAddOns();
}

} // namespace

GPrinter::GPrinter() : GPrinter(0) {}

GPrinter::GPrinter(uint32_t key) : GPeripheralComposite(key) { OnConfigurationChanged(this); }

GPrinter::GPrinter(const KvCString& name, GState* state, GConfiguration* configuration,
                   uint32_t key)
    : GPeripheralComposite(name, state, configuration, key, kNoAddOnKey, kDefaultLanguageKind,
                           kNoAddOns) {
    OnConfigurationChanged(this);
}

GPrinter::GPrinter(const GPrinter& other)
    : GPeripheralComposite(other), mode_(other.mode_), jobControl_(other.jobControl_),
      outputDriver_(other.outputDriver_) {}

GPrinter::~GPrinter() {
    jobControl_ = nullptr;
    outputDriver_ = nullptr;
}

// --- Stored form ----------------------------------------------------------------------------

void GPrinter::Save(MFieldWriter out) const {
    out.WriteBase<GPeripheralComposite>(*this).Version(kVersion).PutLong(mode_);
}

void GPrinter::Restore(MFieldReader in) {
    if (in.ReadBase<GPeripheralComposite>(*this).Version(kVersion))
        in.GetLong(mode_);
    FindChildren();
}

bool GPrinter::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const auto* printer = dynamic_cast<const GPrinter*>(other);
    return printer && other->classId() == classId() && GFilter::IsSameContents(other) &&
           mode_ == printer->mode_;
}

BOOL GPrinter::IsModeOne() const { return mode_ == 1 ? 1 : 0; }

// --- Children and configuration -------------------------------------------------------------

void GPrinter::FindChildren() {
    jobControl_ = AsElement(FindByKey(keys::kJobControl));
    outputDriver_ = AsElement(FindByKey(keys::kOutputDriver));
}

void GPrinter::ChildJoining(GFilter* child) {
    if (!child->IsClassId(kOutputDriverClassId))
        return;
    if (GState* working = child->GetWorkingState())
        working->AddChild(std::make_unique<GStringAttribute>(child->GetName(), keys::kLanguage));
}

void GPrinter::ChildLeaving(GFilter* child) {
    if (!child->IsClassId(kOutputDriverClassId))
        return;
    // The name went into the working state the driver had then, which it shares with the
    // printer since: it goes from there, so that the next merge no longer names the driver.
    if (GState* working = child->GetWorkingState())
        delete working->RemoveChildByKey(keys::kLanguage);
}

void GPrinter::OnConfigurationChanged(GFilter* source) {
    RebuildConfiguration();
    FindChildren();
    ShareMergedStates();
    GFilter::OnConfigurationChanged(source);
}

WORD GPrinter::Install(MPersistentObject* made, uint32_t key) {
    std::unique_ptr<MPersistentObject> copy(made);
    GFilter* element = AsElement(copy.get());
    if (!element)
        return kNoCopy;
    // A copy shares the original's settings and tells the original's dependents: the one
    // installed here tells this printer only, and its name goes into a working state of its
    // own before the printer shares its merged one with it.
    ForgetDependents(element);
    if (GState* copied = element->GetWorkingState())
        element->SetWorkingState(static_cast<GState*>(copied->CloneTree()));
    if (GState* working = GetWorkingState())
        delete working->RemoveChildByKey(key);
    delete RemoveChildByKey(key);
    ClearSections();
    AddChild(copy.release());
    OnConfigurationChanged(this);
    return 0;
}

WORD GPrinter::VisitQuillet(GQuillet* driver) {
    return Install(GDriverCopy<GQuillet>::Make(driver), keys::kOutputDriver);
}

WORD GPrinter::VisitVql5e(GVql5e* driver) {
    return Install(GDriverCopy<GVql5e>::Make(driver), keys::kOutputDriver);
}

WORD GPrinter::VisitPostScript(GPostScript* driver) {
    return Install(GDriverCopy<GPostScript>::Make(driver), keys::kOutputDriver);
}

WORD GPrinter::VisitZKM(GZKM* writer) {
    return Install(GDriverCopy<GZKM>::Make(writer), keys::kJobControl);
}

// --- The job flow ---------------------------------------------------------------------------

GCountedPtr GPrinter::Process(GCommand* command) { return GFilter::Process(command); }

WORD GPrinter::ApplyChanged(uint32_t) { return 0; }

GCountedPtr GPrinter::ApplyCommand(GCommand* command) {
    GCountedPtr current(command);
    if (!command)
        return current;
    MPersistentObject* body = command->GetBody();
    const uint32_t bodyKey = body ? body->Key() : 0;
    // Held for the command: a handler may change the children.
    const GCountedPtr heldWriter(jobControl_);
    const GCountedPtr heldDriver(outputDriver_);
    GFilter* writer = jobControl_;
    GFilter* driver = outputDriver_;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        AttachAddOnsOf(writer);
        AttachAddOnsOf(driver);
        WrapAnswer(current, command->Apply(this));
        PassThrough(writer, current, bodyKey);
        PassThrough(driver, current, bodyKey);
        break;
    case GDocumentEnd::kClassId:
        if (body) {
            PassThrough(driver, current, bodyKey);
            PassThrough(writer, current, bodyKey);
        }
        WrapAnswer(current, command->Apply(this));
        DetachAddOnsOf(driver);
        DetachAddOnsOf(writer);
        break;
    case GJobAbort::kClassId:
        for (GFilter* child : {driver, writer})
            if (child)
                current = child->Process(AsCommand(current.Get()));
        WrapAnswer(current, command->Apply(this));
        DetachAddOnsOf(driver);
        DetachAddOnsOf(writer);
        break;
    case GPageEnd::kClassId:
        if (body) {
            PassThrough(driver, current, bodyKey);
            PassThrough(writer, current, bodyKey);
        }
        WrapAnswer(current, command->Apply(this));
        break;
    default: {
        if (!driver)
            break;
        // A failed write the driver took while the body's attributes were applied is the
        // command's answer, unless the command answers a failure of its own.
        const WORD applied = body ? driver->ApplyChanged(bodyKey) : WORD(0);
        const WORD answer = command->Apply(driver);
        WrapAnswer(current, answer != 0 ? answer : applied);
        break;
    }
    }
    return current;
}

WORD GPrinter::VisitDocumentStart(GDocumentStart* command) {
    if (const WORD refused = TakeDocumentChannel(command))
        return refused;
    EnterDocument();
    return 0;
}

WORD GPrinter::VisitDocumentEnd(GDocumentEnd*) {
    const WORD answer = OwnsOutputChannel() ? GetOutputChannel()->Close() : WORD(0);
    // An owned channel is deleted; another's is no longer pointed at.
    SetOutputChannel(nullptr);
    LeaveDocument();
    return answer;
}

WORD GPrinter::VisitPageEnd(GPageEnd*) {
    const GOutputChannel* channel = GetOutputChannel();
    return channel && channel->IsOpen() ? 0 : 1;
}

WORD GPrinter::VisitJobAbort(GJobAbort*) {
    LeaveDocument();
    const WORD answer = OwnsOutputChannel() ? GetOutputChannel()->Abort() : WORD(0);
    SetOutputChannel(nullptr);
    return answer;
}
