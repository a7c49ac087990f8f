// Command sequences through the spooling page filters: the bytes choose a chain (copy page,
// manual duplex, reverse order, booklet, or a chain of them, with any of the page-settings
// filters before or after them: scale page, fit to size, emulate margins, letterhead, Tintara
// and back cover) and then document starts with
// values for the keys the filters read (the booklet's binding and sheet order among them), page
// starts and ends, graphics, null commands, pass breaks, job aborts, document ends and composites
// of whole and split pages. Whatever the sequence, nothing crashes or leaks, and once the filters,
// what they sent and the job's fonts are released no file is left in the temporary folder.
#include "filters/GBackCoverFilter.h"
#include "filters/GBookletFilter.h"
#include "filters/GCopyPageFilter.h"
#include "filters/GEmulateMarginsFilter.h"
#include "filters/GFitToSizeFilter.h"
#include "filters/GLetterheadFilter.h"
#include "filters/GManualDuplexFilter.h"
#include "filters/GReverseFilter.h"
#include "filters/GScalePageFilter.h"
#include "filters/GTintaraFilter.h"
#include "fonts/ftdtabse.h"
#include "fuzz/FontFuzzMachine.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GState.h"
#include "model/GTintaraAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Reads the input in order, one byte at a time; once the bytes run out every read yields 0, so the
// command builders below never need to check for the end. With no input left, DocumentStart reads
// a present mask of 0 and adds no keys, for example.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class FuzzBuilder : public GJobCommandBuilder {
public:
    // The configuration holds the duplex settings, an input device with two trays, an output
    // device with one bin, and a media pool with a letterhead paper. The font database is built
    // with this builder as its job, and configuration_ is declared first, so it is initialized
    // first.
    FuzzBuilder() : configuration_(new GConfiguration(keys::kConfiguration)), database_(this) {
        auto* configuration = static_cast<GConfiguration*>(configuration_.Get());
        auto* list = new MAssociationList;
        list->SetKey(keys::kMediaTypeNames);
        list->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(1, 0), new GSelectionString(KvCString("LOW"), 1), 0));
        configuration->AddChild(list);
        configuration->AddChild(new GValueAttribute(3, keys::kBackSide));
        auto* media = new GAttributeComposite(keys::kDuplexMedia);
        media->AddChild(new GValueAttribute(9, 0));
        configuration->AddChild(media);
        configuration->AddChild(new GValueAttribute(1, keys::kDuplexAvailable));
        auto* devices = new GAttributeComposite(keys::kPaperHandlingDevices);
        auto* input =
            new GPaperHandlingDevice("In", GPaperHandlingDevice::kInputDevice, 0, 1, 0, 0, 0);
        auto* trays = new GAttributeComposite(0);
        trays->AddChild(new GTray("T2", 2, 0, 0, 100, 0, nullptr, 0));
        trays->AddChild(new GTray("T7", 7, 1, 0, 100, 0, nullptr, 0));
        // If the device refuses a model the fixture built, the run stops at once instead of
        // fuzzing a configuration with no trays.
        if (!input->AddModel(1, trays))
            __builtin_trap(); // a model the fixture makes is taken
        devices->AddChild(input);
        auto* output =
            new GPaperHandlingDevice("Out", GPaperHandlingDevice::kOutputDevice, 0, 1, 0, 0, 0);
        auto* bins = new GAttributeComposite(0);
        bins->AddChild(new GBin(0, "B", 1, 0, 0, 100, 0, 2, 0, nullptr, nullptr, 0));
        if (!output->AddModel(1, bins))
            __builtin_trap();
        devices->AddChild(output);
        configuration->AddChild(devices);
        // What the page-settings filters read: the printer's papers, letterhead set up.
        auto* pool = new GMediaPool(189);
        pool->AddChild(new GMedia("letter", {5100, 6600}, {4800, 6200}, {150, 200}, 0, 1, 600, 600,
                                  259, 0, nullptr, "Letterhead"));
        configuration->AddChild(pool);
        configuration->AddChild(new GValueAttribute(1, keys::kDuplexAvailable));
        configuration->AddChild(new GValueAttribute(0, 339));
    }
    DWORD GetObjectId() const override { return 0; }
    MPersistentObject* GetJobConfiguration() override { return configuration_.Get(); }
    // Every run shares the one printer context held by the font fuzz machine.
    GPrinterContext* GetPrinterContext() override { return &FontFuzzMachine::Get().Printer(); }
    GFontDatabase* GetFontDatabase() override { return &database_; }
    // Returns the concrete database so the run can release the job's fonts before it counts the
    // files left.
    GFontDatabase& Database() { return database_; }

private:
    // Keeps the job configuration alive for as long as the builder lives; GetJobConfiguration
    // hands out the raw pointer without transferring ownership.
    GCountedPtr configuration_;
    GFontDatabase database_;
};

// One input byte chooses both the type name and the id. For example, choice 5 gives type 5 % 4 = 1
// ("Letterhead") and, being odd, id 1; choice 2 gives "Labels" with id 9.
GMedia* Media(uint8_t choice) {
    static const char* const kTypes[] = {"Plain", "Letterhead", "Labels", "Transparency"};
    auto* media = new GMedia;
    media->SetKey(keys::kMedia);
    media->SetMediaTypeName(KvCString(kTypes[choice % 4]));
    media->SetMediaId(WORD(choice % 2 == 0 ? 9 : 1));
    return media;
}

// A media of sizes from the input (zero and negative printable sizes included).
GMedia* SizedMedia(Bytes& in, uint32_t key) {
    // Joins two input bytes into a signed 16-bit value, so any size can come out, including
    // negative ones and zero.
    const auto next = [&in] { return SHORT(int16_t(uint16_t(in.Next() | in.Next() << 8))); };
    const WORD ids[] = {0, 1, 9, 16384, 16500};
    const WORD id = ids[in.Next() % 5];
    const GShortPair paper{next(), next()};
    const GShortPair printable{next(), next()};
    const GShortPair origin{next(), next()};
    // The rotation is 0, 90, 180 or 270. The key, the resolutions and the name are fixed, apart
    // from the letterhead bit.
    return new GMedia("m", paper, printable, origin, LONG(in.Next() % 4) * 90, id, 600, 600, key, 0,
                      nullptr, (in.Next() & 1) ? "Letterhead" : "Plain");
}

// The values the page-settings filters read, when the input asks for them.
void AddPageSettings(Bytes& in, GState* state) {
    // Bit 0 of this byte gates everything here; when it is clear, bits 1 and 2 are ignored and no
    // other bytes are read.
    const uint8_t present = in.Next();
    if (!(present & 1))
        return;
    const uint32_t keys[] = {269, 270, 271, 711, 712, 713, 905, 920, 921, 983};
    // Each of the ten keys costs one flag byte, plus a value byte when the flag is odd. The value
    // is a signed byte doubled, so it falls in -256..254; byte 0xFF gives -2.
    for (uint32_t key : keys)
        if (in.Next() & 1)
            state->AddChild(new GValueAttribute(SHORT(int8_t(in.Next())) * 2, key));
    if (present & 2)
        state->AddChild(SizedMedia(in, 273));
    if (present & 4)
        state->AddChild(new GTintaraAttribute(295));
}

// Bit i of the present byte adds the i-th key of the list with a value of 0..4, reading one more
// byte for each set bit.
GCommand* DocumentStart(Bytes& in, FuzzBuilder& builder, bool booklet) {
    auto* state = new GState(0);
    const uint8_t present = in.Next();
    const uint32_t keys[] = {
        keys::kMediaTypeValue,   keys::kCopies, keys::kDocumentCopies,   keys::kPageCopies,
        keys::kReversePageOrder, keys::kDuplex, keys::kLetterheadSwitch, keys::kOutputBin};
    for (size_t i = 0; i < 8; ++i)
        if (present & (1u << i))
            state->AddChild(new GValueAttribute(SHORT(in.Next() % 5), keys[i]));
    // One byte decides whether a media is added at all. A second byte picks between a media of
    // chosen type and a media of sizes from the input.
    if (in.Next() % 2)
        state->AddChild(in.Next() % 2 ? Media(in.Next()) : SizedMedia(in, keys::kMedia));
    AddPageSettings(in, state);
    // Booklet keys are added only when the chain holds a booklet filter, so the input drives the
    // booklet rather than being spent on states no filter reads.
    if (booklet) {
        // A binding of -1..2 (0 and below: no booklet) and a sheet order of 0..2.
        const uint8_t choice = in.Next();
        if (choice & 1)
            state->AddChild(new GValueAttribute(SHORT((choice >> 1) % 4) - 1, keys::kBooklet));
        if (choice & 8)
            state->AddChild(
                new GValueAttribute(SHORT((choice >> 4) % 3), keys::kBookletSheetOrder));
    }
    return new GDocumentStart(KvWString(u"Fuzz"), KvWString(u"Office"), &builder, state, 0);
}

// Bit 0 adds a paper source of 0..7, bit 1 an orientation of 0..360 in steps of 90 (360 included),
// bit 2 page copies of 0..3, and bit 3 a media.
GCommand* PageStart(Bytes& in) {
    auto* state = new GState(0);
    const uint8_t present = in.Next();
    if (present & 1)
        state->AddChild(new GValueAttribute(SHORT(in.Next() % 8), keys::kPaperSource));
    if (present & 2)
        state->AddChild(new GValueAttribute(SHORT((in.Next() % 5) * 90), keys::kOrientation));
    if (present & 4)
        state->AddChild(new GValueAttribute(SHORT(in.Next() % 4), keys::kPageCopies));
    if (present & 8)
        state->AddChild(Media(in.Next()));
    return new GPageStart(state, 0);
}

GCommand* PageEnd(Bytes& in) {
    auto* state = new GState(0);
    // A third of the byte values (multiples of 3) add page copies, which read one more byte.
    if (in.Next() % 3 == 0)
        state->AddChild(new GValueAttribute(SHORT(in.Next() % 4), keys::kPageCopies));
    return new GPageEnd(state, 0);
}

// A fixed rectangle that reads no input, so graphics cost only the byte that chose them.
GCommand* Graphic() { return new GRectangleGraphic(GShortRect{1, 2, 3, 4}, nullptr, 0); }

GCommand* Next(Bytes& in, FuzzBuilder& builder, bool booklet) {
    // Values 0..7 give single commands and 8..11 a composite, so a third of the choices build
    // composites.
    switch (in.Next() % 12) {
    case 0:
        return DocumentStart(in, builder, booklet);
    case 1:
        return PageStart(in);
    case 2:
        return PageEnd(in);
    case 3:
        return Graphic();
    case 4:
        return new GNullCommand;
    case 5:
        return new GPassBreak;
    case 6:
        return new GJobAbort;
    case 7:
        return new GDocumentEnd;
    default: {
        // A composite of a few commands of its own.
        auto* composite = new GCommandComposite;
        // Holds 1..4 children but stops when the input ends. With no bytes left the count is 1 and
        // More is false, so the composite stays empty. Composites never nest and never hold null
        // commands or job aborts.
        const int count = 1 + in.Next() % 4;
        for (int i = 0; i < count && in.More(); ++i) {
            const uint8_t kind = in.Next() % 6;
            if (kind == 0)
                composite->AddChild(PageStart(in));
            else if (kind == 1)
                composite->AddChild(PageEnd(in));
            else if (kind == 2)
                composite->AddChild(Graphic());
            else if (kind == 3)
                composite->AddChild(new GPassBreak);
            else if (kind == 4)
                composite->AddChild(new GDocumentEnd);
            else
                composite->AddChild(DocumentStart(in, builder, booklet));
        }
        return composite;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontFuzzMachine& machine = FontFuzzMachine::Get();
    Bytes in(data, size);
    {
        FuzzBuilder builder;
        std::vector<std::unique_ptr<GFilter>> chain;
        const uint8_t choice = in.Next();
        if (choice & 1)
            chain.push_back(std::make_unique<GCopyPageFilter>());
        if (choice & 2)
            chain.push_back(std::make_unique<GManualDuplexFilter>(WORD(choice & 4 ? 7 : 0)));
        // Adding the reverse filter when nothing else was chosen guarantees at least one spooling
        // filter. Choice 0 gives only reverse; choice 16 gives reverse, then booklet.
        if ((choice & 8) || chain.empty())
            chain.push_back(std::make_unique<GReverseFilter>());
        // The booklet keeps its pages in the same spool.
        const bool booklet = (choice & 16) != 0;
        if (booklet)
            chain.push_back(std::make_unique<GBookletFilter>());
        // The page-settings filters, before the spooling ones (as a driver would chain them) or
        // after them.
        const uint8_t settings = in.Next();
        std::vector<std::unique_ptr<GFilter>> pageSettings;
        if (settings & 1)
            pageSettings.push_back(std::make_unique<GScalePageFilter>());
        if (settings & 2)
            pageSettings.push_back(std::make_unique<GFitToSizeFilter>());
        if (settings & 4)
            pageSettings.push_back(std::make_unique<GEmulateMarginsFilter>());
        if (settings & 8)
            pageSettings.push_back(std::make_unique<GLetterheadFilter>());
        if (settings & 16)
            pageSettings.push_back(std::make_unique<GTintaraFilter>());
        if (settings & 32)
            pageSettings.push_back(std::make_unique<GBackCoverFilter>());
        // Bit 6 appends the page-settings filters after the spooling ones; otherwise they go in
        // front, keeping the order in which they were pushed.
        const auto at = (settings & 64) ? chain.end() : chain.begin();
        chain.insert(at, std::make_move_iterator(pageSettings.begin()),
                     std::make_move_iterator(pageSettings.end()));
        // Each run sends at most 64 top-level commands and ends early when the bytes run out.
        for (int step = 0; step < 64 && in.More(); ++step) {
            GCommand* command = Next(in, builder, booklet);
            // current takes the new command. Each filter's result then replaces it, so every
            // filter processes what the one before it returned, and the counted pointer drops its
            // hold on the earlier command.
            GCountedPtr current(command);
            for (auto& filter : chain) {
                GCountedPtr next = filter->Process(AsCommand(current.Get()));
                current = next;
                (void)filter->GetWeight();
            }
        }
        // Destroying the filters first releases whatever pages they still spool; only then are the
        // job's fonts released.
        chain.clear();
        builder.Database().ReleaseAll();
    }
    // Any file left in the temporary folder after everything is released aborts the process, which
    // marks the input as a finding.
    if (machine.FileCount() != 0)
        std::abort();
    return 0;
}
