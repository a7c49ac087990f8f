/*
 * Implements the job-control writer. Process lets only document starts, document ends and job
 * aborts through, and applies each one back to the writer through the command visitor; a non-zero
 * answer is wrapped in an error command. VisitDocumentStart gets a channel, builds the header with
 * GZKMJobText from the document section and the configuration, lets the children see the command,
 * and then writes the header. VisitDocumentEnd does the same in reverse order with the footer.
 * mediaState_ and jobName_ are the only state kept from one command to the next, and both go into
 * the stored form.
 */
#include "output/jobcontrol/GZKM.h"

#include "graphics/GCommand.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GOutputChannel.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "model/StringConversions.h"
#include "model/peripherals/GDriverCopy.h"
#include "output/jobcontrol/GZKMJobText.h"
#include "persist/MFieldIO.h"

#include <memory>

KV_REGISTER_CLASS(GZKM);

namespace {

// A namespace-scope object, so its constructor runs during static initialisation, before any
// writer exists.
const GDriverCopyInstaller<GZKM> kCopyInstaller;

// AddSections adds the sections in this order: graphic bundle, page template, then document body.
constexpr uint32_t kSections[] = {keys::kGraphicBundle, keys::kPageTemplate, keys::kDocumentBody};

} // namespace

// --- Construction ---------------------------------------------------------------------------

GZKM::GZKM() : GZKM(0) {}

// The key-only construction adds fresh sections to both states, even where a section of the same
// key is already present.
GZKM::GZKM(uint32_t key) : GPeripheralComposite(key) { AddSections(true); }

GZKM::GZKM(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
           const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPeripheralComposite(name, state, configuration, key, addOnKey, languageKind, addOnMode) {
    // Passing false keeps the sections a passed-in working state already has and adds only the
    // missing ones.
    AddSections(false);
}

GZKM::GZKM(const GZKM& other)
    : GPeripheralComposite(other), mediaState_(other.mediaState_), jobName_(other.jobName_) {}

GZKM::~GZKM() = default;

void GZKM::AddSections(bool toState) {
    GState* working = GetWorkingState();
    GState* state = GetState();
    for (uint32_t key : kSections) {
        // With toState false, an existing section of that key is kept, so settings carried in with
        // the working state survive.
        if (working && (toState || !working->FindByKey(key)))
            working->AddChild(std::make_unique<GState>(key));
        if (toState && state)
            state->AddChild(std::make_unique<GState>(key));
    }
    ClearSections();
}

// --- Stored form ----------------------------------------------------------------------------

void GZKM::Save(MFieldWriter out) const {
    // The version word follows the base part; Restore reads the parts back in this same order.
    out.WriteBase<GPeripheralComposite>(*this).Version(kVersion);
    out.PutObject(&mediaState_).PutString(jobName_);
}

void GZKM::Restore(MFieldReader in) {
    // If the version does not match, the read stops here, so mediaState_ and jobName_ keep
    // whatever they held before.
    if (!in.ReadBase<GPeripheralComposite>(*this).Version(kVersion))
        return;
    in.GetInto(mediaState_);
    in.GetString(jobName_);
}

WORD GZKM::Apply(GAttributeVisitor* visitor) {
    // A visitor that is not a command visitor gets answer 0, and nothing is installed.
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    return elements ? elements->VisitZKM(this) : 0;
}

bool GZKM::IsPlainText(const KvCString& text) {
    for (uint32_t i = 0; i < text.length(); ++i) {
        const auto byte = static_cast<unsigned char>(text.data()[i]);
        // Tab is the one control byte allowed; bytes from 0x80 up pass because of the unsigned
        // cast. For example, "\tA" is plain, while "A\"B" and "A\rB" are not.
        if (byte != '\t' && (byte < 0x20 || byte == '"'))
            return false;
    }
    return true;
}

// --- The pipeline ---------------------------------------------------------------------------

GCountedPtr GZKM::Process(GCommand* command) {
    // The command is wrapped before any check, so every early return hands back the same command
    // as a counted pointer.
    GCountedPtr current(command);
    if (!command || !IsEnabled())
        return current;
    const KvClassId id = command->classId();
    if (id != GDocumentStart::kClassId && id != GDocumentEnd::kClassId && id != GJobAbort::kClassId)
        return current;
    // The document section holding 0 under the job-control key switches the writer off for this
    // command; nothing is written and no child is told.
    if (HoldsValue(GetStateSection(keys::kDocumentBody), keys::kJobControlCommands, 0))
        return current;
    // Apply dispatches back into VisitDocumentStart, VisitDocumentEnd or VisitJobAbort.
    if (const WORD answer = command->Apply(this))
        current = GCountedPtr(new GErrorCommand(answer, command, 0));
    return current;
}

void GZKM::OnConfigurationChanged(GFilter* source) {
    // The configuration is rebuilt before the states are shared, so the shared merged state
    // reflects it; dependents are told last.
    RebuildConfiguration();
    ShareMergedStates();
    GFilter::OnConfigurationChanged(source);
}

void GZKM::PassToEveryChild(GCommand* command) {
    for (GFilter* child : GetChildElements()) {
        // The counted reference keeps the child alive for the length of its own Process call.
        const GCountedPtr heldChild(child);
        (void)child->Process(command);
    }
}

WORD GZKM::TakeChannel(GDocumentStart* command) {
    if (command->GetOutputChannel()) {
        // Another's channel, pointed at: this writer neither closes nor aborts it. One it
        // owned from an earlier document goes.
        SetOutputChannel(command->GetSharedOutputChannel());
        return 0;
    }
    // With no channel carried, one is got from the device-query providers and owned by this
    // writer.
    AdoptOutputChannel(
        GOutputChannel::FromDeviceQuery(command->GetJobBuilder(), command->GetDeviceName()));
    if (!GetOutputChannel())
        return GOutputChannel::kNoChannel;
    // The channel is attached to the command before Open, so the driver after this writer writes
    // into the same channel behind the header.
    command->SetOutputChannel(GetSharedOutputChannel());
    return GetOutputChannel()->Open(command->GetDocumentName());
}

WORD GZKM::VisitDocumentStart(GDocumentStart* command) {
    if (const WORD refused = TakeChannel(command))
        return refused;

    KvCString name;
    NarrowString(command->GetDocumentName(), name);
    // A name with a control byte or a double quote is dropped, so both the job line and the footer
    // carry empty quotes.
    jobName_ = IsPlainText(name) ? name : KvCString();

    // The header is built in memory; nothing reaches the channel until the single Write below.
    GZKMJobText header(GetStateSection(keys::kDocumentBody), GetConfiguration());
    header.AppendOpening(jobName_);
    header.AppendJobSettings();
    header.AppendOutputSettings();
    // Media entries from the previous document are dropped before the children see this start.
    mediaState_.RemoveAllChildren();

    // The extra lines and the language line are appended only after the children's pass, so the
    // language is read from the working state as the children leave it.
    PassToEveryChild(command);
    header.AppendExtraLines();
    header.AppendLanguage(GetWorkingState());

    const std::string& text = header.Text();
    DWORD written = 0;
    // If the write fails, the writer returns before EnterDocument and so stays outside the
    // document; the channel it took is kept.
    if (const WORD failed =
            GetOutputChannel()->Write(KvCString(text.data(), uint32_t(text.size())), &written))
        return failed;
    EnterDocument();
    return 0;
}

WORD GZKM::VisitDocumentEnd(GDocumentEnd* command) {
    // The writer leaves the document before the children are told and before the footer is
    // written.
    LeaveDocument();
    PassToEveryChild(command);
    GZKMJobText footer(GetStateSection(keys::kDocumentBody), GetConfiguration());
    footer.AppendFooter(jobName_);
    const std::string& text = footer.Text();
    WORD answer = 0;
    if (GOutputChannel* channel = GetOutputChannel()) {
        DWORD written = 0;
        answer = channel->Write(KvCString(text.data(), uint32_t(text.size())), &written);
        // The channel is closed only when the footer was written and this writer owns the channel;
        // a carried channel stays open for its owner.
        if (answer == 0 && OwnsOutputChannel())
            answer = channel->Close();
    } else {
        // With no channel, nothing is written and the answer is kNoChannel.
        answer = GOutputChannel::kNoChannel;
    }
    // The document is over: an owned channel goes, another's is no longer pointed at.
    SetOutputChannel(nullptr);
    return answer;
}

WORD GZKM::VisitJobAbort(GJobAbort* command) {
    LeaveDocument();
    (void)GFilter::VisitJobAbort(command);
    SetOutputChannel(nullptr);
    return 0;
}

WORD GZKM::VisitMedia(GMedia* media) {
    // A null entry is ignored. The state keeps a duplicate, not the caller's object.
    if (media)
        mediaState_.AddChild(media->duplicate());
    return 0;
}
