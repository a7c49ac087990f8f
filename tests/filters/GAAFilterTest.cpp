/*
 * Tests the two filters GAAFilter1 and GAAFilter2, which pass the document start, page starts,
 * page ends and aborts to the extension hooks that the job builder gives them, then send on
 * whatever the hooks return. A Hooks object records every call in its log and, while answers is
 * true, wraps the command with one pass-through command. HookBuilder hands that object to the
 * filters, and Hooked ties the two together and makes the document start. A filter only learns of
 * the hooks from a document start, so each test processes one before any page. The expected logs
 * therefore follow the order in which commands are sent through.
 */
#include "filters/GAAFilter.h"
#include "fonts/GCommandCompositeOnDisk.h"
#include "graphics/GControlCommands.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvBinaryStream.h"
#include "persist/MChildIterator.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "platform/kernel/WinPath.h"
#include "tests/filters/PageFilterTestSupport.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/GExtensionHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace pagefilters;

namespace {

// Extensions that log what they are told and, when they answer, add one pass-through command
// after a command (append) or before it (prepend).
class Hooks : public GExtensionHooks {
public:
    // The document calls only leave a word in the log. In the cases below, GAAFilter1 is the one
    // that logs "begin" and GAAFilter2 the one that logs "end".
    void BeginDocument(GCommand*) override { log.push_back("begin"); }
    void EndDocument(GCommand*) override { log.push_back("end"); }
    void AbortDocument(GCommand*) override { log.push_back("abort"); }
    GCommand* AppendExtensionCommands(GCommand* command, DWORD flag) override {
        return Answer(command, flag, false);
    }
    GCommand* PrependExtensionCommands(GCommand* command, DWORD flag) override {
        return Answer(command, flag, true);
    }

    std::vector<std::string> log;
    bool answers = true;

private:
    // Logs "append" or "prepend", the flag and the command's class id before deciding. With
    // answers false it returns the command itself, so the filter sees nothing added. Otherwise it
    // builds a new composite, for example [page start, pass-through] for an append or
    // [pass-through, page end] for a prepend.
    GCommand* Answer(GCommand* command, DWORD flag, bool before) {
        log.push_back(std::string(before ? "prepend " : "append ") + std::to_string(flag) + " " +
                      std::to_string(command->classId()));
        if (!answers)
            return command;
        auto* composite = new GCommandComposite;
        auto* pass = new GPassThroughCommand("x", 1, 0, 0);
        composite->AddChild(before ? static_cast<GCommand*>(pass) : command);
        composite->AddChild(before ? command : static_cast<GCommand*>(pass));
        return composite;
    }
};

class HookBuilder : public TestBuilder {
public:
    // Left null, it stands for a builder without extensions, as in
    // WithoutExtensionsEverythingPasses.
    GExtensionHooks* GetExtensionLoader() override { return hooks; }
    GExtensionHooks* hooks = nullptr;
};

struct Hooked {
    Hooks hooks;
    HookBuilder builder;
    // builder points at this object's own hooks member, so a copy of a Hooked would still point at
    // the first object's hooks.
    Hooked() { builder.hooks = &hooks; }
    // A document start with state 246 and no values, carrying this builder.
    GDocumentStart* Start() { return MakeDocumentStart(&builder, MakeState(246, {})); }
};

// With no document start seen, neither filter has hooks, so page commands come back as the same
// pointer.
TEST(GAAFilterTest, BeforeAnyDocumentStartPagesPassUnchanged) {
    GAAFilter1 first;
    GAAFilter2 second;
    for (GFilter* filter : {static_cast<GFilter*>(&first), static_cast<GFilter*>(&second)}) {
        GPageStart* start = new GPageStart;
        EXPECT_EQ(filter->Process(start).Get(), start);
        GPageEnd* end = new GPageEnd;
        EXPECT_EQ(filter->Process(end).Get(), end);
    }
}

TEST(GAAFilterTest, PagesGoOutWithWhatTheExtensionsAdd) {
    struct Case {
        const char* name;
        bool second;
        DWORD flag;
        std::vector<std::string> log;
    };
    // For GAAFilter1 the log gets "begin" at the document start, "append 0 709" at the page start
    // and "prepend 0 710" at the page end. GAAFilter2 logs the same calls with flag 1, plus "end"
    // at the document end.
    const Case cases[] = {
        {"GAAFilter1", false, 0, {"begin", "append 0 709", "prepend 0 710"}},
        {"GAAFilter2", true, 1, {"append 1 709", "prepend 1 710", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hooked h;
        std::unique_ptr<GFilter> filter(c.second ? static_cast<GFilter*>(new GAAFilter2)
                                                 : static_cast<GFilter*>(new GAAFilter1));
        GDocumentStart* documentStart = h.Start();
        // The document start itself is returned unchanged.
        EXPECT_EQ(filter->Process(documentStart).Get(), documentStart);

        GPageStart* start = new GPageStart;
        const GCountedPtr started = filter->Process(start);
        // The page start comes back as Answer's composite: the page start itself, then the
        // pass-through.
        std::vector<GCommand*> members = Members(started);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members.front(), start) << "the page start first";
        EXPECT_EQ(members.back()->classId(), GPassThroughCommand::kClassId);

        GRectangleGraphic* graphic = new GRectangleGraphic;
        // A graphic between page start and page end goes to no hook.
        EXPECT_EQ(filter->Process(graphic).Get(), graphic);

        GPageEnd* end = new GPageEnd;
        const GCountedPtr ended = filter->Process(end);
        members = Members(ended);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members.back(), end) << "the page end last";

        // Extensions with nothing to add: the command alone.
        h.hooks.answers = false;
        GPageEnd* plain = new GPageEnd;
        EXPECT_EQ(filter->Process(plain).Get(), plain);
        // The unanswered page end still called prepend and was logged. Popping that entry keeps
        // the expected log to one page.
        h.hooks.log.pop_back();

        GDocumentEnd* documentEnd = new GDocumentEnd;
        EXPECT_EQ(filter->Process(documentEnd).Get(), documentEnd);
        EXPECT_EQ(h.hooks.log, c.log);
        // The filter is still enabled after its document end.
        EXPECT_TRUE(filter->IsEnabled());
    }
}

// A cancelled job never reaches its document end: the extensions loaded at its start must
// still be let go, or their libraries stay loaded until the next document.
TEST(GAAFilterTest, ACancelledJobLetsTheExtensionsGo) {
    Hooked h;
    GAAFilter1 first;
    GAAFilter2 second;
    // Chains the filters, feeding the first one's answer into the second.
    const auto pass = [&](GCommand* command) {
        const GCountedPtr after = first.Process(command);
        return second.Process(AsCommand(after.Get()));
    };
    pass(h.Start());
    pass(new GPageStart);
    auto* abort = new GJobAbort(0);
    // The abort is not wrapped. Because the run stops at the abort, no "end" entry ever appears in
    // the log.
    EXPECT_EQ(pass(abort).Get(), abort) << "the abort goes on to the printer";
    ASSERT_FALSE(h.hooks.log.empty());
    EXPECT_EQ(h.hooks.log.back(), "abort");
    EXPECT_EQ(std::count(h.hooks.log.begin(), h.hooks.log.end(), "end"), 0)
        << "no closing data for a cancelled job";

    // Inside a composite too (an abort can follow the page it cut short).
    Hooked again;
    GAAFilter2 only;
    only.Process(again.Start());
    auto* composite = new GCommandComposite;
    composite->AddChild(new GPageEnd);
    composite->AddChild(new GJobAbort(0));
    // GAAFilter2 looks inside the composite: its page end gives "prepend 1 710", and its abort
    // gives "abort".
    only.Process(composite);
    EXPECT_EQ(again.hooks.log, (std::vector<std::string>{"prepend 1 710", "abort"}));
}

TEST(GAAFilterTest, WithoutExtensionsEverythingPasses) {
    // hooks stays null.
    HookBuilder builder; // answers no extensions
    GAAFilter1 filter;
    filter.Process(MakeDocumentStart(&builder, MakeState(246, {})));
    // The filter keeps the builder from the document start, while its extension loader is null.
    EXPECT_EQ(filter.GetJobBuilder(), &builder);
    EXPECT_EQ(filter.GetExtensionLoader(), nullptr);
    GPageStart* start = new GPageStart;
    EXPECT_EQ(filter.Process(start).Get(), start);
}

// Converts the temporary POSIX path to the UTF-16 Windows form that GCommandCompositeOnDisk takes
// as its file name.
KvWString WindowsName(const std::string& path) {
    const std::u16string name = platform::WinPath::fromPosix(path);
    return KvWString(name.data(), uint32_t(name.size()));
}

// Walks the on-disk children through the iterator, recording class id 0 for a null child.
std::vector<KvClassId> MemberClasses(GCommandCompositeOnDisk& spool) {
    std::vector<KvClassId> ids;
    std::unique_ptr<MChildIterator> members(spool.NewChildIterator());
    while (members->Advance())
        ids.push_back(members->Current() ? members->Current()->classId() : KvClassId(0));
    return ids;
}

TEST(GAAFilterTest, TheSecondReachesIntoASpooledPage) {
    TempDir dir;
    Hooked h;
    GAAFilter2 filter;
    filter.Process(h.Start());

    auto* spooled = new GCommandCompositeOnDisk(WindowsName(dir.file("page.cpg")), 0, 0);
    // Holds a counted reference so the spooled composite lives through the whole test.
    const GCountedPtr held(spooled);
    spooled->AddChild(new GPageStart);
    spooled->AddChild(new GRectangleGraphic(GShortRect{0, 0, 5, 5}, nullptr, 0));
    spooled->AddChild(new GRectangleGraphic(GShortRect{5, 5, 9, 9}, nullptr, 0));
    spooled->AddChild(new GPageEnd);

    // The same composite comes back, changed in place. Only its first and last members reach the
    // hooks, and its Changed count is 1.
    const GCountedPtr answer = filter.Process(spooled);
    EXPECT_EQ(answer.Get(), spooled);
    EXPECT_EQ(h.hooks.log, (std::vector<std::string>{"append 1 709", "prepend 1 710"}))
        << "exactly the page start, then the page end";
    EXPECT_EQ(spooled->Changed(), 1u);
    // The answers stand in the page in place of the commands.
    EXPECT_EQ(MemberClasses(*spooled),
              (std::vector<KvClassId>{GCommandComposite::kClassId, GRectangleGraphic::kClassId,
                                      GRectangleGraphic::kClassId, GCommandComposite::kClassId}));
}

// A spooled page with no members makes no hook call, and processing moves it from open to closed.
TEST(GAAFilterTest, ASpooledPageLeftWithoutMembersIsClosed) {
    TempDir dir;
    Hooked h;
    GAAFilter2 filter;
    filter.Process(h.Start());
    auto* spooled = new GCommandCompositeOnDisk(WindowsName(dir.file("empty.cpg")), 0, 0);
    const GCountedPtr held(spooled);
    ASSERT_EQ(spooled->State(), MPersistentCompositeOnDisk::kOpen);
    filter.Process(spooled);
    EXPECT_TRUE(h.hooks.log.empty());
    EXPECT_EQ(spooled->State(), MPersistentCompositeOnDisk::kClosed);
}

// storedByteCount is 0, and readFieldsFromStream leaves the stream position at 0.
TEST(GAAFilterTest, NeitherFilterStoresAnything) {
    GAAFilter1 first;
    GAAFilter2 second;
    for (GFilter* filter : {static_cast<GFilter*>(&first), static_cast<GFilter*>(&second)}) {
        EXPECT_EQ(filter->storedByteCount(), 0u);
        // A stream with bytes in it: the restore reads none of them.
        std::istringstream bytes(std::string("\1\2\3\4", 4));
        KvBinaryInputStream in(bytes);
        filter->readFieldsFromStream(in);
        EXPECT_EQ(bytes.tellg(), 0);
    }
}

} // namespace
