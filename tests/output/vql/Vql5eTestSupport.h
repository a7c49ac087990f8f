// What the VQL 5 driver's tests share: a driver whose protected handlers the tests reach,
// configurations with capability bits and dither matrices, document and page settings, and a
// job that sends commands through the driver into a recording channel and reads back what
// reached it.
#pragma once

#include "model/ModelKeys.h"
#include "output/vql/GVql5e.h"

#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GPageCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GBinaryData.h"
#include "persist/MPersistentComposite.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/vql/VqlReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vqltest {

using Texts = std::vector<std::string>;
using Values = std::initializer_list<std::pair<uint32_t, SHORT>>;

// What the tests reach of the driver's handlers.
class Driver : public GVql5e {
public:
    Driver() : GVql5e(101) {}
    using GVql5e::EnterNesting;
    using GVql5e::LeaveNesting;
    using GVql5e::SendBitmapCharacter;
    using GVql5e::SetClipWindow;
    using GVql5e::SetOwnScaling;
    using GVql5e::SetPatternKinds;
    using GVql5e::SetRasterOperationCode;
    using GVql5e::SetTransparency;
    using GVql5e::WriteText;
};

inline GConfiguration* CapabilityConfiguration(std::vector<DWORD> bits) {
    auto* sets = new GConfiguration(112);
    sets->AddChild(new GCapabilities(136, 12, bits.data(), WORD(bits.size())));
    auto* configuration = new GConfiguration(keys::kConfiguration);
    configuration->AddChild(sets);
    return configuration;
}

// A document section with the values given; a resolution group when x or y is given.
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

inline GState* WithStrings(GState* state, std::initializer_list<const char*> strings) {
    auto* list = new GAttributeComposite(986);
    for (const char* text : strings)
        list->AddChild(new GStringAttribute(text, 0));
    state->AddChild(list);
    return state;
}

inline GState* PageSettings(Values values, GMedia* media = nullptr) {
    auto* state = new GState(256);
    for (const auto& [key, value] : values)
        state->AddChild(new GValueAttribute(value, key));
    if (media)
        state->AddChild(media);
    return state;
}

// A dither matrix of the configuration's list: its width, ids (x and y resolution) and
// selectors (settings 325, 910 and 911); cells of value 1, or none.
struct MatrixEntry {
    BYTE width;
    WORD x, y;
    WORD s325, s910, s911;
    bool cells = true;
};

// The configuration's list of dither matrices (key 330).
inline void AddDitherMatrices(GConfiguration* configuration,
                              std::initializer_list<MatrixEntry> entries) {
    auto* list = new MPersistentComposite(330);
    for (const MatrixEntry& entry : entries) {
        const std::vector<BYTE> cells(entry.width * 2u, 1);
        list->AddChild(new GDitherMatrix(entry.width, 2, entry.cells ? cells.data() : nullptr,
                                         entry.x, entry.y, entry.s325, entry.s910, entry.s911, 0));
    }
    configuration->AddChild(list);
}

inline GMedia* MediaWithOrigin(SHORT originX) {
    return new GMedia("A4", {4960, 7016}, {4760, 6816}, {originX, 100}, 0, 9, 600, 600, 259, 0, "",
                      "");
}

// A job builder that answers the driver's questions of the job: the output mode (setting
// 255 of section 364, 0 when not given) and the gray conversion by the weights of the
// printer's composite 970 (none when not given), set up as a document start finds them.
class TestJobBuilder : public GJobCommandBuilder, private GJobPeripheral {
public:
    explicit TestJobBuilder(SHORT outputMode = 0, std::vector<BYTE> grayWeights = {}) {
        if (outputMode != 0) {
            auto* job = new GState(364);
            job->AddChild(new GValueAttribute(outputMode, 255));
            settings_.AddChild(job);
        }
        if (!grayWeights.empty()) {
            auto* composite = new MPersistentComposite(970);
            auto* bytes = new BYTE[grayWeights.size()];
            std::copy(grayWeights.begin(), grayWeights.end(), bytes);
            composite->AddChild(new GBinaryData(bytes, DWORD(grayWeights.size()), 1, 971));
            configuration_.AddChild(composite);
        }
        Setup();
        if (!grayWeights.empty())
            SetGrayConversion(2);
    }
    DWORD GetObjectId() const override { return 0x52; }
    GState* GetJobSettings() override { return &settings_; }
    GJobPeripheral* GetJobPeripheral() override { return this; }

private:
    GCountedPtr Process(GCommand* command) override { return GCountedPtr(command); }
    void Reset() override {}
    BOOL QueryJobMode() override { return 1; }
    GScale GetScale(GState*, GState*, uint32_t) override { return {}; }
    bool OutputDriverIsClassId(KvClassId id) override { return id == 788 || id == 765; }
    KvClassId OutputDriverClassId() override { return 788; }
    MPersistentObject* GetConfiguration() override { return &configuration_; }

    GState settings_{360};
    MPersistentComposite configuration_{0};
};

// A driver and the recording channel its jobs carry, which outlives them.
struct Job {
    RecordingChannel recording;
    RecordingChannel* channel = &recording;
    Driver driver;
    // The job builder (the per-printer object) that issues the document start, or none.
    GJobCommandBuilder* builder = nullptr;

    explicit Job(std::vector<DWORD> bits = {1, 2}) {
        driver.SetConfiguration(CapabilityConfiguration(std::move(bits)));
        driver.ReadCapabilities();
    }

    // The answer: 0 or the error an error command carries.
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

    // What reached the channel, and the same as the reader sees it.
    std::string Bytes() const { return channel ? channel->bytes : std::string(); }
    Texts Read() const {
        const VqlJob job = VqlReader::Read(Bytes());
        EXPECT_TRUE(job.ok()) << job.error << " at " << job.errorOffset;
        return job.Texts();
    }
    // What the record holds and the reader's reading of it, after a flush.
    Texts Flushed() {
        driver.FlushRecord();
        return Read();
    }

    // Marks where a test's output begins (what the record holds goes out first).
    void Mark() {
        driver.FlushRecord();
        mark = Bytes().size();
    }
    // The bytes after the mark, and the items the reader finds there in the whole job (a
    // job still inside DVL/2 read as if it left it).
    std::string BytesSinceMark() {
        driver.FlushRecord();
        return Bytes().substr(mark);
    }
    Texts SinceMark() {
        driver.FlushRecord();
        const std::string bytes = Bytes();
        const VqlJob job = VqlReader::Read(driver.IsInVector() ? bytes + "\x1B%0A" : bytes);
        EXPECT_TRUE(job.ok()) << job.error << " at " << job.errorOffset;
        Texts texts;
        for (const VqlItem& item : job.items)
            if (item.offset >= mark && item.offset < bytes.size())
                texts.push_back(item.Text());
        return texts;
    }

    size_t mark = 0;
};

} // namespace vqltest
