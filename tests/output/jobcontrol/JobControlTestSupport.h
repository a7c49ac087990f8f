// What the tests of the job-control writer share: a fixture with the system as the writer
// sees it (TestSystem.h), and a writer with a channel of the test's, whose document section
// and configuration the test fills.
#pragma once

#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/jobcontrol/GZKM.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/jobcontrol/TestSystem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

// The bytes as a test writes them: a string of any bytes, zero bytes too.
inline KvCString Bytes(std::string_view text) {
    return KvCString(text.data(), uint32_t(text.size()));
}

// A recording channel that leaves what it received behind when it goes: what a channel the
// writer or the printer opened held, once they have let go of it.
class LeavingChannel : public RecordingChannel {
public:
    explicit LeavingChannel(std::string* left) : left_(left) {}
    ~LeavingChannel() override { *left_ = bytes; }

private:
    std::string* left_;
};

// A writer (key 106) that takes its channel from the document start, with the language "L"
// in its working state; the clock does not answer unless the test says so.
struct WriterJob {
    GZKM writer{106};
    RecordingChannel channel;

    WriterJob() {
        writer.GetWorkingState()->AddChild(new GStringAttribute("L", 373));
        channel.Open(KvWString("Report"));
    }

    GState* Section() { return writer.GetStateSection(keys::kDocumentBody); }
    void Set(uint32_t key, SHORT value) { Section()->AddChild(new GValueAttribute(value, key)); }
    void SetText(uint32_t key, std::string_view text) {
        Section()->AddChild(new GStringAttribute(Bytes(text), key));
    }
    // Key 985 with a text per line.
    void SetExtraLines(std::initializer_list<const char*> lines) {
        auto* extra = new GAttributeComposite(985);
        for (const char* line : lines)
            extra->AddChild(new GStringAttribute(line, 0));
        Section()->AddChild(extra);
    }
    // Puts an entry into the writer's own configuration part.
    void Configure(MPersistentObject* entry) {
        writer.GetOwnConfiguration()->AddChild(entry);
        writer.OnConfigurationChanged(&writer);
    }

    // A document start of that name that carries the channel; the command that comes back.
    GCountedPtr Start(const KvWString& name = KvWString("Report")) {
        auto* start = new GDocumentStart(name, KvWString("LPT1:"), nullptr, nullptr, 0);
        start->SetOutputChannel(&channel);
        const GCountedPtr held(start);
        return writer.Process(start);
    }
    GCountedPtr End() {
        auto* end = new GDocumentEnd;
        end->SetOutputChannel(&channel);
        const GCountedPtr held(end);
        return writer.Process(end);
    }
    // The header a document start writes.
    std::string Header(const KvWString& name = KvWString("Report")) {
        channel.bytes.clear();
        Start(name);
        return channel.bytes;
    }
};

// Every test of the writer runs with the system of its fixture: the clock fails and the
// version is that of a workstation unless the test says otherwise.
class JobControlTest : public ::testing::Test {
protected:
    TestSystem system;
};

inline const GErrorCommand* AsError(const GCountedPtr& command) {
    return dynamic_cast<const GErrorCommand*>(command.Get());
}
