// The base of the page-description-language output drivers: a peripheral composite (its
// children are the add-on proxies of a document) that adds what every driver needs at the
// level of the job. At document start it takes the job's output channel (the one the command
// carries, or one it asks the device-query providers for, owns, attaches to the command and
// opens); it keeps a budget of printer memory for downloads, sized at each document start
// from the configuration; it finds the device font lists of its configuration; it holds the
// table of raster-operation codes and a few job words that the drivers share. Its write latch
// (GWriteLatch) holds the first failed write of a job; each driver stores the latch in its own
// stored form, where it always stood, and a copy carries it.
//
// A driver's pass (Process): the command's body is merged into the working state and the
// changed attributes applied to the driver; then a document end or page end goes through the
// children before the driver handles it, and any other command is handled first and goes on
// to the children only when the driver answered 0. A non-zero answer turns the command into
// an error command that holds it.
//
// Stored form after the peripheral composite's: version word 1, the document-started flag and
// the scan-line block flag (32-bit signed each), the nesting level (16-bit signed) and the job
// value (32-bit signed).
#pragma once

#include "fonts/GMemoryBudget.h"
#include "graphics/GPaintTarget.h"
#include "model/GDeviceFontListComposite.h"
#include "model/peripherals/GPeripheralComposite.h"
#include "output/GWriteLatch.h"

#include <array>
#include <cstdint>
#include <memory>

class GJobCommandBuilder;

class GPdlPeripheral : public GPeripheralComposite, public GPaintTarget, public GWriteLatch {
    M_ABSTRACT_CLASS(GPeripheralComposite, 765);
    M_STORED_FORM(GPdlPeripheral);

public:
    static constexpr uint32_t kVersion = 1;
    // The unit of the configuration's range of printer memory available (keys::kMemoryRange),
    // in bytes.
    static constexpr DWORD kMemoryUnit = 10485;
    // The budget of a new driver, before a document start sizes it.
    static constexpr DWORD kDefaultMemoryCapacity = 0x100000;
    // What a text (or a face to download) answers whose font came without its body: the job's
    // font database did not give it back (a spooled page whose font file was lost). Left
    // out, the text would make another job than the one asked for; nothing of it is sent.
    static constexpr WORD kTextNotDrawn = 611;

    // An object a driver makes and the base owns: deleted on destruction, assignment and
    // restore. A driver keeps two.
    class Auxiliary {
    public:
        virtual ~Auxiliary() = default;
    };
    enum class AuxiliarySlot { kFirst = 0, kSecond = 1 };

    GPdlPeripheral();
    explicit GPdlPeripheral(uint32_t key);
    GPdlPeripheral(const KvCString& name, GState* state, GConfiguration* configuration,
                   uint32_t key, const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The peripheral's copy and the stored job words; no auxiliary objects, no job builder,
    // the font lists not yet found, a new budget.
    GPdlPeripheral(const GPdlPeripheral& other);
    // Nothing for itself; otherwise the peripheral's part and the stored job words; the
    // auxiliary objects are deleted and the job builder cleared.
    GPdlPeripheral& operator=(const GPdlPeripheral& other);
    ~GPdlPeripheral() override;

    // The peripheral's equality and equal stored job words.
    bool IsSameContents(const MPersistentObject* other) const override;

    // --- The pipeline ------------------------------------------------------------------------
    // The driver's pass (see the head of this file). A disabled driver, a GNoCommand and a
    // GErrorCommand pass untouched; a composite goes member by member.
    GCountedPtr Process(GCommand* command) override;
    // Applies the command to this driver; a non-zero answer replaces it by an error command.
    GCountedPtr ApplyCommand(GCommand* command) override;

    // The document-start handshake: takes or opens the job's channel (kNoChannel when none
    // can be had; what the channel's Open refuses with), sizes the memory budget and enters
    // the document. A driver's own document start calls it first.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    // Leaves the document, closes an owned channel (answering what that answers) and lets
    // go of the channel. A driver's own document end calls it last.
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    // The element's abort (an owned channel aborted), then the channel is let go of.
    WORD VisitJobAbort(GJobAbort* command) override;

    // --- What the drivers add ----------------------------------------------------------------
    // Give back, or take, bytes of printer memory; both answer what is left. A release
    // never leaves less than nothing used; a reservation that does not fit fills the budget.
    virtual DWORD ReleaseDeviceMemory(DWORD bytes);
    virtual DWORD ReserveDeviceMemory(DWORD bytes);
    // Removes the downloaded font of that name from the printer; nothing here.
    virtual void DeleteFontByName(const KvCString& name);
    // The paint's colour (GColorPaint::GetColor) as the current pen or brush colour, gray
    // or in colour as the driver is set up; every driver supplies them. Nothing here: 0.
    WORD SetPenPaint(GPaint* paint) override;
    WORD SetBrushPaint(GPaint* paint) override;
    // The ternary raster-operation code of binary raster operation n (1 to 16); the index
    // wraps every 16.
    virtual SHORT GetLevel(int n);
    // Whether the text holds a command escape of the driver's language: 0 here.
    virtual BOOL HasCommandEscape(const KvCString& text);
    // The settings attributes write nothing: each is marked applied (an enumeration with its
    // options), and the answer is the failed write held, if any.
    WORD VisitValueAttribute(GValueAttribute* attribute) override;
    WORD VisitStringAttribute(GStringAttribute* attribute) override;
    WORD VisitEnumAttribute(GEnumAttribute* attribute) override;
    WORD VisitRangeAttribute(GRangeAttribute* attribute) override;

    // --- Non-virtual -------------------------------------------------------------------------
    bool IsDocumentStarted() const { return documentStarted_ != 0; }
    bool IsNested() const { return nestingLevel_ > 0; }
    LONG GetJobValue() const { return jobValue_; }
    void SetJobValue(LONG value) { jobValue_ = value; }
    GJobCommandBuilder* GetJobBuilder() const { return jobBuilder_; }
    DWORD GetMemoryCapacity() const { return memory_.Capacity(); }
    DWORD GetMemoryUsed() const { return memory_.Used(); }
    // The budget's mode word, which the drivers read as a count of 1,024-byte units in their
    // font memory estimates; 1 until a job sets it.
    WORD GetMemoryMode() const { return memory_.Mode(); }
    void SetMemoryMode(WORD mode) { memory_.SetMode(mode); }
    // The device font lists of the configuration, found once; an empty set when the
    // configuration has none.
    GDeviceFontListComposite* GetFontListComposite();

protected:
    // The scope depth of the drivers' drawing, and the scan-line block flag.
    void EnterNesting() { ++nestingLevel_; }
    void LeaveNesting() { --nestingLevel_; }
    // A page end or an abort leaves no scope open.
    void ClearNesting() { nestingLevel_ = 0; }
    void SetScanLineBlock(bool inBlock) { scanLineBlock_ = inBlock ? 1 : 0; }
    // The document end's part of the base: leaves the document and lets go of the channel,
    // closing an owned one first when closeOwned (answering what the close answers, else 0).
    WORD EndDocumentAndChannel(bool closeOwned);
    // At a page start: the state's graphic bundle (the initial graphic attributes) becomes
    // the working one and the configuration change is announced, so that each page starts
    // from the same attributes whatever the page before it ended with.
    void TakeInitialGraphicBundle();
    // Takes the auxiliary object of the slot (one held before is deleted).
    void SetAuxiliary(AuxiliarySlot slot, std::unique_ptr<Auxiliary> object);
    Auxiliary* GetAuxiliary(AuxiliarySlot slot) const;

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word; otherwise the
    // auxiliary objects are deleted after the job words are read.
    void Restore(MFieldReader in);
    // The budget from the range of key 202: a value of 0 or less leaves nothing to spend.
    void SizeMemoryBudget();

    LONG documentStarted_ = 0;
    LONG scanLineBlock_ = 0;
    std::array<std::unique_ptr<Auxiliary>, 2> auxiliary_;
    SHORT nestingLevel_ = 0;
    LONG jobValue_ = 0;
    GJobCommandBuilder* jobBuilder_ = nullptr;
    GCountedPtr fontLists_;
    // Printer memory for downloads.
    GMemoryBudget memory_{kDefaultMemoryCapacity};
};
