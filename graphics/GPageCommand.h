// The commands that open and close a page. Each carries the page section of the settings as
// its body (a GState whose key is 256), which a pipeline element merges into its working
// state before it handles the command.
//
// Stored form after the command's part: version word 1 for the page command, and version
// word 1 again for the page start or end.
#pragma once

#include "graphics/GCommand.h"
#include "graphics/GMarkerCommand.h"

#include <cstdint>

class GState;

class GPageCommand : public GCommand {
    M_ABSTRACT_CLASS(GCommand, 708);
    M_STORED_FORM(GPageCommand);

public:
    static constexpr uint32_t kVersion = 1;

    // A new empty state of key 256 as the body.
    explicit GPageCommand(uint32_t key = 0);
    // state (null: a new empty one) becomes the body, shared, with its key set to 256.
    GPageCommand(GState* state, uint32_t key);
    GPageCommand(const GPageCommand& other) = default;
    GPageCommand& operator=(const GPageCommand&) = delete;

    ~GPageCommand() override;
    // A settings state becomes the body with its key set to 256; anything else (null too)
    // leaves the body, and is released, and so deleted unless others hold it.
    void SetBody(MPersistentObject* object) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GPageStart : public GMarkerCommand<GPageStart, GPageCommand> {
    M_CLASS(GPageStart, GMarkerCommand, 709, Trusted);

public:
    explicit GPageStart(uint32_t key = 0);
    GPageStart(GState* state, uint32_t key);
    GPageStart(const GPageStart& other) = default;
    ~GPageStart() override;
    // VisitPageStart.
    WORD Apply(GCommandVisitor* visitor) override;
};

class GPageEnd : public GMarkerCommand<GPageEnd, GPageCommand> {
    M_CLASS(GPageEnd, GMarkerCommand, 710, Trusted);

public:
    explicit GPageEnd(uint32_t key = 0);
    GPageEnd(GState* state, uint32_t key);
    GPageEnd(const GPageEnd& other) = default;
    ~GPageEnd() override;
    // VisitPageEnd.
    WORD Apply(GCommandVisitor* visitor) override;
};
