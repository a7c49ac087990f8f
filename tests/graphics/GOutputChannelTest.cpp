/*
 * Checks GOutputChannel's four states (closed, open, in page, aborted) and its byte writing on a
 * RecordingChannel. The first test brings a new channel into each state using only the channel's
 * own operations. It then applies every operation from every state and compares the WORD answer
 * and the state after against a table. The second test follows one channel from closed through
 * open and in page to a write that fails partway.
 */
#include "graphics/GOutputChannel.h"
#include "kv/KvWString.h"
#include "tests/graphics/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using State = GOutputChannel::State;

TEST(GOutputChannel, FollowsItsStateTable) {
    struct Step {
        const char* operation;
        std::function<WORD(GOutputChannel&)> run;
        // The answer and the state after, from each state before (closed, open, in page,
        // aborted).
        WORD answers[4];
        State after[4];
    };
    const KvWString document("job");
    // Read a row across: Write from open answers 0 and leaves the channel in page, while from
    // closed or aborted it answers 1 and the state does not move.
    const std::vector<Step> steps = {
        {"Open",
         [&](GOutputChannel& c) { return c.Open(document); },
         {0, 1, 1, 1},
         {State::kOpen, State::kOpen, State::kInPage, State::kAborted}},
        {"StartDocument",
         [](GOutputChannel& c) { return c.StartDocument(); },
         {1, 0, 0, 1},
         {State::kClosed, State::kInPage, State::kInPage, State::kAborted}},
        {"IsNotReady",
         [](GOutputChannel& c) { return c.IsNotReady(); },
         {1, 0, 0, 1},
         {State::kClosed, State::kOpen, State::kInPage, State::kAborted}},
        {"EndDocument",
         [](GOutputChannel& c) { return c.EndDocument(); },
         {1, 0, 0, 1},
         {State::kClosed, State::kOpen, State::kOpen, State::kAborted}},
        {"Close",
         [](GOutputChannel& c) { return c.Close(); },
         {1, 0, 0, 1},
         {State::kClosed, State::kClosed, State::kClosed, State::kAborted}},
        {"Abort",
         [](GOutputChannel& c) { return c.Abort(); },
         {0, 0, 0, 0},
         {State::kAborted, State::kAborted, State::kAborted, State::kAborted}},
        {"Write",
         [](GOutputChannel& c) { return c.Write("x", nullptr); },
         {1, 0, 0, 1},
         {State::kClosed, State::kInPage, State::kInPage, State::kAborted}},
    };
    // Brings a new channel into each state by the operations themselves.
    const std::function<void(GOutputChannel&)> into[4] = {
        [](GOutputChannel&) {},
        [&](GOutputChannel& c) { c.Open(document); },
        [&](GOutputChannel& c) {
            // No state is set directly; in page needs StartDocument after Open, so a change to
            // either operation shows up in every row started from in page.
            c.Open(document);
            c.StartDocument();
        },
        [](GOutputChannel& c) { c.Abort(); },
    };
    for (const Step& step : steps) {
        for (int before = 0; before < 4; ++before) {
            SCOPED_TRACE(std::string(step.operation) + " from state " + std::to_string(before));
            // A fresh channel for each pair keeps one step's effects out of the next.
            RecordingChannel channel;
            into[before](channel);
            // State(before) assumes the enum's values 0 to 3 follow the table's order, and this
            // assertion stops the pair if the setup did not reach that state.
            ASSERT_EQ(channel.GetState(), State(before));
            EXPECT_EQ(step.run(channel), step.answers[before]);
            EXPECT_EQ(channel.GetState(), step.after[before]);
        }
    }
}

TEST(GOutputChannel, WritesOnlyWhenOpenAndCountsWhatWentOut) {
    RecordingChannel channel;
    // Preset to 99 so the refused write is seen to clear the count to 0.
    DWORD written = 99;
    EXPECT_EQ(channel.Write("lost", &written), 1);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(channel.bytes, "");

    channel.Open(KvWString("job"));
    EXPECT_TRUE(channel.IsOpen());
    EXPECT_EQ(channel.Write("@ZKM", &written), 0);
    EXPECT_EQ(channel.GetState(), State::kInPage) << "the first write begins the page";
    EXPECT_EQ(written, 4u);
    // The escape is split into two literals because \x1BE would be read as one hex escape; the
    // running count goes from 4 to 6.
    EXPECT_EQ(channel.WriteBytes("\x1B"
                                 "E",
                                 2, nullptr),
              0);
    EXPECT_EQ(channel.GetCount(), 6u);

    // With refuse set, two of the four bytes go out: the answer is 5, written is 2 and the running
    // count becomes 6 + 2 = 8.
    channel.refuse = true;
    EXPECT_EQ(channel.WriteBytes("abcd", 4, &written), 5);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(channel.GetCount(), 8u) << "what went out before the failure counts";
    EXPECT_EQ(channel.bytes, "@ZKM\x1B"
                             "Eab");
    EXPECT_EQ(channel.GetName(), KvCString("LPT1:"));
}

} // namespace
