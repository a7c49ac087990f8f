// The commands that open and close a document. Each carries the document section of the
// settings as its body (a GState whose key is 246), the document's name, the device name
// under which the job's output is opened, and a pointer to that output once a stage has
// opened or found it: later stages take it over from the command. The command never owns the
// channel; its owner is the element that opened it, or whoever made it and attached it.
// GDocumentStart also names the job command builder that issued it (not owned).
//
// Stored form after the command's part: version word 1 and the two names (the document's,
// then the device's) as wide strings; the channel is not stored. The document start adds
// version word 1, a 32-bit flag (1 when a builder is attached) and then the builder's 32-bit
// object id; the document end adds version word 1.
#pragma once

#include "graphics/GCommand.h"
#include "graphics/GMarkerCommand.h"
#include "kv/KvWString.h"

#include <cstdint>
#include <memory>

class GJobCommandBuilder;
class GOutputChannel;
class GState;

class GDocumentCommand : public GCommand {
    M_ABSTRACT_CLASS(GCommand, 704);
    M_STORED_FORM(GDocumentCommand);

public:
    static constexpr uint32_t kVersion = 1;

    // Empty names; a new empty state of key 246 as the body.
    explicit GDocumentCommand(uint32_t key = 0);
    GDocumentCommand(const KvWString& documentName, const KvWString& deviceName, uint32_t key);
    // state (null: a new empty one) becomes the body, shared, with its key set to 246.
    GDocumentCommand(const KvWString& documentName, const KvWString& deviceName, GState* state,
                     uint32_t key);
    // The command's copy (key 0, the body shared); the names and the channel pointer as they
    // are.
    GDocumentCommand(const GDocumentCommand& other) = default;
    GDocumentCommand& operator=(const GDocumentCommand&) = delete;

    ~GDocumentCommand() override;
    // The command's test and equal names; the channel takes no part.
    bool IsSameContents(const MPersistentObject* other) const override;
    // A settings state becomes the body with its key set to 246; anything else (null too)
    // leaves the body, and is released, and so deleted unless others hold it.
    void SetBody(MPersistentObject* object) override;

    const KvWString& GetDocumentName() const { return documentName_; }
    const KvWString& GetDeviceName() const { return deviceName_; }
    // Points at channel (null: none) instead of the one pointed at before; neither is owned.
    // The caller keeps the channel alive while the document runs.
    void SetOutputChannel(GOutputChannel* channel);
    // Points at a channel that an element made and shares with every element that takes it
    // from here; the command itself does not keep it alive.
    void SetOutputChannel(const std::shared_ptr<GOutputChannel>& channel);
    GOutputChannel* GetOutputChannel() const;
    // The channel with a hold that keeps it alive, or null.
    std::shared_ptr<GOutputChannel> GetSharedOutputChannel() const;
    // The channel pointed at, and none from now on.
    GOutputChannel* TakeOutputChannel();

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    KvWString documentName_;
    KvWString deviceName_;
    GOutputChannel* bareChannel_ = nullptr;
    std::weak_ptr<GOutputChannel> sharedChannel_;
};

class GDocumentStart : public GDocumentCommand {
    M_CLASS(GDocumentStart, GDocumentCommand, 705, Trusted);
    M_STORED_FORM(GDocumentStart);

public:
    static constexpr uint32_t kVersion = 1;

    explicit GDocumentStart(uint32_t key = 0);
    GDocumentStart(const KvWString& documentName, const KvWString& deviceName,
                   GJobCommandBuilder* builder, GState* state, uint32_t key);
    GDocumentStart(const GDocumentStart& other) = default;

    ~GDocumentStart() override;
    // The same class, the document command's test and the same builder.
    bool IsSameContents(const MPersistentObject* other) const override;
    // VisitDocumentStart.
    WORD Apply(GCommandVisitor* visitor) override;

    // The builder that issued the command, or null.
    GJobCommandBuilder* GetJobBuilder() const { return builder_; }

private:
    void Save(MFieldWriter out) const;
    // A stored builder id is looked up among the live builders: none known by it leaves no
    // builder. Without a stored builder the one attached stays.
    void Restore(MFieldReader in);

    GJobCommandBuilder* builder_ = nullptr;
};

class GDocumentEnd : public GMarkerCommand<GDocumentEnd, GDocumentCommand> {
    M_CLASS(GDocumentEnd, GMarkerCommand, 706, Trusted);

public:
    explicit GDocumentEnd(uint32_t key = 0);
    GDocumentEnd(const KvWString& documentName, const KvWString& deviceName, uint32_t key);
    GDocumentEnd(const KvWString& documentName, const KvWString& deviceName, GState* state,
                 uint32_t key);
    GDocumentEnd(const GDocumentEnd& other) = default;
    ~GDocumentEnd() override;
    // VisitDocumentEnd.
    WORD Apply(GCommandVisitor* visitor) override;
};
