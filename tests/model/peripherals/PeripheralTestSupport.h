// What the tests of the peripherals share: an element that writes each command it takes into
// a journal shared with its siblings and answers as the test sets it, and the names of the
// commands in such a journal.
#pragma once

#include "graphics/GCommand.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "model/GValueAttribute.h"
#include "model/peripherals/GPeripheralComposite.h"

#include <map>
#include <string>
#include <vector>

// The command's class as a journal names it.
inline std::string CommandName(const MPersistentObject* command) {
    if (!command)
        return "null";
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        return "DocumentStart";
    case GDocumentEnd::kClassId:
        return "DocumentEnd";
    case GPageStart::kClassId:
        return "PageStart";
    case GPageEnd::kClassId:
        return "PageEnd";
    case GJobAbort::kClassId:
        return "JobAbort";
    case GErrorCommand::kClassId:
        return "Error";
    case GNoCommand::kClassId:
        return "NoCommand";
    case GCommandComposite::kClassId:
        return "Composite";
    case GPassBreak::kClassId:
        return "PassBreak";
    default:
        return "class " + std::to_string(command->classId());
    }
}

// An element (a peripheral composite without children of its own) that journals "tag
// Command" for each command it processes while enabled. For a command of a class in
// `refuse` it answers a GErrorCommand with that error id; for a class in `holdBack` a
// GNoCommand. Commands applied to it directly journal "tag visits Command" and answer what
// `answers` holds for their class (0 without); value attributes applied to it journal
// "tag value <key>".
class JournalElement : public GPeripheralComposite {
    KV_CLASS(JournalElement, 0x7E40, Trusted);

public:
    JournalElement() = default;
    JournalElement(uint32_t key, std::string name, std::vector<std::string>* shared)
        : GPeripheralComposite(key), tag(std::move(name)), journal(shared) {}
    JournalElement(const JournalElement& other) = default;
    ~JournalElement() override {
        if (deleted)
            *deleted = true;
    }

    GCountedPtr Process(GCommand* command) override {
        GCountedPtr held(command);
        if (!command || !IsEnabled())
            return held;
        if (journal)
            journal->push_back(tag + " " + CommandName(command));
        const auto refused = refuse.find(command->classId());
        if (refused != refuse.end())
            return GCountedPtr(new GErrorCommand(refused->second, command, 0));
        if (holdBack.count(command->classId()))
            return GCountedPtr(new GNoCommand);
        return held;
    }
    WORD VisitPageStart(GPageStart* command) override { return Visited(command); }
    WORD VisitPassBreak(GPassBreak* command) override { return Visited(command); }
    WORD VisitValueAttribute(GValueAttribute* attribute) override {
        if (journal)
            journal->push_back(tag + " value " + std::to_string(attribute->Key()));
        return valueAnswer;
    }
    BOOL QueryJobMode() override { return jobMode; }
    GScale GetScale(GState*, GState*, uint32_t, LONG*) override {
        ++scaleAsked;
        return scale;
    }
    DWORD GetWeight() override { return weight; }

    std::string tag;
    std::vector<std::string>* journal = nullptr;
    std::map<KvClassId, WORD> refuse;
    std::map<KvClassId, bool> holdBack;
    std::map<KvClassId, WORD> answers;
    // What a value attribute applied to the element answers (an output driver's failed
    // write).
    WORD valueAnswer = 0;
    GScale scale;
    int scaleAsked = 0;
    DWORD weight = 0;
    BOOL jobMode = 1;
    bool* deleted = nullptr;

private:
    WORD Visited(GCommand* command) {
        if (journal)
            journal->push_back(tag + " visits " + CommandName(command));
        const auto answer = answers.find(command->classId());
        return answer == answers.end() ? 0 : answer->second;
    }
};
