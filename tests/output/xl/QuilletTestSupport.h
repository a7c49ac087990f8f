// What the XL driver's tests share: a driver whose protected handlers the tests reach,
// document and page settings, and a job that sends commands through the driver into a
// recording channel and reads back what reached it.
#pragma once

#include "model/ModelKeys.h"
#include "output/xl/GQuillet.h"

#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/xl/stream/XlReader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace xltest {

using Bytes = std::vector<uint8_t>;
using Values = std::initializer_list<std::pair<uint32_t, SHORT>>;

class Driver : public GQuillet {
public:
    Driver() : GQuillet(101) { SetConfiguration(new GConfiguration(keys::kConfiguration)); }
    using GQuillet::EnterNesting;
    using GQuillet::LeaveNesting;
    using GQuillet::SelectFont;
    using GQuillet::SendRelativeRuns;
};

inline GState* DocumentSettings(Values values, SHORT x = 0, SHORT y = 0) {
    auto* state = new GState(246);
    if (x || y) {
        auto* group = new GAttributeComposite(249);
        if (x)
            group->AddChild(new GValueAttribute(x, 323));
        if (y)
            group->AddChild(new GValueAttribute(y, 324));
        state->AddChild(group);
    }
    for (const auto& [key, value] : values)
        state->AddChild(new GValueAttribute(value, key));
    return state;
}

inline GState* PageSettings(Values values, MPersistentObject* media = nullptr) {
    auto* state = new GState(256);
    for (const auto& [key, value] : values)
        state->AddChild(new GValueAttribute(value, key));
    if (media)
        state->AddChild(media);
    return state;
}

// The bytes of a session begin at 600 x 600 and the data source's opening.
inline Bytes SessionAt600() {
    return {0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x03,
            0xF8, 0x8F, 0x41, 0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48};
}

struct Job {
    RecordingChannel recording;
    RecordingChannel* channel = &recording;
    Driver driver;
    // The job builder (the per-printer object) that issues the document start, or none.
    GJobCommandBuilder* builder = nullptr;

    WORD Send(GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        return error ? WORD(error->GetErrorId()) : WORD(0);
    }
    WORD Start(GState* settings = nullptr) {
        if (recording.GetState() == GOutputChannel::kClosed)
            recording.Open(KvWString("Report"));
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), builder, settings, 0);
        start->SetOutputChannel(&recording);
        return Send(start);
    }
    WORD StartPage(GState* settings = nullptr) { return Send(new GPageStart(settings, 0)); }
    WORD EndPage(GState* settings = nullptr) { return Send(new GPageEnd(settings, 0)); }
    WORD End(GState* settings = nullptr) {
        return Send(new GDocumentEnd(KvWString("Report"), KvWString("LPT1:"), settings, 0));
    }

    Bytes All() {
        driver.FlushStream();
        return Bytes(recording.bytes.begin(), recording.bytes.end());
    }
    // Marks where a test's output begins (what the stream holds goes out first).
    void Mark() {
        driver.FlushStream();
        mark = recording.bytes.size();
    }
    Bytes SinceMark() {
        driver.FlushStream();
        return Bytes(recording.bytes.begin() + long(mark), recording.bytes.end());
    }
    // The operators since the mark, as the reader reads them in a fragment.
    XlStreamContents ReadSinceMark() {
        const XlStreamContents contents = ReadXlFragment(SinceMark());
        EXPECT_TRUE(contents.ok) << contents.error;
        return contents;
    }
    XlStreamContents ReadAll() {
        const XlStreamContents contents = ReadXlStream(All());
        EXPECT_TRUE(contents.ok) << contents.error;
        return contents;
    }

    size_t mark = 0;
};

} // namespace xltest
