// The producer end of the page pipeline: it turns job events into commands (document start
// and end, page start and end, pass-through and abort), fills their bodies from the job's
// settings and sends them into the printer peripheral, and holds the job-wide services that
// filters and output drivers reach through the document start: the font database, the gray
// conversion, the page scale, the job values derived from the settings and the media
// arithmetic.
//
// The builder is abstract. The concrete builder knows the per-printer object it serves: it
// answers the settings state, the printer configuration, the flag word, the paper sizes and
// the printer peripheral (GJobPeripheral, which the peripheral's layer implements), the
// object id under which the driver server knows it, and owns the job's font database, a
// class of a later layer. Without a settings section, a configuration, a capability set or a
// peripheral every value that depends on it keeps its start value.
//
// Commands travel under counted references: every command the builder makes or is given is
// released when its pass ends, sent or refused.
#pragma once

#include "graphics/GColor.h"
#include "graphics/GGrayConversion.h"
#include "graphics/GTransformAttribute.h"
#include "graphics/GWatermarkFontDescription.h"
#include "kv/KvFileFailure.h"
#include "kv/KvWString.h"
#include "model/GShortGeometry.h"
#include "persist/GCountedPtr.h"
#include "platform/kernel/WinTypes.h"

#include <memory>
#include <vector>

class GClipAttribute;
class GCommand;
class GDocumentEnd;
class GGraphicBundle;
class GPathGraphic;
class GPrinterContext;
class GDocumentStart;
class GExtensionHooks;
class GFontDatabase;
class GJobPeripheral;
class GMedia;
class GPageEnd;
class GPageStart;
class GState;
class MPersistentObject;

class GJobCommandBuilder {
public:
    // The live builder known under id, or null.
    using Lookup = GJobCommandBuilder* (*)(DWORD id);
    // A gray conversion of one colour.
    using GrayFunction = BYTE (GJobCommandBuilder::*)(BYTE red, BYTE green, BYTE blue) const;

    // The answer of StartJob without a pending document.
    static constexpr WORD kNoDocumentPending = 403;
    // The answer of Send without a peripheral to send to.
    static constexpr WORD kNoPeripheral = 404;
    // Job state after a failed send or an abort.
    static constexpr DWORD kJobFailed = 3;
    static constexpr DWORD kPageWord = 32768;
    // Class ids of the output drivers the builder tells apart.
    static constexpr KvClassId kXLDriverClassId = 767;
    static constexpr KvClassId kPostScriptClassId = 768;
    static constexpr KvClassId kOutputDriverClassId = 765;

    // The forwarding holder: an optional monitor asked before every send. Its target is a
    // small interface the concrete builder may attach.
    class ForwardingHolder;
    class Target {
    public:
        virtual ~Target() = default;
        virtual void Attach(ForwardingHolder* holder, DWORD argument) = 0;
        // Non-zero: the send is refused with that answer.
        virtual WORD Status() = 0;
        virtual bool Accepts(DWORD argument) = 0;
        virtual DWORD Forward(DWORD argument) = 0;
        virtual DWORD Forward(DWORD a, DWORD b, DWORD c, DWORD d) = 0;
    };
    class ForwardingHolder {
    public:
        ForwardingHolder() = default;
        ForwardingHolder(const ForwardingHolder&) = delete;
        ForwardingHolder& operator=(const ForwardingHolder&) = delete;
        ~ForwardingHolder() = default;

        bool IsTokenSet() const { return token_ != nullptr; }
        DWORD Forward(DWORD argument) { return target_ ? target_->Forward(argument) : 0; }
        DWORD Forward(DWORD a, DWORD b, DWORD c, DWORD d) {
            return target_ ? target_->Forward(a, b, c, d) : 0;
        }
        // Keeps the target (deleting one held before) and attaches it to this holder.
        void Attach(Target* target, DWORD argument);
        // Without a token: Query. With the token equal to the command: clears it, 0. Else 0.
        WORD Check(const GCommand* command);
        // The target's status; 0 without a target.
        WORD Query();
        void SetToken(const GCommand* command) { token_ = command; }
        // 2 without a target; 1 when the target accepts the argument; otherwise the target's
        // status is asked, the target deleted, and the answer is 2.
        WORD Poll(DWORD argument);
        Target* TargetIfAccepting(DWORD argument);
        const GCommand* Token() const { return token_; }

    private:
        // The token is compared only, never followed: the command may be gone.
        const GCommand* token_ = nullptr;
        std::unique_ptr<Target> target_;
    };

    GJobCommandBuilder();
    GJobCommandBuilder(const GJobCommandBuilder&) = delete;
    GJobCommandBuilder& operator=(const GJobCommandBuilder&) = delete;
    virtual ~GJobCommandBuilder();

    // --- What the concrete builder supplies ------------------------------------------------
    // The 32-bit id under which the driver server knows this per-printer object.
    virtual DWORD GetObjectId() const = 0;
    // A refusal asked before every submitted command: 0 lets it go on.
    virtual WORD CheckJob() { return 0; }
    // Whether an open path gets its closing flag before it is nested into its outer path.
    virtual bool ClosePathFigure(DWORD /*argument*/) { return false; }
    // The job's settings state (sections 362 to 365, 329, 366), or null.
    virtual GState* GetJobSettings() { return nullptr; }
    // The printer configuration (capabilities 112, 958, margins 501 and 502), or null.
    virtual MPersistentObject* GetJobConfiguration() { return nullptr; }
    // The per-printer object's flag word.
    virtual DWORD GetJobFlags() const { return 0; }
    // The printer's paper sizes (a media pool), or null.
    virtual MPersistentObject* GetJobPaperSizes() { return nullptr; }
    // The printer peripheral the commands go into, or null.
    virtual GJobPeripheral* GetJobPeripheral() { return nullptr; }
    // Whether the printer data value "PassThrough" is set.
    virtual bool IsPassThroughDataSet() { return false; }
    // The printer the job is for, whose data name its temporary directory
    // ("TempDirectoryLocation"), or null.
    virtual GPrinterContext* GetPrinterContext() { return nullptr; }
    // The font database of this builder's job, which the spooling filters write beside their
    // page files and read back when they replay them; null while the builder holds none.
    virtual GFontDatabase* GetFontDatabase() { return nullptr; }
    // The driver extensions of the per-printer object this builder serves, which the
    // extension hook filters tell of documents and pages: here the hooks of the printer
    // context when it is a per-printer object, else none.
    virtual GExtensionHooks* GetExtensionLoader();
    // Makes the job a fresh font database (attach); releases its entries (ReleaseFonts).
    virtual void RenewFontDatabase() {}
    virtual void ReleaseFonts() {}
    // The value of attribute 339 of the printer configuration, sign-extended: read on the
    // first call and again after each attach, and kept between; a configuration without it
    // keeps the value read before (0 at first).
    LONG GetColourCapability();

    // --- Job values (Setup) -----------------------------------------------------------------
    // Derives the job values from the settings and clears the job's drawing state.
    virtual void Setup();
    // Chooses the gray conversion: 0 luminance, 1 the tables of attribute 972, 2 the
    // weights of 971 (both in the peripheral configuration's composite 970).
    virtual void SetGrayConversion(DWORD mode);
    // The gray conversion of this builder's job: every builder has its own, so jobs running
    // at the same time convert each with theirs.
    GGrayConversion& GetGrayConversion() { return grayConversion_; }
    // The gray of a colour by the chosen conversion.
    BYTE ToGray(BYTE red, BYTE green, BYTE blue) const { return (this->*gray_)(red, green, blue); }
    GrayFunction GetGrayFunction() const { return gray_; }
    BYTE GrayByLuminance(BYTE red, BYTE green, BYTE blue) const;
    BYTE GrayByWeights(BYTE red, BYTE green, BYTE blue) const;
    BYTE GrayByTables(BYTE red, BYTE green, BYTE blue) const;

    // --- Commands -----------------------------------------------------------------------------
    // A pass-through command of the bytes (borrowed); see the implementation for the flags.
    virtual WORD PassThrough(const void* data, WORD length, WORD targetClassId, BOOL withBundle,
                             BOOL tokenFlag, BOOL submitFlag);
    // The three hooks the watermark filter calls: the abstract builder makes neither font
    // nor graphic. The font maker answers a handle of the font made for the description on
    // paper of the size (0: none); the filter makes one for each paper its document's pages
    // come on in turn and gives each back through the release once, when a page on other
    // paper needs its own or at the document's end. The graphic maker answers a new
    // command (the caller owns it) that draws the text in the font on the page media, or
    // null.
    virtual DWORD MakeWatermarkFont(const GWatermarkFontDescription& description,
                                    GShortPair paperSize);
    virtual void ReleaseWatermarkFont(DWORD font);
    virtual GCommand* MakeWatermarkGraphic(KvWString text, DWORD font, GShortPair paperSize,
                                           const GRGBColor& color, const GMedia& media,
                                           SHORT charSet);
    DWORD GetOptionFlag() const { return optionFlag_; }
    void SetOptionFlag() { optionFlag_ = 1; }
    // A new state for the document start, assembled from the settings.
    virtual GState* BuildDocumentState();
    // Clears the scale page and the page counter; a new document start (null when memory is
    // short).
    virtual GDocumentStart* MakeDocumentStart(const KvWString& documentName,
                                              const KvWString& deviceName);
    virtual GDocumentEnd* MakeDocumentEnd();
    virtual GPageStart* MakePageStart();
    virtual GPageEnd* MakePageEnd();
    // A new media for the paper size id at the job's orientation (265) and resolution (323,
    // 324); null when none can be made.
    virtual GMedia* MakePaperSizeAttribute(WORD paperSizeId);
    virtual GMedia* MakeMedia(WORD paperSizeId, WORD xResolution, WORD yResolution, LONG rotation);
    // Replaces the referenced media by its edge-to-edge form. Margins that leave no printable
    // area leave the media unchanged.
    virtual void MakeEdgeToEdge(GMedia*& media);
    // When a page start is due: makes it, sends it and marks the page started.
    virtual WORD FlushPendingPageStart();
    // CheckJob, then the pending page start, then Send. A refusal releases the command.
    virtual WORD Submit(GCommand* command);
    // Sends the command into the peripheral; see the implementation for the error rule.
    virtual WORD Send(GCommand* command);
    // Clamps setting 291 of the job section into 1 .. the maximum of range 199, then
    // PrepareSections.
    virtual void ClampCopies();
    // Spreads the copies (291) over whole-document repeats (247) and page repeats (257).
    virtual void PrepareSections(MPersistentObject* job, MPersistentObject* document,
                                 MPersistentObject* page, MPersistentObject* options);
    // Sends the document start.
    virtual WORD StartJob();
    // Under the page-scale rule: a GNoCommand outside a scaled page.
    virtual WORD SubmitNoCommand();
    // The attribute 379 for the document state: never null, the caller owns it.
    virtual MPersistentObject* GetWatermarkSelection();
    // The attribute 379 made from the settings, or null.
    virtual MPersistentObject* MakeWatermarkSelection();

    // --- Paths, clip and graphic state ----------------------------------------------------
    // Opens a new current path (an open one is pushed as its outer path); the new depth.
    virtual DWORD BeginPath();
    // Closes the current path: a nested one becomes a member of its outer path (with the
    // closing flag when ClosePathFigure says so), which is current again; the outermost goes
    // to EmitPath. The new depth (never below 0).
    virtual DWORD EndPath(DWORD argument);
    // Kind 0 saves and kind 1 restores the graphic state; kinds 2 and 3 clip to the current
    // path (to the page without one). The fill rule numbers 1 as even-odd, which gives the
    // clip rule 0 (the fill-mode attribute numbers its rules otherwise).
    virtual void SetClip(DWORD fillRule, DWORD kind);
    // Sends the finished outermost path; the path is held for the call, and the concrete
    // builder takes a reference when it keeps it. The abstract builder sends nothing.
    virtual void EmitPath(GPathGraphic* /*path*/, DWORD /*argument*/) {}
    virtual void SaveGraphicState();
    virtual void RestoreGraphicState();
    GPathGraphic* GetCurrentPath() const;
    DWORD GetPathDepth() const { return pathDepth_; }
    GClipAttribute* GetClip() const { return clip_.get(); }
    // The bundle graphics are given: the one held while only the builder holds it, else a
    // new one.
    GGraphicBundle* GetGraphicBundle();

    // --- Document bookkeeping the caller drives ---------------------------------------------
    // Asks for a document start with the two names (StartJob sends it).
    void RequestDocument(const KvWString& documentName, const KvWString& deviceName);
    // Marks a page start due before the next drawing command.
    void RequestPageStart() { pageStartPending_ = 1; }

    // --- Attach and detach -------------------------------------------------------------------
    virtual void OnAttach();
    virtual void OnDetach();

    // --- Non-virtual services ---------------------------------------------------------------
    DWORD GetJobFlagB() const { return watermarkGrayscale_; }
    // True when the output mode is 3, or when it is 2 and x is 0.
    bool IsOutputMode(DWORD x) const;
    DWORD GetJobModeFlag() const { return jobModeFlag_; }
    DWORD GetJobFlagC() const { return jobFlagC_; }
    const GScale* GetPageScale() const { return &pageScale_; }
    // Takes the media and rotation anew (fit-to-size, n-up and the VQL 5 driver call it).
    void ApplyMedia(GMedia& media, LONG rotation);
    // The paper-size value 260 of the state becomes a media with key 259.
    void PageMediaAdjust(GState* state, MPersistentObject* section);

    // What tests and the filters read of the job values.
    DWORD GetJobState() const { return jobState_; }
    // Of the command whose failure ended the job, the file it met and the system's reason,
    // when its element told them (GErrorCommand::GetFileFailure); unknown otherwise, and until
    // a job fails. A new job starts without one.
    const KvFileFailure& GetFileFailure() const { return fileFailure_; }
    WORD GetOutputMode() const { return outputMode_; }
    WORD GetTrueTypeFormat() const { return trueTypeFormat_; }
    WORD GetFontSubstitution() const { return fontSubstitution_; }
    DWORD GetTrueTypeAsBitmaps() const { return trueTypeAsBitmaps_; }
    // The flag beside C that capability set 120 raises.
    DWORD GetJobFlagD() const { return jobFlagD_; }
    DWORD GetPageScaleFlag() const { return pageScaleFlag_; }
    DWORD GetPageScaled() const { return pageScaled_; }
    DWORD GetColourMode() const { return colourMode_; }
    DWORD IsPassThroughAllowed() const { return passThroughAllowed_; }
    DWORD IsPostScriptOutput() const { return postScript_; }
    KvClassId GetOutputClassId() const { return outputClassId_; }
    DWORD GetPageCounter() const { return pageCounter_; }
    DWORD IsDocumentOpen() const { return documentOpen_; }
    DWORD IsDocumentPending() const { return documentPending_; }
    DWORD IsPageStarted() const { return pageStarted_; }
    void SetPageSourceFlag(DWORD flag) { pageSourceFlag_ = flag; }
    ForwardingHolder& GetForwardingHolder() { return holder_; }

    // Replaces the lookup (null: none, so that no builder is found); answers the one before.
    static Lookup InstallLookup(Lookup lookup);
    // What the installed lookup answers for id; null without one.
    static GJobCommandBuilder* FindById(DWORD id);

protected:
    // The settings section of key in the settings state, or null.
    MPersistentObject* Section(uint32_t key);
    // The capability set of key under the configuration's 112, or null.
    MPersistentObject* Capabilities(uint32_t key);

private:
    // The steps of Setup: the output driver and pass-through (3, 4), the TrueType format of
    // PostScript output (5), the output mode and page scale flag (6 to 8), and the flags of the
    // capability sets 113 and 120 (10).
    void SetupOutputDriver(GJobPeripheral* peripheral);
    void SetupTrueTypeFormat(MPersistentObject* job, MPersistentObject* configuration);
    void SetupOutputMode(MPersistentObject* job, DWORD flags, GJobPeripheral* peripheral);
    void SetupCapabilityFlags(DWORD flags);

    GGrayConversion grayConversion_;
    GrayFunction gray_ = &GJobCommandBuilder::GrayByLuminance;
    ForwardingHolder holder_;

    DWORD documentPending_ = 0;
    DWORD documentOpen_ = 0;
    KvWString documentName_;
    KvWString deviceName_;
    DWORD jobState_ = 0;
    KvFileFailure fileFailure_;
    DWORD pageStarted_ = 0;
    DWORD pageStartPending_ = 0;
    DWORD words_[2] = {0, 0};
    DWORD pageCounter_ = 0;
    GRGBColor defaultColor_;
    LONG defaultCap_ = 0;
    LONG defaultJoint_ = 1;
    float defaultMiterLimit_ = 10.0f;
    GRGBColor currentColor_;
    LONG capStyle_ = 0;
    LONG jointStyle_ = 0;
    float miterLimit_ = 0.0f;
    DWORD trueTypeAsBitmaps_ = 0;
    DWORD watermarkGrayscale_ = 0;
    WORD outputMode_ = 0;
    WORD trueTypeFormat_ = 0xFFFF;
    WORD fontSubstitution_ = 0;
    DWORD jobFlagC_ = 0;
    DWORD jobFlagD_ = 0;
    DWORD jobModeFlag_ = 0;
    DWORD stateWordDefault_ = 1;
    DWORD stateWord_ = 0;
    DWORD optionFlag_ = 0;
    DWORD pageSourceFlag_ = 0;
    DWORD pageScaleFlag_ = 0;
    GScale pageScale_;
    DWORD pageScaled_ = 0;
    std::unique_ptr<GState> documentState_;
    DWORD scalePage_ = 0;
    DWORD colourMode_ = 0;
    KvClassId outputClassId_ = kOutputDriverClassId;
    DWORD pageWord_ = kPageWord;
    DWORD passThroughAllowed_ = 0;
    DWORD postScript_ = 0;
    struct SavedState {
        LONG cap;
        LONG joint;
        float miterLimit;
        DWORD stateWord;
        std::unique_ptr<GClipAttribute> clip;
    };
    // Puts the attribute into the bundle (the bundle takes it).
    void PutIntoBundle(MPersistentObject* attribute);
    void ClearDrawingState();

    DWORD pathDepth_ = 0;
    GCountedPtr currentPath_;
    std::vector<GCountedPtr> pathStack_;
    std::vector<SavedState> savedStates_;
    std::unique_ptr<GClipAttribute> clip_;
    GCountedPtr bundle_;
    // The cap, joint and miter joint last made (the marks of what the bundle has).
    GCountedPtr cap_;
    GCountedPtr joint_;
    GCountedPtr miter_;
    // Whether the peripheral has carried a job since it was last reset.
    bool peripheralUsed_ = false;
    LONG colourCapability_ = 0;
    bool colourCapabilityStale_ = true;
};
