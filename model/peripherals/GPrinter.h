// The printer peripheral: a peripheral composite whose children are the two output elements
// of a job, the job-control writer (key 106) and one output driver (key 101). It takes the
// job's output channel at document start (the one the command carries, or one it asks the
// device-query providers for and then owns), hands each command to its children in a fixed
// order, turns every non-zero answer into an error command, and closes or aborts an owned
// channel at document end or abort. The printer and its children share one merged settings
// state and one merged working state, rebuilt with the configuration.
//
// The commands, by class: a document start goes to the printer, then the writer, then the
// driver; a document end and a page end go to the driver, the writer and then the printer
// (only when they carry a body); a job abort to the driver, the writer and the printer; any
// other command to the driver alone. A child that is missing is skipped.
//
// A driver or job-control writer handed to the printer as a visitor argument is installed as
// a copy of it in place of the one held under the same key.
//
// Stored form after the peripheral composite's: version word 1 and the 32-bit mode word.
#pragma once

#include "model/peripherals/GPeripheralComposite.h"

#include <cstdint>

class GPrinter : public GPeripheralComposite {
    M_CLASS(GPrinter, GPeripheralComposite, 761, Trusted);
    M_STORED_FORM(GPrinter);

public:
    static constexpr uint32_t kVersion = 1;
    // The class every output driver answers to.
    static constexpr KvClassId kOutputDriverClassId = 765;
    // The mode word of a new printer.
    static constexpr LONG kDefaultMode = 2;
    // What an installation answers when no copy of the driver could be made.
    static constexpr WORD kNoCopy = 1;

    GPrinter();
    explicit GPrinter(uint32_t key);
    // A printer never attaches add-ons: add-on key 0, language kind 6, add-on mode none.
    GPrinter(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key);
    // The peripheral's copy (the same children), the mode and the two children found.
    GPrinter(const GPrinter& other);
    GPrinter& operator=(const GPrinter&) = delete;
    ~GPrinter() override;

    // The same object; or the same class, the element's equality and equal modes: children
    // and the peripheral's members are not compared.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The element's pass (a composite member by member, the body merged, the command
    // applied), not the peripheral's.
    GCountedPtr Process(GCommand* command) override;
    // The job flow by the command's class (see the head of this file).
    GCountedPtr ApplyCommand(GCommand* command) override;
    // Nothing: the children apply the changes.
    WORD ApplyChanged(uint32_t key) override;
    // Rebuilds the configuration, finds the two children again, shares the merged states
    // with the children and tells the dependents.
    void OnConfigurationChanged(GFilter* source) override;

    // Takes the channel the command carries, or asks the device-query providers for one,
    // which the printer owns, attaches to the command and opens with the document's name.
    // kNoChannel when none can be had; what the channel's Open refuses with.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    // Closes an owned channel (answering what that answers) and lets go of the channel.
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    // 0 while the channel is open, 1 without an open channel.
    WORD VisitPageEnd(GPageEnd* command) override;
    // Aborts an owned channel (answering what that answers) and lets go of the channel.
    WORD VisitJobAbort(GJobAbort* command) override;
    // Install a copy of the driver (key 101) or of the writer (key 106); 0, or kNoCopy.
    WORD VisitQuillet(GQuillet* driver) override;
    WORD VisitVql5e(GVql5e* driver) override;
    WORD VisitPostScript(GPostScript* driver) override;
    WORD VisitZKM(GZKM* writer) override;

    // 1 when the mode word is 1.
    BOOL IsModeOne() const;
    LONG GetMode() const { return mode_; }
    // The children under keys 106 and 101, or null.
    GFilter* GetJobControl() const { return jobControl_; }
    GFilter* GetOutputDriver() const { return outputDriver_; }

protected:
    // An output driver gets its name under key 373 in its working state when it joins, and
    // loses it when it goes.
    void ChildJoining(GFilter* child) override;
    void ChildLeaving(GFilter* child) override;

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 leaves the mode. The two children are found again.
    void Restore(MFieldReader in);
    void FindChildren();
    // Puts copy (owned; null: none could be made) in place of the child under key.
    WORD Install(MPersistentObject* copy, uint32_t key);

    LONG mode_ = kDefaultMode;
    GFilter* jobControl_ = nullptr;
    GFilter* outputDriver_ = nullptr;
};
