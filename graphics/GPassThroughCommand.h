// Raw bytes meant for one output driver, which passes them on unchanged when the target class
// id is its own. The bytes are borrowed from whoever made the command until OwnData copies
// them or a restore reads them; owned bytes sit in a counted buffer that copies of the
// command share, so each copy keeps them alive and the last one frees them. The length is 16
// bits: longer data is refused, never cut.
//
// Stored form after the command's part: version word 1, the 16-bit length, the 16-bit target
// class id, then the bytes.
#pragma once

#include "graphics/GCommand.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class GPassThroughCommand : public GCommand {
    M_CLASS(GPassThroughCommand, GCommand, 608, Trusted);
    M_STORED_FORM(GPassThroughCommand);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kMaxLength = 0xFFFF;

    // No data, target 0.
    GPassThroughCommand();
    // Borrows the length bytes at data (none when data is null).
    GPassThroughCommand(const void* data, WORD length, WORD targetClassId, uint32_t key);
    // The same for any length: null, and nothing made, when the data is longer than a
    // command carries.
    static GPassThroughCommand* Create(const void* data, size_t length, WORD targetClassId,
                                       uint32_t key);
    // The same data, borrowed or shared with the source's own buffer, and target.
    GPassThroughCommand(const GPassThroughCommand& other) = default;
    GPassThroughCommand& operator=(const GPassThroughCommand& other) = default;

    ~GPassThroughCommand() override;
    // The same class, the command's test, equal lengths, targets and owned flags, and equal
    // bytes (the same data pointer counts as equal, data on one side only as unequal).
    bool IsSameContents(const MPersistentObject* other) const override;
    // VisitPassThroughCommand.
    WORD Apply(GCommandVisitor* visitor) override;

    // Copies borrowed bytes into a buffer of the command's own: 1 when the data is owned
    // afterwards (or there is none), 0 when no buffer could be had (the command goes on
    // borrowing).
    BOOL OwnData();

    const BYTE* GetData() const { return data_; }
    WORD GetLength() const { return length_; }
    WORD GetTargetClassId() const { return targetClassId_; }
    bool OwnsData() const { return owned_ != nullptr; }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the data with an owned copy of the bytes read (none for
    // length 0); another version keeps everything.
    void Restore(MFieldReader in);

    const BYTE* data_ = nullptr;
    WORD length_ = 0;
    WORD targetClassId_ = 0;
    // The buffer data_ points into when the bytes are owned.
    std::shared_ptr<const BYTE[]> owned_;
};
