// The n-up and booklet filters under any command sequence and any settings: pages per sheet
// below one or beyond what a sheet holds, page orders outside 0..3, media of zero or negative
// size, any orientations, bindings and sheet orders, graphics with transforms and clips to
// the page, pass breaks and aborts anywhere. Nothing crashes, nothing leaks, and whatever
// comes out is a command. The n-up filter's stored form is also restored from the bytes,
// saved again at exactly its count, and then drives a document.
//
// Input: one byte choosing the work (bit 0: the stored form, restored in the form of bits
// 1-2; else a command sequence), then the bytes that work reads.
#include "filters/GBookletFilter.h"
#include "filters/GNupFilter.h"
#include "fuzz/RestoreFields.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvWString.h"
#include "model/GAttributeComposite.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace {

// The fuzzer's bytes, read from the front; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    SHORT Short() {
        const auto low = Byte();
        return SHORT(uint16_t(low | (Byte() << 8)));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A builder whose paper table answers the media the input gives, or none.
class FuzzBuilder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 0x46; }
    GMedia* MakeMedia(WORD, WORD, WORD, LONG rotation) override {
        if (!turns)
            return nullptr;
        return new GMedia("", {height, width}, {height, width}, {0, 0}, rotation, 1, 600, 600, 259,
                          0, "", "");
    }
    bool turns = false;
    SHORT width = 0;
    SHORT height = 0;
};

// The page spool in memory.
class MemoryPageStore : public GBookletPageStore {
public:
    bool BeginDocument(GJobCommandBuilder*, const KvWString&, const KvWString&) override {
        return true;
    }
    bool BeginPage(GPageStart& start, DWORD) override {
        page_.Assign(new GCommandComposite(0));
        page_->AddChild(&start);
        return true;
    }
    bool IsPageOpen() const override { return bool(page_); }
    bool Append(GCommand& command) override {
        page_->AddChild(&command);
        return true;
    }
    PageEnd EndPage(GPageEnd& end, GCountedPtr& page) override {
        page_->AddChild(&end);
        page = std::exchange(page_, GCountedPtr());
        return PageEnd::kStored;
    }
    void Release() override { page_.Release(); }

private:
    GCountedPtr page_;
};

std::unique_ptr<GBookletPageStore> MakeStore() { return std::make_unique<MemoryPageStore>(); }

GMedia* MediaFrom(Bytes& in, uint32_t key) {
    const SHORT width = in.Short();
    const SHORT height = in.Short();
    const SHORT pw = in.Short();
    const SHORT ph = in.Short();
    const SHORT ox = in.Short();
    const SHORT oy = in.Short();
    return new GMedia("", {width, height}, {pw, ph}, {ox, oy}, in.Short(), 1, 600, 600, key, 0, "",
                      (in.Byte() & 1) ? "Glossy" : "Plain");
}

GState* DocumentStateFrom(Bytes& in) {
    auto* state = new GState(246);
    const uint8_t present = in.Byte();
    if (present & 1) {
        auto* layout = new GAttributeComposite(329);
        if (present & 2)
            layout->AddChild(new GValueAttribute(in.Short(), 266));
        if (present & 4)
            layout->AddChild(new GValueAttribute(in.Short(), 267));
        if (present & 8)
            layout->AddChild(new GValueAttribute(in.Short(), 268));
        state->AddChild(layout);
    }
    if (present & 16)
        state->AddChild(new GValueAttribute(in.Short(), 265));
    if (present & 32)
        state->AddChild(MediaFrom(in, 259));
    if (present & 64) {
        state->AddChild(new GValueAttribute(in.Short(), 279));
        state->AddChild(new GValueAttribute(in.Short(), 288));
    }
    if (present & 128)
        state->AddChild(MediaFrom(in, 281));
    state->AddChild(new GValueAttribute(SHORT(in.Byte() % 4), 253));
    return state;
}

GState* PageStateFrom(Bytes& in) {
    auto* state = new GState(256);
    const uint8_t present = in.Byte();
    if (present & 1)
        state->AddChild(new GValueAttribute(in.Short(), 265));
    if (present & 2)
        state->AddChild(MediaFrom(in, 259));
    if (present & 4)
        state->AddChild(new GValueAttribute(in.Short(), 258));
    return state;
}

GCommand* GraphicFrom(Bytes& in) {
    auto* bundle = new GGraphicBundle;
    const uint8_t present = in.Byte();
    if (present & 1)
        bundle->AddChild(new GTransformAttribute(in.Short(), {in.Short(), in.Short()},
                                                 {float(in.Short()) / 64, float(in.Short()) / 64},
                                                 0));
    if (present & 2)
        bundle->SetClip(new GClipToPage);
    return new GRectangleGraphic({in.Short(), in.Short(), in.Short(), in.Short()}, bundle, 0);
}

// Passes the command through the chain, the booklet first; every answer must be a command.
void Pass(GFilter& first, GFilter& second, GCommand* command) {
    const GCountedPtr held(command);
    const GCountedPtr between = first.Process(command);
    if (!AsCommand(between.Get()))
        __builtin_trap();
    const GCountedPtr out = second.Process(static_cast<GCommand*>(between.Get()));
    if (!AsCommand(out.Get()))
        __builtin_trap();
}

void RunSequence(Bytes& in, GFilter& first, GFilter& second, FuzzBuilder& builder) {
    for (int steps = 0; in.More() && steps < 256; ++steps) {
        switch (in.Byte() % 8) {
        case 0:
            builder.turns = (in.Byte() & 1) != 0;
            builder.width = in.Short();
            builder.height = in.Short();
            Pass(first, second,
                 new GDocumentStart(KvWString("d"), KvWString("p"), &builder, DocumentStateFrom(in),
                                    0));
            break;
        case 1:
            Pass(first, second, new GPageStart(PageStateFrom(in), 0));
            break;
        case 2:
            Pass(first, second, GraphicFrom(in));
            break;
        case 3:
            Pass(first, second, new GPageEnd(0));
            break;
        case 4:
            Pass(first, second, new GDocumentEnd(0));
            break;
        case 5:
            Pass(first, second, new GPassBreak(0));
            break;
        case 6:
            Pass(first, second, new GJobAbort(0));
            break;
        default: {
            const std::unique_ptr<GState> settings(DocumentStateFrom(in));
            const std::unique_ptr<GState> page(PageStateFrom(in));
            LONG mode = in.Byte() % 4;
            (void)first.GetScale(settings.get(), page.get(), in.Byte(), &mode);
            mode = 0;
            (void)second.GetScale(settings.get(), page.get(), in.Byte(), &mode);
            break;
        }
        }
    }
}

bool LayoutClasses(KvClassId id) { return id == GNupFilter::kClassId || KvIsDataClass(id); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;
    static const bool installed = [] {
        GBookletFilter::InstallPageStore(&MakeStore);
        return true;
    }();
    (void)installed;
    FuzzBuilder builder;
    if (data[0] & 1) {
        GNupFilter nup(KvCString("nup"), nullptr, nullptr, 1101, &builder);
        fuzzfields::restoreFields(nup, uint8_t(data[0] >> 1),
                                  fuzzfields::afterFirstByte(data, size), LayoutClasses);
        fuzzfields::checkCountMatchesSave(nup);
        GBookletFilter booklet;
        Bytes in(data + 1, size - 1);
        RunSequence(in, booklet, nup, builder);
        return 0;
    }
    GBookletFilter booklet;
    GNupFilter nup(KvCString("nup"), nullptr, nullptr, 1101, &builder);
    Bytes in(data + 1, size - 1);
    RunSequence(in, booklet, nup, builder);
    return 0;
}
