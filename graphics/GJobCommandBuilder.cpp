/*
 * Turns a print job's settings into the commands a job peripheral processes. Setup derives the
 * per-job flags (output driver, TrueType handling, output mode, colour and capability flags) from
 * the job settings, the configuration and the peripheral, then clears the drawing state. The path,
 * clip and state-save calls build path graphics and a graphic bundle that later graphics share;
 * once a bundle is shared, the next change starts a fresh one. Every command goes out through
 * Send, which gives the forwarding holder first say, hands the command to the peripheral, and
 * turns any error commands in the answer into an error id and a failed job. Document and page
 * starts carry states built from the settings sections, with paper sizes turned into media and
 * copies split between document and page.
 */
#include "graphics/GJobCommandBuilder.h"

#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GCommand.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GJoint.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPathGraphic.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GCustomMediaSize.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GShortGeometry.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/GBinaryData.h"
#include "persist/MChildIterator.h"
#include "winnt40/services/GDriverObjectBase.h"

#include <atomic>
#include <optional>

namespace {

// This is process-wide and swapped atomically, so InstallLookup and FindById may run on different
// threads.
std::atomic<GJobCommandBuilder::Lookup> gLookup{nullptr};

// The lookup tolerates null, so a chain such as Find(Find(a, k1), k2) stops quietly at the first
// missing level.
MPersistentObject* Find(MPersistentObject* in, uint32_t key) {
    return in ? in->FindByKey(key) : nullptr;
}

// A copy of the attribute of key added to the state, when there is one.
void AddCopy(GState& state, MPersistentObject* from, uint32_t key) {
    if (MPersistentObject* found = Find(from, key))
        state.AddChild(found->CloneTree());
}

bool TestBit(MPersistentObject* set, DWORD bit) {
    // Anything that is not a capabilities object, null included, answers false.
    auto* capabilities = dynamic_cast<GCapabilities*>(set);
    return capabilities && capabilities->TestBit(bit);
}

// The custom size of that id in the list setting 276, or null.
GCustomMediaSize* FindCustomSize(MPersistentObject* settings, WORD id) {
    MPersistentObject* list = Find(settings, keys::kCustomSizes);
    if (!list)
        return nullptr;
    // The iterator is owned here. The size found is returned without cloning, so it stays owned by
    // the settings.
    std::unique_ptr<MChildIterator> children(list->NewChildIterator());
    while (children && children->Advance()) {
        auto* size = dynamic_cast<GCustomMediaSize*>(children->Current());
        if (size && size->GetId() == id)
            return size;
    }
    return nullptr;
}

// The ids above this one, up to kLastUserFormId, name entries of the custom size list; this id
// itself names the single custom size built from the width and length settings.
constexpr WORD kCustomSizeId = 0x4000;
constexpr WORD kLastUserFormId = 0x43E7;

} // namespace

// --- Forwarding holder -----------------------------------------------------------------------

void GJobCommandBuilder::ForwardingHolder::Attach(Target* target, DWORD argument) {
    // reset destroys the previous target before the new one is told of its holder; attaching null
    // leaves no target.
    target_.reset(target);
    if (target_)
        target_->Attach(this, argument);
}

WORD GJobCommandBuilder::ForwardingHolder::Check(const GCommand* command) {
    // With no token outstanding, the target's status decides, and a non-zero status makes Send
    // refuse the command.
    if (!token_)
        return Query();
    // While a token is set, every command passes. The token command itself clears the token, so
    // checking starts again with the next command.
    if (token_ == command)
        token_ = nullptr;
    return 0;
}

WORD GJobCommandBuilder::ForwardingHolder::Query() { return target_ ? target_->Status() : 0; }

WORD GJobCommandBuilder::ForwardingHolder::Poll(DWORD argument) {
    // This answers 2 when there is no target or the target refuses; a refusing target has Status
    // called and is then destroyed.
    if (!target_)
        return 2;
    if (target_->Accepts(argument))
        return 1;
    target_->Status();
    target_.reset();
    return 2;
}

GJobCommandBuilder::Target*
GJobCommandBuilder::ForwardingHolder::TargetIfAccepting(DWORD argument) {
    return target_ && target_->Accepts(argument) ? target_.get() : nullptr;
}

// --- Builder -----------------------------------------------------------------------------------

GJobCommandBuilder::GJobCommandBuilder() : defaultColor_(255, 255, 255, 255) {}

GJobCommandBuilder::~GJobCommandBuilder() = default;

MPersistentObject* GJobCommandBuilder::Section(uint32_t key) { return Find(GetJobSettings(), key); }

MPersistentObject* GJobCommandBuilder::Capabilities(uint32_t key) {
    return Find(Find(GetJobConfiguration(), keys::kCapabilities), key);
}

bool GJobCommandBuilder::IsOutputMode(DWORD x) const {
    // Mode 3 holds for every x, mode 2 only for x = 0, and mode 1 for none.
    return outputMode_ == 3 || (outputMode_ == 2 && x == 0);
}

void GJobCommandBuilder::Setup() {
    GState* settings = GetJobSettings();
    MPersistentObject* job = Section(keys::kJobSection);
    GJobPeripheral* peripheral = GetJobPeripheral();
    // The order of the helpers below matters. SetupTrueTypeFormat reads postScript_, and
    // SetupCapabilityFlags reads outputClassId_, both set by SetupOutputDriver.
    // SetupCapabilityFlags also reads outputMode_ through IsOutputMode, which SetupOutputMode
    // sets.
    const DWORD flags = GetJobFlags();

    // 1. The job's own state.
    jobState_ = 0;
    // The words and the document flags are reset here; OnAttach clears the document flags again
    // after Setup.
    words_[0] = words_[1] = 0;
    documentPending_ = documentOpen_ = 0;
    currentColor_ = defaultColor_;
    capStyle_ = defaultCap_;
    jointStyle_ = defaultJoint_;
    miterLimit_ = defaultMiterLimit_;

    // 2.
    trueTypeAsBitmaps_ = HoldsValue(job, keys::kTrueTypeAsBitmaps, 1) ? 1 : 0;
    // SetupTrueTypeFormat may later override the TrueType-as-bitmaps flag set just above when the
    // driver is PostScript.
    watermarkGrayscale_ = HoldsValue(job, keys::kWatermarkGrayscale, 1) ? 1 : 0;

    // 3. and 4.
    SetupOutputDriver(peripheral);
    // 5.
    SetupTrueTypeFormat(job, GetJobConfiguration());
    // 6. to 8.
    SetupOutputMode(job, flags, peripheral);

    // 9.
    if (const auto value = ValueOf(job, keys::kColourMode))
        colourMode_ = *value == 0 ? 1 : *value == 3 ? 2 : 0;

    // 10.
    SetupCapabilityFlags(flags);

    // 11.
    jobModeFlag_ = 0;
    // This applies only to PostScript output with job flag 0x20000. A booklet value or a non-zero
    // pages-per-sheet value raises jobModeFlag_, which makes BuildDocumentState zero the booklet
    // paper instead of converting it.
    if ((flags & 0x20000) && postScript_) {
        if (ValueOf(settings, keys::kBooklet).value_or(0) != 0 ||
            ValueOf(Section(keys::kPageLayout), keys::kPagesPerSheet).value_or(0) != 0)
            jobModeFlag_ = 1;
    }

    // 12. The drawing state.
    documentState_.reset();
    // The bundle under construction is not touched here; only OnDetach drops it.
    ClearDrawingState();
}

void GJobCommandBuilder::SetupOutputDriver(GJobPeripheral* peripheral) {
    outputClassId_ = peripheral ? peripheral->OutputDriverClassId() : 0;
    // A peripheral that answers 0, or no peripheral at all, falls back to the default output
    // driver class.
    if (outputClassId_ == 0)
        outputClassId_ = kOutputDriverClassId;
    postScript_ = peripheral && peripheral->OutputDriverIsClassId(kPostScriptClassId) ? 1 : 0;
    const bool xl = peripheral && peripheral->OutputDriverIsClassId(kXLDriverClassId);
    pageWord_ = kPageWord;
    passThroughAllowed_ = 0;
    // Pass-through is allowed only when pass-through capabilities exist and their bit 0 is clear;
    // for the XL driver, pass-through data must also be set.
    if (MPersistentObject* passThrough = Capabilities(keys::kPassThroughCapabilities)) {
        if (!TestBit(passThrough, 0) && (!xl || IsPassThroughDataSet()))
            passThroughAllowed_ = 1;
    }
}

void GJobCommandBuilder::SetupTrueTypeFormat(MPersistentObject* job,
                                             MPersistentObject* configuration) {
    // 0xFFFF stays for non-PostScript drivers and for PostScript jobs that have no format setting.
    trueTypeFormat_ = 0xFFFF;
    fontSubstitution_ = 0;
    if (!postScript_)
        return;
    // Every present value first clears the bitmap flag set in Setup. Value 0 takes format 1 or 0
    // from the configuration's bitmap-fonts-only value, value 1 gives format 1 with TrueType sent
    // as bitmaps, and any other value gives format 2.
    if (const auto value = ValueOf(job, keys::kPSTrueTypeFormat)) {
        trueTypeAsBitmaps_ = 0;
        trueTypeFormat_ = 2;
        if (*value == 0) {
            trueTypeFormat_ = ValueOr(configuration, keys::kBitmapFontsOnly, 0) != 0 ? 1 : 0;
        } else if (*value == 1) {
            trueTypeAsBitmaps_ = 1;
            trueTypeFormat_ = 1;
        }
    }
    // Substitution values outside 0..2 leave it at 0.
    if (const auto value = ValueOf(job, keys::kPSSubstitution); value && *value >= 0 && *value <= 2)
        fontSubstitution_ = static_cast<WORD>(*value);
}

void GJobCommandBuilder::SetupOutputMode(MPersistentObject* job, DWORD flags,
                                         GJobPeripheral* peripheral) {
    const auto mode = ValueOf(job, keys::kOutputMode);
    // A setting from 1 to 3 wins. Otherwise flag 0x200000 gives 3, then flag 0x400000 gives 2, and
    // anything else gives 1. For example, no setting with flags 0x600000 gives 3.
    if (mode && *mode >= 1 && *mode <= 3)
        outputMode_ = static_cast<WORD>(*mode);
    else if (flags & 0x200000)
        outputMode_ = 3;
    else if (flags & 0x400000)
        outputMode_ = 2;
    else
        outputMode_ = 1;
    // Modes 1 and 2 fall back to 3 when a flag asks for output bit 1 or 2 and the output
    // capabilities lack it; missing capabilities count as lacking every bit.
    if (outputMode_ != 3) {
        MPersistentObject* output = Capabilities(keys::kOutputCapabilities);
        if (((flags & 0x4000000) && !TestBit(output, 1)) ||
            ((flags & 0x8000000) && !TestBit(output, 2)))
            outputMode_ = 3;
    }

    // The page scale flag.
    if (MPersistentObject* device = Capabilities(keys::kDeviceCapabilities)) {
        // The peripheral's job-mode answer turns page scaling on unless the device capability bit
        // for the mode is set (bit 1 for mode 1, bit 4 otherwise). Without device capabilities the
        // flag is not touched here.
        const DWORD answer = peripheral && peripheral->QueryJobMode() ? 1 : 0;
        if (outputMode_ == 1)
            pageScaleFlag_ = TestBit(device, 1) ? 0 : answer;
        else
            pageScaleFlag_ = TestBit(device, 4) ? 0 : answer;
    }
}

void GJobCommandBuilder::SetupCapabilityFlags(DWORD flags) {
    jobFlagC_ = jobFlagD_ = 0;
    // C needs bit 1 of its capabilities. D needs bit 9 of its own capabilities, output mode 1, and
    // not flag 0x800000 together with C off. Whenever D is refused, C is cleared as well.
    if (TestBit(Capabilities(keys::kJobFlagCCapabilities), 1))
        jobFlagC_ = 1;
    if (TestBit(Capabilities(keys::kJobFlagDCapabilities), 9) && !IsOutputMode(0) &&
        !((flags & 0x800000) && jobFlagC_ == 0))
        jobFlagD_ = 1;
    else
        jobFlagC_ = 0;
    // The XL driver with job flag 0x8 clears both flags whatever was decided above.
    if (outputClassId_ == kXLDriverClassId && (flags & 0x8))
        jobFlagC_ = jobFlagD_ = 0;
}

void GJobCommandBuilder::ClearDrawingState() {
    // This drops the path nesting, the saved states and the clip, and forgets the last cap, joint
    // and miter, so RestoreGraphicState puts them into the bundle again.
    pathDepth_ = 0;
    currentPath_ = GCountedPtr();
    pathStack_.clear();
    savedStates_.clear();
    clip_.reset();
    // The state word goes back to its default, not to 0.
    stateWord_ = stateWordDefault_;
    cap_ = GCountedPtr();
    joint_ = GCountedPtr();
    miter_ = GCountedPtr();
}

// --- Paths, clip and graphic state ------------------------------------------------------------

GPathGraphic* GJobCommandBuilder::GetCurrentPath() const {
    // The static_cast holds because currentPath_ is only ever set by BeginPath to a new path
    // graphic or by EndPath from the stack of such paths.
    return static_cast<GPathGraphic*>(currentPath_.Get());
}

DWORD GJobCommandBuilder::BeginPath() {
    // Only an open path becomes an outer path; one left over at depth 0 is released.
    if (currentPath_ && pathDepth_ > 0)
        pathStack_.push_back(currentPath_);
    // Each path starts with no bundle and key 0. The answer is the new depth, for example 1 for
    // the first open path.
    currentPath_ = GCountedPtr(new GPathGraphic(nullptr, 0));
    return ++pathDepth_;
}

DWORD GJobCommandBuilder::EndPath(DWORD argument) {
    // The depth never goes below 0, so an unmatched end leaves it at 0.
    if (pathDepth_ > 0)
        --pathDepth_;
    // With no path open, only the depth changes.
    if (!currentPath_)
        return pathDepth_;
    // inner keeps the path alive while it is attached to its outer path or emitted.
    GCountedPtr inner = std::move(currentPath_);
    // The current path is cleared explicitly, so it is empty whatever a moved-from pointer holds.
    currentPath_ = GCountedPtr();
    // A nested path joins the outer one as a child, marked with SetPathFlag when ClosePathFigure
    // accepts the argument. For example, begin, begin, end takes the depth from 2 to 1 and adds
    // the inner path to the first. At depth 0, or with no outer path, the path is emitted.
    if (pathDepth_ > 0 && !pathStack_.empty()) {
        if (ClosePathFigure(argument))
            static_cast<GPathGraphic*>(inner.Get())->SetPathFlag();
        currentPath_ = std::move(pathStack_.back());
        pathStack_.pop_back();
        currentPath_->AddChild(inner.Get());
    } else {
        EmitPath(static_cast<GPathGraphic*>(inner.Get()), argument);
    }
    return pathDepth_;
}

// This is copy-on-share. A ReferenceWord above 0 means a graphic holds the bundle, so a new empty
// bundle is started, and attributes put in earlier are not carried over.
GGraphicBundle* GJobCommandBuilder::GetGraphicBundle() {
    // Shared with a graphic already: later changes must not reach it.
    if (!bundle_ || bundle_->ReferenceWord() > 0)
        bundle_ = GCountedPtr(new GGraphicBundle());
    return static_cast<GGraphicBundle*>(bundle_.Get());
}

// Every attribute change goes through here, so the share check in GetGraphicBundle runs first.
void GJobCommandBuilder::PutIntoBundle(MPersistentObject* attribute) {
    GetGraphicBundle()->AddChild(attribute);
}

void GJobCommandBuilder::SetClip(DWORD fillRule, DWORD kind) {
    // Kind 0 saves the graphic state, kind 1 restores it, kinds 2 and 3 set a clip, and any other
    // kind is ignored.
    if (kind == 0) {
        SaveGraphicState();
        return;
    }
    if (kind == 1) {
        RestoreGraphicState();
        return;
    }
    if (kind != 2 && kind != 3)
        return;
    // With no current path, the clip becomes the whole page and the remembered clip is dropped.
    if (!currentPath_) {
        clip_.reset();
        PutIntoBundle(new GClipToPage(keys::kClip));
        return;
    }
    // Kind 3 gives region 1 with rule 0; kind 2 gives region 0 with rule 1, or rule 0 when
    // fillRule is 1.
    LONG region = 0;
    LONG rule = 1;
    if (kind == 3) {
        region = 1;
        rule = 0;
    } else if (fillRule == 1) {
        rule = 0;
    }
    // The path is cloned for the clip, and the clip is cloned again for the bundle, so clip_ stays
    // private for SaveGraphicState.
    auto* copy = static_cast<GPathGraphic*>(currentPath_->CloneTree());
    clip_ = std::make_unique<GClipToPath>(copy, region, rule, keys::kClip);
    PutIntoBundle(clip_->CloneTree());
    // The clip uses up the path, so the next drawing starts without one.
    currentPath_ = GCountedPtr();
}

void GJobCommandBuilder::SaveGraphicState() {
    // This pushes the styles, the miter limit, the state word and a clone of the clip; the bundle
    // itself is not changed.
    savedStates_.push_back(
        SavedState{capStyle_, jointStyle_, miterLimit_, stateWord_,
                   std::unique_ptr<GClipAttribute>(
                       clip_ ? static_cast<GClipAttribute*>(clip_->CloneTree()) : nullptr)});
}

void GJobCommandBuilder::RestoreGraphicState() {
    // A restore with no matching save is ignored.
    if (savedStates_.empty())
        return;
    SavedState saved = std::move(savedStates_.back());
    savedStates_.pop_back();
    capStyle_ = saved.cap;
    jointStyle_ = saved.joint;
    miterLimit_ = saved.miterLimit;
    stateWord_ = saved.stateWord;
    clip_ = std::move(saved.clip);

    // cap_, joint_ and miter_ remember the last attributes put into the bundle, so only styles
    // that differ are put in again; for example, a saved cap equal to the last one sent makes no
    // new GCap.
    auto* lastCap = static_cast<GCap*>(cap_.Get());
    if (!lastCap || lastCap->GetCap() != capStyle_) {
        cap_ = GCountedPtr(new GCap(capStyle_, keys::kCap));
        PutIntoBundle(cap_.Get());
    }
    // Joint style 0 is the miter joint, kept in miter_. A new miter is made only when the limit
    // changed, but it is put in again whenever joint_ pointed to another joint.
    if (jointStyle_ == 0) {
        auto* lastMiter = static_cast<GMiterJoint*>(miter_.Get());
        if (!lastMiter || lastMiter->GetMiterLimit() != miterLimit_ ||
            joint_.Get() != miter_.Get()) {
            if (!lastMiter || lastMiter->GetMiterLimit() != miterLimit_)
                miter_ = GCountedPtr(new GMiterJoint(miterLimit_, keys::kJoint));
            joint_ = miter_;
            PutIntoBundle(miter_.Get());
        }
    } else {
        // A plain joint is made when there is none, when the last joint was the miter, or when the
        // style changed.
        auto* lastJoint = dynamic_cast<GJoint*>(joint_.Get());
        if (!lastJoint || joint_.Get() == miter_.Get() || lastJoint->GetJoint() != jointStyle_) {
            joint_ = GCountedPtr(new GJoint(jointStyle_, keys::kJoint));
            PutIntoBundle(joint_.Get());
        }
    }
    // The clip is always put in again: a clone of the restored clip, or the whole page when none
    // was saved.
    PutIntoBundle(clip_ ? clip_->CloneTree() : new GClipToPage(keys::kClip));
}

// --- Gray conversion -----------------------------------------------------------------------

BYTE GJobCommandBuilder::GrayByLuminance(BYTE red, BYTE green, BYTE blue) const {
    return GGrayConversion::GrayByLuminance(red, green, blue);
}

BYTE GJobCommandBuilder::GrayByWeights(BYTE red, BYTE green, BYTE blue) const {
    return grayConversion_.GrayByWeights(red, green, blue);
}

BYTE GJobCommandBuilder::GrayByTables(BYTE red, BYTE green, BYTE blue) const {
    return grayConversion_.GrayByTables(red, green, blue);
}

void GJobCommandBuilder::SetGrayConversion(DWORD mode) {
    // Luminance is the fallback for every failure below: no peripheral, no gray data, a short
    // weight block, tables that do not load, or any other mode.
    gray_ = &GJobCommandBuilder::GrayByLuminance;
    GJobPeripheral* peripheral = GetJobPeripheral();
    MPersistentObject* composite =
        Find(peripheral ? peripheral->GetConfiguration() : nullptr, keys::kGrayData);
    if (!composite)
        return;
    // Mode 2 needs at least 4 bytes, read as the shift followed by the red, green and blue
    // weights.
    if (mode == 2) {
        auto* weights = dynamic_cast<GBinaryData*>(composite->FindByKey(keys::kGrayWeights));
        if (weights && weights->Size() >= 4) {
            const BYTE* w = weights->Data();
            grayConversion_.SetGrayWeights(w[0], w[1], w[2], w[3]);
            gray_ = &GJobCommandBuilder::GrayByWeights;
        }
    } else if (mode == 1) {
        // Mode 1 switches to the tables only when all five loaded.
        auto* tables = dynamic_cast<GBinaryData*>(composite->FindByKey(keys::kGrayTables));
        if (tables && grayConversion_.LoadGrayTables(tables->Data(), tables->Size()))
            gray_ = &GJobCommandBuilder::GrayByTables;
    }
}

// --- Sending -------------------------------------------------------------------------------

WORD GJobCommandBuilder::Send(GCommand* command) {
    // Held from here on, so that a refused command goes as a sent one does.
    const GCountedPtr held(command);
    // A non-zero word from the holder is answered as it is, and the command is still released
    // through held.
    if (const WORD refused = holder_.Check(command))
        return refused;
    GJobPeripheral* peripheral = GetJobPeripheral();
    // Without a peripheral, the job fails.
    if (!peripheral) {
        jobState_ = kJobFailed;
        return kNoPeripheral;
    }
    // The peripheral's answer is either an error command itself or is searched for error commands
    // among its children.
    GCountedPtr result = peripheral->Process(command);
    WORD answer = 0;
    bool failed = false;
    // The first error id that is not 0 answers; the first error that knows its cause tells it.
    const auto take = [&](const GErrorCommand& error) {
        failed = true;
        // For example, errors with ids 0, 7 and 9 answer 7.
        if (answer == 0)
            answer = error.GetErrorId();
        // StartJob clears fileFailure_, so within a document the first known cause is kept.
        if (!fileFailure_.known())
            fileFailure_ = error.GetFileFailure();
    };
    if (result) {
        std::unique_ptr<MPersistentObject> errors;
        if (result->classId() == GErrorCommand::kClassId) {
            take(*static_cast<GErrorCommand*>(result.Get()));
        } else {
            // The selection is owned here and deleted at the end of the block.
            errors.reset(result->SelectByClassId(GErrorCommand::kClassId));
            ForEachChild(errors.get(), [&](MPersistentObject& error) {
                take(static_cast<GErrorCommand&>(error));
            });
        }
    }
    // Any error, even one with id 0, aborts the job at the peripheral and fails it, so a failure
    // can answer 0. The abort's own answer is not examined.
    if (failed) {
        peripheral->Process(new GJobAbort(0));
        jobState_ = kJobFailed;
    }
    return answer;
}

WORD GJobCommandBuilder::FlushPendingPageStart() {
    // The pending flag is cleared and the page marked started whatever Send answered.
    if (!pageStartPending_)
        return 0;
    const WORD answer = Send(MakePageStart());
    pageStartPending_ = 0;
    pageStarted_ = 1;
    return answer;
}

WORD GJobCommandBuilder::Submit(GCommand* command) {
    const GCountedPtr held(command);
    // The job check comes first, then any deferred page start, so within Submit a page's start
    // goes out before the command. Either refusal releases the command through held.
    if (const WORD refused = CheckJob())
        return refused;
    if (const WORD refused = FlushPendingPageStart())
        return refused;
    return Send(command);
}

void GJobCommandBuilder::RequestDocument(const KvWString& documentName,
                                         const KvWString& deviceName) {
    documentName_ = documentName;
    deviceName_ = deviceName;
    // This only records the names; StartJob sends the document start.
    documentPending_ = 1;
}

WORD GJobCommandBuilder::StartJob() {
    // Without a RequestDocument first, the job fails.
    if (!documentPending_) {
        jobState_ = kJobFailed;
        return kNoDocumentPending;
    }
    GJobPeripheral* peripheral = GetJobPeripheral();
    // A peripheral used by an earlier document is reset before it is reused.
    if (peripheral && peripheralUsed_)
        peripheral->Reset();
    fileFailure_ = {};
    const WORD answer = Send(MakeDocumentStart(documentName_, deviceName_));
    peripheralUsed_ = true;
    // A refused start fails the job, but the document is still marked open and the request
    // consumed.
    if (answer != 0)
        jobState_ = kJobFailed;
    documentOpen_ = 1;
    documentPending_ = 0;
    return answer;
}

WORD GJobCommandBuilder::SubmitNoCommand() {
    // This sends only when page scaling is on and this is not the page whose scale was just taken.
    // For example, scalePage_ 3 with pageCounter_ 3 sends nothing.
    if (!pageScaleFlag_ || (scalePage_ != 0 && scalePage_ == pageCounter_))
        return 0;
    return Submit(new GNoCommand(0));
}

WORD GJobCommandBuilder::PassThrough(const void* data, WORD length, WORD targetClassId,
                                     BOOL withBundle, BOOL tokenFlag, BOOL submitFlag) {
    auto* command = new GPassThroughCommand(data, length, targetClassId, 0);
    // withBundle gives the command a bundle holding the PostScript scale-application value 1.
    if (withBundle) {
        auto* bundle = new GGraphicBundle();
        bundle->AddChild(new GValueAttribute(1, keys::kPSScaleApplication));
        command->SetBody(bundle);
    }
    // The holder then passes every command until this one comes back through Send.
    if (tokenFlag)
        holder_.SetToken(command);
    // For PostScript without submitFlag, the command skips the job check and any pending page
    // start.
    if (postScript_ && !submitFlag)
        return Send(command);
    return Submit(command);
}

GExtensionHooks* GJobCommandBuilder::GetExtensionLoader() {
    // This answers null unless the printer context is a driver object.
    auto* owner = dynamic_cast<GDriverObjectBase*>(GetPrinterContext());
    return owner ? owner->GetExtensionHooks() : nullptr;
}

DWORD GJobCommandBuilder::MakeWatermarkFont(const GWatermarkFontDescription&, GShortPair) {
    // No watermark font is made here; the answer is 0.
    return 0;
}

void GJobCommandBuilder::ReleaseWatermarkFont(DWORD) {}

GCommand* GJobCommandBuilder::MakeWatermarkGraphic(KvWString, DWORD, GShortPair, const GRGBColor&,
                                                   const GMedia&, SHORT) {
    // No watermark graphic is built here; the answer is null.
    return nullptr;
}

// --- Document and page ---------------------------------------------------------------------

GState* GJobCommandBuilder::BuildDocumentState() {
    GState* settings = GetJobSettings();
    MPersistentObject* job = Section(keys::kJobSection);
    MPersistentObject* document = Section(keys::kDocumentSection);
    // Copies are pushed into the sections before the document section is cloned, so the clone
    // carries them.
    PrepareSections(job, document, Section(keys::kPageSection), Section(keys::kInstalledOptions));

    auto* state = document ? dynamic_cast<GState*>(document->CloneTree()) : nullptr;
    // A missing document section starts an empty state under the document key.
    if (!state)
        state = new GState(keys::kDocumentSection);
    AddCopy(*state, settings, keys::kEdgeToEdge);
    // The paper size value is turned into a media attribute here.
    PageMediaAdjust(state, Section(keys::kInstalledOptions));

    auto takeAndConvert = [&](uint32_t from, uint32_t to, bool zeroOnly) {
        std::unique_ptr<MPersistentObject> taken(state->RemoveChildByKey(from));
        auto* value = dynamic_cast<GValueAttribute*>(taken.get());
        // A child under the key that is not a value is put back unchanged.
        if (!value) {
            if (taken)
                state->AddChild(taken.release());
            return;
        }
        // A value that makes no paper size goes on as 0, as does every value when only the
        // zero is asked for.
        if (!zeroOnly) {
            // A value naming a size that MakeMedia finds goes in as media under the to key; an
            // unknown size goes back as 0 under the from key.
            if (GMedia* media = MakePaperSizeAttribute(static_cast<WORD>(value->GetValue()))) {
                media->SetKey(to);
                state->AddChild(media);
                return;
            }
        }
        value->SetValue(0);
        state->AddChild(taken.release());
    };
    if (HoldsValue(settings, keys::kPrintOnOtherPaper, 1))
        takeAndConvert(keys::kTargetPaper, keys::kTargetMedia, false);
    // Booklet values 1 and 2 convert the booklet paper; with jobModeFlag_ set, the value is zeroed
    // instead.
    if (HoldsValue(settings, keys::kBooklet, 1) || HoldsValue(settings, keys::kBooklet, 2))
        takeAndConvert(keys::kBookletPaper, keys::kBookletMedia, jobModeFlag_ != 0);

    for (uint32_t key : {keys::kTrueTypeAsBitmaps, keys::kColourMode, keys::kRasterCompression,
                         keys::kCompressionChoice})
        AddCopy(*state, settings, key);
    // The treatment and the presets are copied only when the main Tintara setting exists.
    if (Find(settings, keys::kTintara)) {
        for (uint32_t key : {keys::kColourTreatment, keys::kTintara, keys::kTintaraPreset,
                             keys::kTintaraTransparencyPreset})
            AddCopy(*state, settings, key);
    }
    if (MPersistentObject* gray = Find(settings, keys::kGrayConversion)) {
        state->AddChild(gray->CloneTree());
        // Gray value 22 selects table conversion. Any other value selects mode 0, which stays on
        // luminance.
        SetGrayConversion(HoldsValue(settings, keys::kGrayConversion, 22) ? 1 : 0);
    }
    AddCopy(*state, settings, keys::kResolutionEnhancement);
    if (postScript_) {
        for (uint32_t key : {keys::kPSPrinterScreen, keys::kPSScreenAngle, keys::kPSScreenFrequency,
                             keys::kPSTrueTypeFormat, keys::kPSSubstitution, keys::kColourEmulation,
                             keys::kAutomaticCalibration})
            AddCopy(*state, settings, key);
    }
    // These two are always added: the watermark selection (or its placement-2 fallback) and the
    // raw-mode value taken from words_[1].
    state->AddChild(GetWatermarkSelection());
    state->AddChild(new GValueAttribute(static_cast<SHORT>(words_[1]), keys::kPSRawMode));
    return state;
}

GDocumentStart* GJobCommandBuilder::MakeDocumentStart(const KvWString& documentName,
                                                      const KvWString& deviceName) {
    // Page numbering and the scaled page restart with each document; the builder itself is passed
    // to the start command.
    scalePage_ = 0;
    pageCounter_ = 0;
    return new GDocumentStart(documentName, deviceName, this, BuildDocumentState(), 0);
}

GDocumentEnd* GJobCommandBuilder::MakeDocumentEnd() { return new GDocumentEnd(0); }

GPageStart* GJobCommandBuilder::MakePageStart() {
    // The page is counted before the state is built, so the first page is 1 and PageMediaAdjust
    // sees that number.
    ++pageCounter_;
    MPersistentObject* page = Section(keys::kPageSection);
    MPersistentObject* document = Section(keys::kDocumentSection);
    MPersistentObject* job = Section(keys::kJobSection);
    auto* state = page ? dynamic_cast<GState*>(page->CloneTree()) : nullptr;
    if (!state)
        state = new GState(keys::kPageSection);
    for (uint32_t key : {keys::kOrientation, keys::kPaperSize, keys::kResolution, keys::kDuplex})
        AddCopy(*state, document, key);
    // Page 1, a job without first-page-own-paper, or a set pageSourceFlag_ uses the job's paper
    // source. Any other page uses the other-pages source, re-keyed as the paper source.
    if (pageCounter_ < 2 || !HoldsValue(job, keys::kFirstPageOwnPaper, 1) || pageSourceFlag_) {
        AddCopy(*state, job, keys::kPaperSource);
    } else if (MPersistentObject* later = Find(job, keys::kOtherPagesSource)) {
        MPersistentObject* copy = later->CloneTree();
        copy->SetKey(keys::kPaperSource);
        state->AddChild(copy);
    }
    // For a page, the job section supplies the media type name.
    PageMediaAdjust(state, job);

    pageScaled_ = 0;
    // The document state is built at most once until Setup, OnAttach or OnDetach drops it, and it
    // is reused for each page's scale.
    if (pageScaleFlag_) {
        if (!documentState_)
            documentState_.reset(BuildDocumentState());
        if (GJobPeripheral* peripheral = GetJobPeripheral()) {
            pageScale_ = peripheral->GetScale(documentState_.get(), state, pageCounter_);
            scalePage_ = pageCounter_;
            // A scale of exactly 1, or exactly 0, on both axes counts as unscaled. For example,
            // (0.5, 0.5) or (1, 0) marks the page as scaled.
            const bool one = pageScale_.x == 1.0f && pageScale_.y == 1.0f;
            const bool zero = pageScale_.x == 0.0f && pageScale_.y == 0.0f;
            pageScaled_ = one || zero ? 0 : 1;
        }
    }
    return new GPageStart(state, 0);
}

GPageEnd* GJobCommandBuilder::MakePageEnd() {
    auto* state = new GState(keys::kPageSection);
    // Only the page copies travel with the end command. The scaled page is forgotten and the page
    // word reset.
    AddCopy(*state, Section(keys::kPageSection), keys::kPageCopies);
    if (pageScaleFlag_)
        scalePage_ = 0;
    pageWord_ = kPageWord;
    return new GPageEnd(state, 0);
}

// --- Copies ---------------------------------------------------------------------------------

void GJobCommandBuilder::ClampCopies() {
    // The value is changed in place in the job section. A negative count becomes 1, and a count
    // above the configuration's range maximum becomes that maximum, so 150 with a maximum of 99
    // gives 99. The sections are then prepared again.
    if (auto* copies = FindValue(Section(keys::kJobSection), keys::kCopies)) {
        if (copies->GetValue() < 0)
            copies->SetValue(1);
        GJobPeripheral* peripheral = GetJobPeripheral();
        MPersistentObject* configuration = peripheral ? peripheral->GetConfiguration() : nullptr;
        if (auto* range = dynamic_cast<GRangeAttribute*>(Find(configuration, keys::kCopiesRange));
            range && copies->GetValue() > range->GetMaximum())
            copies->SetValue(range->GetMaximum());
    }
    PrepareSections(Section(keys::kJobSection), Section(keys::kDocumentSection),
                    Section(keys::kPageSection), Section(keys::kInstalledOptions));
}

void GJobCommandBuilder::PrepareSections(MPersistentObject* job, MPersistentObject* document,
                                         MPersistentObject* page, MPersistentObject* options) {
    // Nothing happens when the job has no copies value.
    auto* copies = FindValue(job, keys::kCopies);
    if (!copies)
        return;
    // The document section gets a clone of the copies value.
    if (auto* documentState = dynamic_cast<GState*>(document))
        documentState->AddChild(copies->CloneTree());
    // Collated means the printer-collates option is 1, and either the job's collate value or the
    // option's no-application-collation value is 1.
    const bool collated = HoldsValue(options, keys::kPrinterCollates, 1) &&
                          (HoldsValue(job, keys::kCollate, 1) ||
                           HoldsValue(options, keys::kNoApplicationCollation, 1));
    auto* whole = FindValue(document, keys::kDocumentCopies);
    auto* each = FindValue(page, keys::kPageCopies);
    // For example, 3 copies collated give document copies 3 and page copies 1; uncollated, they
    // give document copies 1 and page copies 3.
    if (whole)
        whole->SetValue(collated ? copies->GetValue() : 1);
    if (each)
        each->SetValue(collated ? 1 : copies->GetValue());
}

// --- Attribute 379 ----------------------------------------------------------------------------

MPersistentObject* GJobCommandBuilder::MakeWatermarkSelection() {
    MPersistentObject* composite = Find(Section(keys::kJobSection), keys::kWatermarkSelection);
    auto* kind = FindValue(composite, keys::kWatermarkPlacement);
    auto* flag = FindValue(composite, keys::kWatermarkType);
    auto* name = dynamic_cast<GStringAttribute*>(Find(composite, keys::kWatermarkName));
    // Nothing is made when any of the three is missing, for placement 2, for a null name, or for a
    // type other than 0.
    if (!kind || !flag || !name || kind->GetValue() == 2 || name->GetValue().isNull() ||
        flag->GetValue() != 0)
        return nullptr;
    MPersistentObject* entries =
        Find(Find(GetJobSettings(), keys::kWatermarkSection), keys::kWatermarks);
    if (!entries)
        return nullptr;
    // The first entry whose name matches is cloned and given clones of the placement and the type.
    std::unique_ptr<MChildIterator> each(entries->NewChildIterator());
    while (each && each->Advance()) {
        MPersistentObject* entry = each->Current();
        auto* entryName = dynamic_cast<GStringAttribute*>(Find(entry, keys::kWatermarkEntryName));
        if (entryName && entryName->GetValue() == name->GetValue()) {
            MPersistentObject* copy = entry->CloneTree();
            copy->AddChild(kind->CloneTree());
            copy->AddChild(flag->CloneTree());
            return copy;
        }
    }
    return nullptr;
}

MPersistentObject* GJobCommandBuilder::GetWatermarkSelection() {
    // This always answers a new object under the selection key. Without a match, that object is a
    // composite holding only placement 2.
    if (MPersistentObject* made = MakeWatermarkSelection()) {
        made->SetKey(keys::kWatermarkSelection);
        return made;
    }
    auto* fallback = new GAttributeComposite(keys::kWatermarkSelection);
    fallback->AddChild(new GValueAttribute(2, keys::kWatermarkPlacement));
    return fallback;
}

// --- Media ------------------------------------------------------------------------------------

GMedia* GJobCommandBuilder::MakeMedia(WORD id, WORD xResolution, WORD yResolution, LONG rotation) {
    GState* settings = GetJobSettings();
    GMedia* media = nullptr;
    // There are three cases by id: the custom size itself, built from the width and length
    // settings; a user form, taken from the custom sizes list; and anything else, taken from the
    // job's paper size pool.
    if (id == kCustomSizeId) {
        const auto width = ValueOf(settings, keys::kCustomWidth);
        const auto height = ValueOf(settings, keys::kCustomLength);
        // Both values must be positive. For example, 2100 by 2970 tenths gives 210000 by 297000.
        if (width && height && *width > 0 && *height > 0) {
            // 1260 and 1261 are tenths of a millimetre: times 100 gives micrometres.
            const GCustomMediaSize size(kCustomSizeId, KvCString(), 3,
                                        static_cast<ULONG>(*width) * 100,
                                        static_cast<ULONG>(*height) * 100, 0);
            media = GCustomMediaSize::MakeMedia(size, GetJobConfiguration(), xResolution,
                                                yResolution, rotation);
        }
    } else if (id > kCustomSizeId && id <= kLastUserFormId) {
        if (GCustomMediaSize* size = FindCustomSize(settings, id)) {
            media = GCustomMediaSize::MakeMedia(*size, GetJobConfiguration(), xResolution,
                                                yResolution, rotation);
            // User forms are reported under the single custom size id.
            if (media)
                media->SetMediaId(kCustomSizeId);
        }
    } else if (auto* pool = dynamic_cast<GMediaPool*>(GetJobPaperSizes())) {
        if (GMedia* found = pool->FindMedia(id, rotation, xResolution, yResolution))
            media = static_cast<GMedia*>(found->CloneTree());
    }
    // Edge-to-edge applies to every kind of media when the setting is 1.
    if (media && HoldsValue(settings, keys::kEdgeToEdge, 1))
        MakeEdgeToEdge(media);
    return media;
}

GMedia* GJobCommandBuilder::MakePaperSizeAttribute(WORD id) {
    GState* settings = GetJobSettings();
    // A missing orientation gives rotation 0, and missing resolutions give the media default.
    const SHORT rotation = ValueOf(settings, keys::kOrientation).value_or(0);
    const SHORT x = ValueOf(settings, keys::kResolutionX).value_or(GMedia::kDefaultResolution);
    const SHORT y = ValueOf(settings, keys::kResolutionY).value_or(GMedia::kDefaultResolution);
    return MakeMedia(id, static_cast<WORD>(x), static_cast<WORD>(y), rotation);
}

void GJobCommandBuilder::MakeEdgeToEdge(GMedia*& media) {
    if (!media)
        return;
    MPersistentObject* configuration = GetJobConfiguration();
    const auto m501 = ValueOf(configuration, keys::kEdgeToEdgeMarginX);
    const auto m502 = ValueOf(configuration, keys::kEdgeToEdgeMarginY);
    // Both margins must be configured, or the media stays as it is.
    if (!m501 || !m502)
        return;
    // The rotation is reduced into 0..359 first, so -90 counts as 270 and swaps the two margins.
    const LONG rotation = ((media->GetRotation() % 360) + 360) % 360;
    const bool turned = rotation == 90 || rotation == 270;
    // Margins are scaled by resolution over 10000. For example, margin 423 at resolution 600 gives
    // 423 × 600 / 10000 = 25.
    const LONG horizontal = (turned ? *m502 : *m501) * media->GetXResolution() / 10000;
    const LONG vertical = (turned ? *m501 : *m502) * media->GetYResolution() / 10000;
    const GShortPair paper = media->GetPaperSize();
    const LONG width = paper.x - 2 * horizontal;
    const LONG height = paper.y - 2 * vertical;
    // Margins that leave no printable area would give a negative size: keep the media.
    if (horizontal < 0 || vertical < 0 || width <= 0 || height <= 0)
        return;
    auto* edge = new GMedia(
        media->GetName(), paper, GShortPair{static_cast<SHORT>(width), static_cast<SHORT>(height)},
        GShortPair{static_cast<SHORT>(horizontal), static_cast<SHORT>(vertical)},
        media->GetRotation(), media->GetMediaId(), media->GetXResolution(), media->GetYResolution(),
        keys::kMediaEntry, 0, KvCString(), KvCString());
    // The old media is deleted, and the caller's pointer now refers to the new media under the
    // media entry key.
    delete media;
    media = edge;
}

void GJobCommandBuilder::PageMediaAdjust(GState* state, MPersistentObject* section) {
    if (!state)
        return;
    // The paper size value is taken out, and it goes back unchanged when it makes no media.
    std::unique_ptr<MPersistentObject> taken(state->RemoveChildByKey(keys::kPaperSize));
    auto* value = dynamic_cast<GValueAttribute*>(taken.get());
    GMedia* media = value ? MakePaperSizeAttribute(static_cast<WORD>(value->GetValue())) : nullptr;
    if (!media) {
        if (taken)
            state->AddChild(taken.release());
        return;
    }
    media->SetKey(keys::kMedia);
    // Counters 0 and 1, or pageSourceFlag_ 1, use the media type; later pages use the other-pages
    // type.
    const uint32_t nameKey =
        pageCounter_ < 2 || pageSourceFlag_ == 1 ? keys::kMediaType : keys::kOtherPagesMediaType;
    if (auto* name = dynamic_cast<GStringAttribute*>(Find(section, nameKey)))
        media->SetMediaTypeName(name->GetValue());
    // No transform is added while pageCounter_ is 0, as in the document state MakeDocumentStart
    // builds. Otherwise a transform to the media's printable origin is added.
    if (pageCounter_ != 0) {
        const GShortPair origin = media->GetPrintableOrigin();
        state->AddChild(new GTransformAttribute(0, GShortPoint{origin.x, origin.y}, GScale{}));
    }
    state->AddChild(media);
}

void GJobCommandBuilder::ApplyMedia(GMedia& media, LONG rotation) {
    const LONG reduced = ((rotation % 360) + 360) % 360;
    // Rotations are compared after reduction into 0..359, so 450 against 90 matches and nothing
    // changes.
    if (((media.GetRotation() % 360) + 360) % 360 == reduced)
        return;
    GMedia* made = nullptr;
    const WORD id = media.GetMediaId();
    // Ids below the custom size id are made again through MakeMedia. Ids up to kLastUserFormId,
    // the custom size id included, are looked up in the custom size list, and higher ids leave the
    // media as it was.
    if (id < kCustomSizeId) {
        made = MakeMedia(id, media.GetXResolution(), media.GetYResolution(), reduced);
    } else if (id <= kLastUserFormId) {
        if (GCustomMediaSize* size = FindCustomSize(GetJobSettings(), id)) {
            made = GCustomMediaSize::MakeMedia(*size, GetJobConfiguration(), media.GetXResolution(),
                                               media.GetYResolution(), reduced);
            if (made)
                made->SetMediaId(kCustomSizeId);
        }
    }
    if (!made)
        return;
    // The key is kept, the new media is copied over the old one by value, and the made media is
    // then deleted.
    made->SetKey(media.Key());
    media = *made;
    delete made;
}

// --- Attach and detach --------------------------------------------------------------------

LONG GJobCommandBuilder::GetColourCapability() {
    // The value is read from the configuration once per attach; a missing value keeps the previous
    // one.
    if (colourCapabilityStale_) {
        MPersistentObject* configuration = GetJobConfiguration();
        if (auto* value = FindValue(configuration, keys::kColourCapability))
            colourCapability_ = value->GetValue();
        colourCapabilityStale_ = false;
    }
    return colourCapability_;
}

void GJobCommandBuilder::OnAttach() {
    colourCapabilityStale_ = true;
    optionFlag_ = 0;
    pageSourceFlag_ = 0;
    // A peripheral used by the last job is reset before Setup reads from it.
    if (peripheralUsed_) {
        if (GJobPeripheral* peripheral = GetJobPeripheral())
            peripheral->Reset();
        peripheralUsed_ = false;
    }
    Setup();
    // The document request and names are cleared after Setup.
    documentPending_ = documentOpen_ = 0;
    documentName_ = KvWString();
    deviceName_ = KvWString();
    RenewFontDatabase();
    // These are cleared after Setup, so the page scale flag and colour mode that Setup worked out
    // do not survive an attach.
    pageScaleFlag_ = 0;
    pageScaled_ = 0;
    colourMode_ = 0;
    documentState_.reset();
}

void GJobCommandBuilder::OnDetach() {
    documentState_.reset();
    ClearDrawingState();
    bundle_ = GCountedPtr();
    // Detaching the holder destroys its target.
    holder_.Attach(nullptr, 0);
}

// --- Lookup -----------------------------------------------------------------------------------

GJobCommandBuilder::Lookup GJobCommandBuilder::InstallLookup(Lookup lookup) {
    // The answer is the lookup that was replaced.
    return gLookup.exchange(lookup);
}

GJobCommandBuilder* GJobCommandBuilder::FindById(DWORD id) {
    const Lookup lookup = gLookup.load();
    // With no lookup installed, the answer is null.
    return lookup ? lookup(id) : nullptr;
}
