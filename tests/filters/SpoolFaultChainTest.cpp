// Every chain of spooling filters a job can have (reverse order, both bookbindings of the
// booklet, pages per sheet, copies made page by page, manual duplex, one after another as the
// job's chain and `pipeline --filter` put them), with a page file or a font file of its spool
// removed, cut, emptied, overwritten, put in another page's place, or the spool's folder
// removed while the job runs: what reaches the printer, every stored page read back as a
// driver reads it, is the job asked for, or an error that names the spool's file and why.
// Never another job, and nothing of the spool is left. A page's fonts are not to be had
// without their file: each damaged font file fails the job, naming it, so that no text goes
// on without its font.
#include "filters/GBookletFilter.h"
#include "filters/GCopyPageFilter.h"
#include "filters/GManualDuplexFilter.h"
#include "filters/GNupFilter.h"
#include "filters/GReverseFilter.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/filters/SpoolTestSupport.h"
#include "tests/fonts/FontTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace spooltest;
namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// A job's builder whose paper table knows Letter, which the layout filters turn.
class ChainBuilder : public SpoolBuilder {
public:
    using SpoolBuilder::SpoolBuilder;
    GMedia* MakeMedia(WORD id, WORD, WORD, LONG rotation) override {
        return id == 2 ? new GMedia(layout::Letter(rotation)) : nullptr;
    }
};

// What the spool meets once its third page is stored: its first page's file (or font file),
// or its folder, goes or changes; or the first and the second file change places.
enum class Fault { kNone, kRemoved, kCut, kEmptied, kOverwritten, kSwapped, kFolderRemoved };

struct FaultRow {
    const char* what;
    Fault fault;
    bool fontFile; // the page's font file rather than the page file
};

const FaultRow kFaults[] = {
    {"page file removed", Fault::kRemoved, false},
    {"page file cut to half", Fault::kCut, false},
    {"page file emptied", Fault::kEmptied, false},
    {"page file overwritten in its middle", Fault::kOverwritten, false},
    {"font file removed", Fault::kRemoved, true},
    {"font file cut to half", Fault::kCut, true},
    {"font file emptied", Fault::kEmptied, true},
    {"page file and the next page's change places", Fault::kSwapped, false},
    {"font file and the next page's change places", Fault::kSwapped, true},
    {"spool folder removed", Fault::kFolderRemoved, false},
};

void Damage(Fault fault, const std::string& file, const std::string& next) {
    const auto size = fs::file_size(file);
    switch (fault) {
    case Fault::kNone:
        break;
    case Fault::kRemoved:
        fs::remove(file);
        break;
    case Fault::kCut:
        fs::resize_file(file, size / 2);
        break;
    case Fault::kEmptied:
        fs::resize_file(file, 0);
        break;
    case Fault::kOverwritten: {
        std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
        bytes.seekp(std::streamoff(size / 2 - 32));
        bytes << std::string(64, '\xA5');
        break;
    }
    case Fault::kSwapped:
        fs::rename(file, file + ".aside");
        fs::rename(next, file);
        fs::rename(file + ".aside", next);
        break;
    case Fault::kFolderRemoved:
        fs::remove_all(fs::path(file).parent_path());
        break;
    }
}

// What reached the printer, read as a driver reads it: every composite opened, every stored
// page read back (its font file first). The words of the commands, page starts by their
// number ("P3"), and the first error met, which ends the reading as it ends the job.
struct Printed {
    Words words;
    GCountedPtr error;
    bool struck = false; // the fault met the spool
};

void Read(GCommand* command, Printed& printed) {
    if (!command || printed.error)
        return;
    if (command->classId() == GErrorCommand::kClassId) {
        printed.error.Assign(command);
        return;
    }
    if (command->AsComposite()) {
        const std::unique_ptr<MChildIterator> members(command->NewChildIterator());
        while (!printed.error && members && members->Advance())
            Read(AsCommand(members->Current()), printed);
        return;
    }
    switch (command->classId()) {
    case GNoCommand::kClassId:
        return;
    case GPageStart::kClassId: {
        const int number = PageNumberOf(command);
        printed.words.push_back(number ? "P" + std::to_string(number) : "blank");
        return;
    }
    default: {
        const KvStringID name = KvStringIDForClassId(command->classId());
        printed.words.emplace_back(name.data(), name.length());
    }
    }
}

// The paper a chain's document is printed on: none said, Letter, Letter two pages a sheet, or
// Letter on a printer that prints two-sided by hand.
enum class Paper { kNone, kLetter, kTwoUp, kByHand };

// A spooling chain: its filters in order, the document start that engages them and the
// extensions of the files of the spool whose pages are kept between commands.
struct Chain {
    const char* name;
    std::vector<std::function<GFilter*()>> filters;
    std::vector<std::pair<uint32_t, SHORT>> settings;
    Paper paper;
    const char* pageExtension;
    const char* fontExtension;
};

GFilter* Reverse() { return new GReverseFilter; }
GFilter* Booklet() { return new GBookletFilter; }
GFilter* Nup() { return new GNupFilter; }
GFilter* Copies() { return new GCopyPageFilter; }
GFilter* ManualDuplex() { return new GManualDuplexFilter; }

class SpoolFaultChainTest : public SpoolTest {
protected:
    void SetUp() override {
        SpoolTest::SetUp();
        builder_ = std::make_unique<ChainBuilder>(0, printer_.get());
        live_.Add(*builder_);
        // Copies by page for a media type value the printer calls "LOW"; manual duplex on a
        // printer without a duplex unit.
        auto* list = new MAssociationList;
        list->SetKey(keys::kMediaTypeNames);
        list->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(1, 0), new GSelectionString(KvCString("LOW"), 1), 0));
        builder_->Configuration()->AddChild(list);
        builder_->Configuration()->AddChild(new GValueAttribute(1, keys::kBackSide));
        builder_->Configuration()->AddChild(new GValueAttribute(0, keys::kDuplexUnit));
    }

    GCommand* Start(const Chain& chain) {
        GState* settings = layout::DocumentState(chain.paper == Paper::kTwoUp ? 2 : 0);
        for (const auto& [key, value] : chain.settings)
            settings->AddChild(new GValueAttribute(value, key));
        if (chain.paper != Paper::kNone) {
            auto* media = new GMedia(layout::Letter());
            media->SetMediaTypeName(KvCString("Plain"));
            media->SetMediaId(1);
            settings->AddChild(media);
        }
        return new GDocumentStart(KvWString(u"Letter"), KvWString(u"Office"), builder_.get(),
                                  settings, 0);
    }
    static GCommand* Page(const Chain& chain, int n) {
        GState* settings = chain.paper == Paper::kNone ? new GState(keys::kPageTemplate)
                                                       : layout::PageState(layout::Letter());
        settings->AddChild(new GValueAttribute(SHORT(n), kPageNumberKey));
        return new GPageStart(settings, 0);
    }

    // The spool's files of that extension, in its folders of the temporary directory.
    std::vector<std::string> SpoolFiles(const std::string& extension) const {
        std::vector<std::string> files;
        for (const std::string& folder : SpoolFolders())
            for (const std::string& name : FilesIn(temp_.file(folder)))
                if (fs::path(name).extension() == extension)
                    files.push_back(temp_.file(folder) + "/" + name);
        return files;
    }

    // Runs a three-page document through the chain, the fault striking once the third page
    // is stored; what the printer got. A failure aborts the job, as the job's builder does.
    Printed Run(const Chain& chain, const FaultRow& row) {
        std::vector<std::unique_ptr<GFilter>> filters;
        for (const auto& make : chain.filters)
            filters.emplace_back(make());
        Printed printed;
        const auto send = [&](GCommand* command) {
            GCountedPtr current(command);
            for (auto& filter : filters)
                current = filter->Process(AsCommand(current.Get()));
            Read(AsCommand(current.Get()), printed);
        };
        std::string first;
        std::string next;
        const char* extension = row.fontFile ? chain.fontExtension : chain.pageExtension;
        send(Start(chain));
        for (int n = 1; n <= 3 && !printed.error; ++n) {
            for (GCommand* command :
                 {Page(chain, n), Graphic(), static_cast<GCommand*>(new GPageEnd)})
                send(command);
            // The first file the spool made (two pages a sheet end their first sheet with
            // the second page).
            if (const std::vector<std::string> made = SpoolFiles(extension);
                first.empty() && !made.empty())
                first = made.front();
            if (const std::vector<std::string> made = SpoolFiles(extension); made.size() > 1)
                next = made[1];
        }
        if (row.fault != Fault::kNone) {
            EXPECT_FALSE(first.empty()) << "no file of the spool to damage";
        }
        printed.struck = !first.empty() && !printed.error &&
                         (row.fault != Fault::kSwapped || (!next.empty() && next != first));
        if (printed.struck)
            Damage(row.fault, first, next);
        if (!printed.error)
            send(new GDocumentEnd);
        if (printed.error)
            send(new GJobAbort);
        // The job's end: the filters go, and the font database lets go of its files.
        filters.clear();
        builder_->Database().ReleaseAll();
        return printed;
    }

    LiveBuilders live_;
};

TEST_F(SpoolFaultChainTest, EveryChainPrintsTheJobAskedForOrFailsNamingTheSpoolsFile) {
    const std::vector<std::pair<uint32_t, SHORT>> copies = {
        {keys::kMediaTypeValue, 1}, {keys::kCopies, 2}, {keys::kDocumentCopies, 1}};
    const auto with = [](std::vector<std::pair<uint32_t, SHORT>> settings,
                         std::pair<uint32_t, SHORT> more) {
        settings.push_back(more);
        return settings;
    };
    const std::pair<uint32_t, SHORT> reverse{keys::kReversePageOrder, 1};
    const Chain chains[] = {
        {"reverse order", {Reverse}, {reverse}, Paper::kNone, ".rpg", ".rft"},
        {"booklet", {Booklet}, {{keys::kBooklet, 1}}, Paper::kLetter, ".pg", ".fnt"},
        {"mirrored booklet, then reverse order",
         {Booklet, Reverse},
         {{keys::kBooklet, 2}, reverse},
         Paper::kLetter,
         ".pg",
         ".fnt"},
        {"two pages a sheet, then reverse order",
         {Nup, Reverse},
         {reverse},
         Paper::kTwoUp,
         ".rpg",
         ".rft"},
        {"reverse order, then the booklet",
         {Reverse, Booklet},
         {{keys::kBooklet, 1}, reverse},
         Paper::kLetter,
         ".rpg",
         ".rft"},
        {"copies by page, then reverse order",
         {Copies, Reverse},
         with(copies, reverse),
         Paper::kNone,
         ".cpg",
         ".cft"},
        {"reverse order, then copies by page",
         {Reverse, Copies},
         with(copies, reverse),
         Paper::kNone,
         ".rpg",
         ".rft"},
        {"manual duplex, then reverse order",
         {ManualDuplex, Reverse},
         {{keys::kDuplex, 1}, {keys::kOutputBin, 1}, reverse},
         Paper::kByHand,
         ".dpg",
         ".dft"},
    };
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        const Printed sound = Run(chain, {"sound", Fault::kNone, false});
        ASSERT_FALSE(sound.error) << "the chain prints";
        ASSERT_FALSE(sound.words.empty());
        ASSERT_EQ(sound.words.back(), "GDocumentEnd");
        EXPECT_TRUE(SpoolFolders().empty()) << "the spool is left";
        for (const FaultRow& row : kFaults) {
            SCOPED_TRACE(row.what);
            const Printed printed = Run(chain, row);
            // Two pages a sheet have one stored sheet when the fault strikes: nothing to swap.
            if (row.fault == Fault::kSwapped && !printed.struck)
                continue;
            // A font file or a page file that is not the one the job made, and a font file
            // damaged, end the job: its text would go on without its font, or with another's.
            if (row.fontFile || row.fault == Fault::kSwapped) {
                EXPECT_TRUE(printed.error) << "the job went on without its spooled file";
            }
            if (!printed.error) {
                EXPECT_EQ(printed.words, sound.words) << "exit 0 with another job";
            } else {
                const auto* error = static_cast<GErrorCommand*>(printed.error.Get());
                const KvFileFailure& failure = error->GetFileFailure();
                EXPECT_TRUE(failure.known()) << "a failure without its file";
                EXPECT_EQ(failure.file.rfind(temp_.path() + "/tarnspool-", 0), 0u) << failure.file;
                const std::string extension = fs::path(failure.file).extension().string();
                EXPECT_TRUE(extension == chain.pageExtension || extension == chain.fontExtension)
                    << failure.file;
                if (row.fontFile) {
                    EXPECT_EQ(extension, chain.fontExtension) << "not the font file's failure";
                }
                if (row.fault == Fault::kSwapped) {
                    EXPECT_TRUE(failure.notOwn) << failure.file;
                }
            }
            EXPECT_TRUE(SpoolFolders().empty()) << "the spool is left";
        }
    }
}

} // namespace
