// The small commands that steer the pipeline rather than draw, and carry nothing but their
// kind (and, for the download-header command, a number):
//
// - GJobAbort cancels the job; every element on the way leaves its document on it.
// - GNoCommand is what an element answers for a command it consumed: nothing goes on. It
//   takes no body.
// - GNullCommand holds a place in a stored page.
// - GPassBreak marks the break between the two passes of a job whose back sides the user
//   prints by hand.
// - GDownloadHeaderCommand asks the output side to download a numbered header; the number's
//   meaning belongs to the output driver.
//
// Stored form of each after the command's part: version word 1, and for the download-header
// command the 32-bit header number.
#pragma once

#include "graphics/GMarkerCommand.h"

#include <cstdint>

class GJobAbort : public GMarkerCommand<GJobAbort> {
    M_CLASS(GJobAbort, GMarkerCommand, 713, Trusted);

public:
    explicit GJobAbort(uint32_t key = 0);
    GJobAbort(const GJobAbort& other) = default;
    ~GJobAbort() override;
    // VisitJobAbort.
    WORD Apply(GCommandVisitor* visitor) override;
};

class GNoCommand : public GMarkerCommand<GNoCommand> {
    M_CLASS(GNoCommand, GMarkerCommand, 715, Trusted);

public:
    explicit GNoCommand(uint32_t key = 0);
    GNoCommand(const GNoCommand& other) = default;
    ~GNoCommand() override;
    // No body: the object offered is released, and so deleted unless others hold it.
    void SetBody(MPersistentObject* object) override;
    // Empties the caller's reference.
    void SetBodyRef(GCountedPtr& reference) override;
    // Answers 0.
    WORD Apply(GCommandVisitor* visitor) override;
};

class GNullCommand : public GMarkerCommand<GNullCommand> {
    M_CLASS(GNullCommand, GMarkerCommand, 712, Trusted);

public:
    explicit GNullCommand(uint32_t key = 0);
    GNullCommand(MPersistentObject* body, uint32_t key);
    GNullCommand(const GNullCommand& other) = default;
    ~GNullCommand() override;
    // Answers 0.
    WORD Apply(GCommandVisitor* visitor) override;
};

class GPassBreak : public GMarkerCommand<GPassBreak> {
    M_CLASS(GPassBreak, GMarkerCommand, 718, Trusted);

public:
    explicit GPassBreak(uint32_t key = 0);
    GPassBreak(const GPassBreak& other) = default;
    ~GPassBreak() override;
    // VisitPassBreak.
    WORD Apply(GCommandVisitor* visitor) override;
};

class GDownloadHeaderCommand : public GCommand {
    M_CLASS(GDownloadHeaderCommand, GCommand, 610, Trusted);
    M_STORED_FORM(GDownloadHeaderCommand);

public:
    static constexpr uint32_t kVersion = 1;

    // Header number 0.
    GDownloadHeaderCommand();
    GDownloadHeaderCommand(int32_t headerNumber, uint32_t key);
    GDownloadHeaderCommand(const GDownloadHeaderCommand& other) = default;
    GDownloadHeaderCommand& operator=(const GDownloadHeaderCommand& other) = default;

    ~GDownloadHeaderCommand() override;
    // The same class, the command's test and equal header numbers.
    bool IsSameContents(const MPersistentObject* other) const override;
    // VisitDownloadHeaderCommand.
    WORD Apply(GCommandVisitor* visitor) override;

    int32_t GetHeaderNumber() const { return headerNumber_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    int32_t headerNumber_ = 0;
};
