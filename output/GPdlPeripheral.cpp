/*
 * Implements the driver base's copy, assignment and stored form of its four job words, and the
 * pass that orders the driver against its children. It also implements the document handshake that
 * sets documentStarted_ and jobBuilder_ and takes and lets go of the output channel. Around these
 * it keeps the memory budget, the lazily found font lists, the two auxiliary slots and the
 * settings visitors that surface the write latch's held error.
 */
#include "output/GPdlPeripheral.h"

#include "graphics/GCommand.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "model/GEnumAttribute.h"
#include "model/GRangeAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <utility>

namespace {

// The ternary raster-operation codes of the sixteen binary raster operations, by n - 1;
// entry 14 holds 252.
constexpr SHORT kLevels[16] = {0,   5,   10,  15,  80,  85,  90,  95,
                               160, 165, 170, 175, 240, 245, 252, 255};

// The changed flag cleared (a value attribute's own SetFlag sets its value).
void MarkApplied(MFlaggedObject& attribute) { attribute.SetFlag(0); }

// A null result, a GNoCommand or a GErrorCommand from the children means the driver does not apply
// the end command itself.
bool StopsThePass(const GCountedPtr& command) {
    if (!command)
        return true;
    const KvClassId id = command->classId();
    return id == GNoCommand::kClassId || id == GErrorCommand::kClassId;
}

} // namespace

GPdlPeripheral::GPdlPeripheral() = default;

GPdlPeripheral::GPdlPeripheral(uint32_t key) : GPeripheralComposite(key) {}

GPdlPeripheral::GPdlPeripheral(const KvCString& name, GState* state, GConfiguration* configuration,
                               uint32_t key, const ULONG& addOnKey, LONG languageKind,
                               LONG addOnMode)
    : GPeripheralComposite(name, state, configuration, key, addOnKey, languageKind, addOnMode) {}

// GPaintTarget is built fresh rather than copied.
GPdlPeripheral::GPdlPeripheral(const GPdlPeripheral& other)
    : GPeripheralComposite(other), GPaintTarget(), GWriteLatch(other),
      documentStarted_(other.documentStarted_), scanLineBlock_(other.scanLineBlock_),
      nestingLevel_(other.nestingLevel_), jobValue_(other.jobValue_) {}

GPdlPeripheral& GPdlPeripheral::operator=(const GPdlPeripheral& other) {
    if (&other == this)
        return *this;
    // fontLists_ and memory_ are not assigned: this object keeps its own font lists and budget.
    GPeripheralComposite::operator=(other);
    GWriteLatch::operator=(other);
    documentStarted_ = other.documentStarted_;
    scanLineBlock_ = other.scanLineBlock_;
    nestingLevel_ = other.nestingLevel_;
    jobValue_ = other.jobValue_;
    for (auto& object : auxiliary_)
        object.reset();
    jobBuilder_ = nullptr;
    return *this;
}

GPdlPeripheral::~GPdlPeripheral() = default;

// --- Stored form ----------------------------------------------------------------------------

void GPdlPeripheral::Save(MFieldWriter out) const {
    // Restore reads the four words in this same order and with these same widths.
    out.WriteBase<GPeripheralComposite>(*this).Version(kVersion);
    out.PutLong(documentStarted_)
        .PutLong(scanLineBlock_)
        .PutShort(nestingLevel_)
        .PutLong(jobValue_);
}

void GPdlPeripheral::Restore(MFieldReader in) {
    // On a version mismatch the job words and the auxiliary objects keep the values they had.
    if (!in.ReadBase<GPeripheralComposite>(*this).Version(kVersion))
        return;
    in.GetLong(documentStarted_);
    in.GetLong(scanLineBlock_);
    in.GetShort(nestingLevel_);
    in.GetLong(jobValue_);
    for (auto& object : auxiliary_)
        object.reset();
}

bool GPdlPeripheral::IsSameContents(const MPersistentObject* other) const {
    // The write latch, the auxiliary objects, the job builder and the budget take no part in the
    // comparison.
    const auto* driver = dynamic_cast<const GPdlPeripheral*>(other);
    return driver && GPeripheralComposite::IsSameContents(other) &&
           documentStarted_ == driver->documentStarted_ &&
           scanLineBlock_ == driver->scanLineBlock_ && nestingLevel_ == driver->nestingLevel_ &&
           jobValue_ == driver->jobValue_;
}

// --- The pipeline ---------------------------------------------------------------------------

GCountedPtr GPdlPeripheral::Process(GCommand* command) { return GFilter::Process(command); }

GCountedPtr GPdlPeripheral::ApplyCommand(GCommand* command) {
    GCountedPtr current(command);
    if (!command)
        return current;
    const KvClassId id = command->classId();
    // Ends go through the children first, so the driver's own end handling (for a document end,
    // closing and letting go of the channel) runs only after every child has handled the end.
    if (id == GDocumentEnd::kClassId || id == GPageEnd::kClassId) {
        current = PassToChildren(command);
        if (StopsThePass(current))
            return current;
        // The driver applies what the children returned, which need not be the command it was
        // given.
        GCommand* passed = AsCommand(current.Get());
        // For example, an answer of 611 from the driver replaces the passed command by an error
        // command holding it.
        if (const WORD answer = passed->Apply(this))
            current = GCountedPtr(new GErrorCommand(answer, passed, 0));
        return current;
    }
    // For any other command a non-zero answer keeps it from reaching the children.
    if (const WORD answer = command->Apply(this))
        return GCountedPtr(new GErrorCommand(answer, command, 0));
    return PassToChildren(command);
}

WORD GPdlPeripheral::VisitDocumentStart(GDocumentStart* command) {
    // The flag and the builder are set before the channel is taken, so a refusal returns with
    // documentStarted_ already 1, without sizing the budget or entering the document.
    documentStarted_ = 1;
    jobBuilder_ = command->GetJobBuilder();
    if (const WORD refused = TakeDocumentChannel(command))
        return refused;
    SizeMemoryBudget();
    EnterDocument();
    return 0;
}

WORD GPdlPeripheral::VisitDocumentEnd(GDocumentEnd*) { return EndDocumentAndChannel(true); }

WORD GPdlPeripheral::EndDocumentAndChannel(bool closeOwned) {
    documentStarted_ = 0;
    LeaveDocument();
    // An owned channel answers its Close; a borrowed one is not closed, and the answer is 0.
    const WORD answer = closeOwned && OwnsOutputChannel() ? GetOutputChannel()->Close() : WORD(0);
    // The channel is let go of even when Close failed.
    SetOutputChannel(nullptr);
    return answer;
}

WORD GPdlPeripheral::VisitJobAbort(GJobAbort* command) {
    // The abort lets go of the channel whatever the base abort answers.
    documentStarted_ = 0;
    const WORD answer = GFilter::VisitJobAbort(command);
    SetOutputChannel(nullptr);
    return answer;
}

// --- Printer memory -------------------------------------------------------------------------

void GPdlPeripheral::SizeMemoryBudget() {
    GConfiguration* configuration = GetConfiguration();
    // The range counts in kMemoryUnit: a value of 100 gives 1,048,500 bytes, and a negative value
    // is raised to 0 first. With no range attribute the budget is cleared instead.
    auto* range = configuration
                      ? dynamic_cast<GRangeAttribute*>(configuration->FindByKey(keys::kMemoryRange))
                      : nullptr;
    if (range)
        memory_.Reset(kMemoryUnit * DWORD(std::max<SHORT>(range->GetValue(), 0)));
    else
        memory_.Clear();
}

DWORD GPdlPeripheral::ReleaseDeviceMemory(DWORD bytes) { return DWORD(memory_.Release(bytes)); }

DWORD GPdlPeripheral::ReserveDeviceMemory(DWORD bytes) { return DWORD(memory_.Reserve(bytes)); }

// --- What the drivers add -------------------------------------------------------------------

void GPdlPeripheral::DeleteFontByName(const KvCString&) {}

WORD GPdlPeripheral::SetPenPaint(GPaint*) { return 0; }

WORD GPdlPeripheral::SetBrushPaint(GPaint*) { return 0; }

// Masking keeps any n in the table: n = 1 gives 0, n = 16 gives 255, n = 17 wraps to 0, and n = 0
// gives index 15, which is 255.
SHORT GPdlPeripheral::GetLevel(int n) { return kLevels[(n - 1) & 15]; }

BOOL GPdlPeripheral::HasCommandEscape(const KvCString&) { return 0; }

GDeviceFontListComposite* GPdlPeripheral::GetFontListComposite() {
    // Looked up once. Later calls return the same set even if the configuration changes, and a
    // configuration without lists gets a new empty set that fontLists_ holds.
    if (!fontLists_) {
        GConfiguration* configuration = GetConfiguration();
        auto* found = configuration ? dynamic_cast<GDeviceFontListComposite*>(
                                          configuration->FindByKey(keys::kFontLists))
                                    : nullptr;
        fontLists_.Assign(found ? found : new GDeviceFontListComposite);
    }
    // The cast holds because only a GDeviceFontListComposite is ever assigned above.
    return static_cast<GDeviceFontListComposite*>(fontLists_.Get());
}

void GPdlPeripheral::SetAuxiliary(AuxiliarySlot slot, std::unique_ptr<Auxiliary> object) {
    // Move assignment deletes the object the slot held before.
    auxiliary_[size_t(slot)] = std::move(object);
}

GPdlPeripheral::Auxiliary* GPdlPeripheral::GetAuxiliary(AuxiliarySlot slot) const {
    return auxiliary_[size_t(slot)].get();
}

void GPdlPeripheral::TakeInitialGraphicBundle() {
    GState* state = GetState();
    GState* working = GetWorkingState();
    // The bundle is looked up only when the state and the working state are different objects.
    auto* bundle = state && state != working
                       ? dynamic_cast<GState*>(state->FindByKey(keys::kGraphicBundle))
                       : nullptr;
    if (bundle == nullptr || working == nullptr)
        return;
    // The clone is made before the old bundle is removed and deleted. When the working state has
    // no bundle, deleting the null result does nothing.
    MPersistentObject* copy = bundle->CloneTree();
    delete working->RemoveChildByKey(keys::kGraphicBundle);
    working->AddChild(copy);
    // The sections are cleared before the change is announced to this driver.
    ClearSections();
    OnConfigurationChanged(this);
}

// --- Settings attributes ---------------------------------------------------------------------

WORD GPdlPeripheral::VisitValueAttribute(GValueAttribute* attribute) {
    MarkApplied(*attribute);
    return TakePendingError();
}

WORD GPdlPeripheral::VisitStringAttribute(GStringAttribute* attribute) {
    MarkApplied(*attribute);
    return TakePendingError();
}

WORD GPdlPeripheral::VisitEnumAttribute(GEnumAttribute* attribute) {
    // MarkAllUnchanged is used here instead of MarkApplied, so that the options are cleared along
    // with the attribute.
    attribute->MarkAllUnchanged();
    return TakePendingError();
}

WORD GPdlPeripheral::VisitRangeAttribute(GRangeAttribute* attribute) {
    MarkApplied(*attribute);
    return TakePendingError();
}
