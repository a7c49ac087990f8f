// What the tests of the commands share: a visitor that records which operation a command
// reached, and the stored part every command begins with.
#pragma once

#include "graphics/GCommand.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "tests/kv/KvGraphFiles.h"

#include <string>
#include <vector>

// Records each command operation reached (its name and the command) and answers `answer`.
class RecordingCommandVisitor : public GCommandVisitor {
public:
    struct Visit {
        std::string operation;
        const GCommand* command;
        bool operator==(const Visit&) const = default;
    };

    WORD VisitDocumentStart(GDocumentStart* c) override { return Record("DocumentStart", c); }
    WORD VisitDocumentEnd(GDocumentEnd* c) override { return Record("DocumentEnd", c); }
    WORD VisitPassBreak(GPassBreak* c) override { return Record("PassBreak", c); }
    WORD VisitPageStart(GPageStart* c) override { return Record("PageStart", c); }
    WORD VisitPageEnd(GPageEnd* c) override { return Record("PageEnd", c); }
    WORD VisitJobAbort(GJobAbort* c) override { return Record("JobAbort", c); }
    WORD VisitErrorCommand(GErrorCommand* c) override { return Record("ErrorCommand", c); }
    WORD VisitPassThroughCommand(GPassThroughCommand* c) override {
        return Record("PassThroughCommand", c);
    }
    WORD VisitDownloadHeaderCommand(GDownloadHeaderCommand* c) override {
        return Record("DownloadHeaderCommand", c);
    }

    std::vector<Visit> visits;
    WORD answer = 7;

private:
    WORD Record(const char* operation, GCommand* command);
};

inline WORD RecordingCommandVisitor::Record(const char* operation, GCommand* command) {
    visits.push_back({operation, command});
    return answer;
}

// The nil object as a save writes it in place of a missing body or detail: a reference to
// number 0.
inline const std::string kNilObjectBytes = le16(0xFFFF) + le32(0);

// The command's stored part for a command without a body: the object base's part (version,
// key, serial number), version 1 and the nil object.
inline std::string commandPartWithoutBody(const GCommand& command) {
    return le32(1) + le32(command.Key()) + le32(command.SerialNumber()) + le32(1) + kNilObjectBytes;
}
