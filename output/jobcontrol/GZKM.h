// The job-control writer, which frames every job in the printer's job-control language: at
// document start it writes the job header (ZKMHeader.h) in front of the page-description data,
// at document end the job footer, and on a job abort it only gives up a channel it opened. It
// takes no part in pages, graphics or attributes: only document starts, document ends and job
// aborts reach it, and none when the document section switches job control off (key 579 at 0).
//
// The writer takes the channel the document start carries (the printer's, pointed at), or asks
// the device-query providers for one, which it owns, opens and attaches to the command, so that
// the driver after it writes into the same channel behind the header. The header ends by
// switching to the language named under key 373 of the working state, which the printer puts
// there for its output driver and shares with the writer (OnConfigurationChanged).
//
// The writer keeps the media entries that reach it (VisitMedia) until the next document start,
// and the job name of the last document start, which the footer repeats.
//
// Stored form after the peripheral composite's: version word 1, the media state as an object
// graph, and the job name (32-bit byte count and the bytes).
#pragma once

#include "model/GState.h"
#include "model/peripherals/GPeripheralComposite.h"

#include <cstdint>

class GZKM : public GPeripheralComposite {
    M_CLASS(GZKM, GPeripheralComposite, 769, Trusted);
    M_STORED_FORM(GZKM);

public:
    static constexpr uint32_t kVersion = 1;

    // Each adds the graphic, page and document sections (new, empty) to the working state and
    // the state.
    GZKM();
    explicit GZKM(uint32_t key);
    // As the peripheral's; a section the working state lacks is added to it.
    GZKM(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
         const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The peripheral's copy, the media state (its entries shared) and the job name.
    GZKM(const GZKM& other);
    GZKM& operator=(const GZKM&) = delete;
    ~GZKM() override;

    // Hands itself to the visitor's VisitZKM, as a writer to install.
    WORD Apply(GAttributeVisitor* visitor) override;

    // --- The pipeline ------------------------------------------------------------------------
    // A document start, document end or job abort is applied to the writer unless the
    // document section holds 579 at 0; a non-zero answer replaces it by an error command that
    // holds it. Every other command, and every command of a disabled writer, comes back as it
    // came: no merge, no visitor, no children.
    GCountedPtr Process(GCommand* command) override;
    // Rebuilds the configuration from the own part and the children's, makes one merged
    // state and working state that the writer and its children share, and tells the
    // dependents.
    void OnConfigurationChanged(GFilter* source) override;
    // Takes or opens the channel (GOutputChannel::kNoChannel when none can be had; what Open
    // refuses with), builds the header, passes the command to the children, writes the header
    // in one piece and enters the document. A failed write answers the channel's code and
    // leaves the writer outside the document.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    // Leaves the document, passes the command to the children, writes the footer and closes
    // an owned channel: the first failure's code, else 0. The channel is let go of.
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    // Leaves the document and aborts an owned channel, which it then lets go of; writes
    // nothing, tells no child and answers 0.
    WORD VisitJobAbort(GJobAbort* command) override;
    // Keeps a duplicate of the entry in the media state, in place of one of the same class
    // and key; 0.
    WORD VisitMedia(GMedia* media) override;

    // Whether the text can stand between the quotes of a job-control line: every byte a tab,
    // or at least 0x20 and not a double quote. The empty text is plain.
    static bool IsPlainText(const KvCString& text);

    const GState& GetMediaState() const { return mediaState_; }
    const KvCString& GetJobName() const { return jobName_; }

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word, and the media state
    // and the job name stay.
    void Restore(MFieldReader in);
    // Adds the three sections to the working state, and to the state too when toState.
    void AddSections(bool toState);
    // Takes the carried channel or opens one of its own; 0 or the code to answer.
    WORD TakeChannel(GDocumentStart* command);
    // Every child's pass of the command, in child order; their answers are not looked at.
    void PassToEveryChild(GCommand* command);

    GState mediaState_;
    KvCString jobName_;
};
