// Command sequences through the reducing and the watermark filter, in either order, with the
// reverse-order filter after them when the input asks: document starts with watermark
// settings drawn from the input, page starts with and without settings and media, page ends,
// rectangles with raster codes, clips, pens, brushes and colours from the input, other
// graphics, pass breaks, aborts, document ends and composites of them. Whatever the sequence,
// nothing crashes or leaks; the builder's watermark fonts are never used or given back after
// their release, and never given back twice; once the filters, what they sent and the job's
// fonts are released no file is left in the temporary folder.
#include "filters/GReducingFilter.h"
#include "filters/GReverseFilter.h"
#include "filters/WGWatermarkFilter.h"
#include "fonts/ftdtabse.h"
#include "fuzz/FontFuzzMachine.h"
#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GJoint.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    // Low byte first.
    SHORT Short() {
        const uint8_t low = Next();
        return SHORT(int16_t(uint16_t(low | Next() << 8)));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The job's builder: its watermark hooks make a font handle and a rectangle when the input
// lets them, and stop the run on any use of a handle that is not live.
class FuzzBuilder : public GJobCommandBuilder {
public:
    FuzzBuilder() : configuration_(new GConfiguration(keys::kConfiguration)), database_(this) {}
    DWORD GetObjectId() const override { return 0; }
    MPersistentObject* GetJobConfiguration() override { return configuration_.Get(); }
    GPrinterContext* GetPrinterContext() override { return &FontFuzzMachine::Get().Printer(); }
    GFontDatabase* GetFontDatabase() override { return &database_; }
    GFontDatabase& Database() { return database_; }

    DWORD MakeWatermarkFont(const GWatermarkFontDescription&, GShortPair) override {
        if (!makesFont)
            return 0;
        live_.insert(++next_);
        return next_;
    }
    void ReleaseWatermarkFont(DWORD font) override {
        if (live_.erase(font) != 1)
            std::abort();
    }
    GCommand* MakeWatermarkGraphic(KvWString, DWORD font, GShortPair, const GRGBColor&,
                                   const GMedia&, SHORT) override {
        if (live_.count(font) != 1)
            std::abort();
        return makesGraphic ? new GRectangleGraphic(GShortRect{0, 0, 9, 9}, nullptr, 0) : nullptr;
    }

    bool makesFont = true;
    bool makesGraphic = true;

private:
    GCountedPtr configuration_;
    GFontDatabase database_;
    std::set<DWORD> live_;
    DWORD next_ = 0;
};

// Paper, printable size and origin, media id and the two resolutions, in that order.
GMedia* Media(Bytes& in) {
    SHORT sizes[6];
    for (SHORT& size : sizes)
        size = in.Short();
    const auto id = WORD(in.Next());
    const auto x = WORD(in.Short());
    const auto y = WORD(in.Short());
    return new GMedia("m", {sizes[0], sizes[1]}, {sizes[2], sizes[3]}, {sizes[4], sizes[5]}, 0, id,
                      x, y, keys::kMedia, 0, nullptr, "Plain");
}

// The watermark composite: each setting present or not, values from the input.
GAttributeComposite* Watermark(Bytes& in) {
    auto* composite = new GAttributeComposite(keys::kWatermarkSelection);
    const uint32_t keys[] = {382, 381, 387, 388, 390, 392, 393, 394, 396, 397, 398, 399, 400, 403};
    const auto present = uint16_t(in.Short());
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (!(present & (1u << i)))
            continue;
        // The page mode and the type mostly take the values that arm the filter.
        const SHORT value = i < 2 ? SHORT(in.Next() % 3) : in.Short();
        composite->AddChild(new GValueAttribute(value, keys[i]));
    }
    if (present & 0x4000)
        composite->AddChild(new GStringAttribute("DRAFT", 385));
    if (present & 0x8000)
        composite->AddChild(new GStringAttribute("Arial", 386));
    return composite;
}

GCommand* DocumentStart(Bytes& in, FuzzBuilder& builder) {
    auto* state = new GState(0);
    const uint8_t present = in.Next();
    if (present & 1)
        state->AddChild(Watermark(in));
    if (present & 2)
        state->AddChild(new GValueAttribute(SHORT(in.Next() % 2), keys::kReversePageOrder));
    builder.makesFont = (present & 4) == 0;
    builder.makesGraphic = (present & 8) == 0;
    return new GDocumentStart(KvWString(u"Fuzz"), KvWString(u"Office"),
                              (present & 16) ? nullptr : &builder, state, 0);
}

GCommand* PageStart(Bytes& in) {
    const uint8_t choice = in.Next();
    if (choice % 4 == 0) {
        // Without settings: the media of the page before.
        auto* start = new GPageStart;
        const GCountedPtr body(start->ReleaseBody());
        return start;
    }
    auto* state = new GState(0);
    if (choice % 4 != 1)
        state->AddChild(Media(in));
    return new GPageStart(state, 0);
}

GPaint* Paint(Bytes& in) {
    if (in.Next() % 5 == 0)
        return nullptr;
    BYTE channels[4];
    for (BYTE& channel : channels)
        channel = in.Next();
    return new GColorPaint(new GRGBColor(channels[0], channels[1], channels[2], channels[3]));
}

GClipAttribute* Clip(Bytes& in) {
    GShortRect rect{in.Short(), in.Short(), in.Short(), in.Short()};
    switch (in.Next() % 5) {
    case 0:
        return new GClipToPage;
    case 1:
        return new GClipToSingleRectangle(rect, 0, 1, keys::kClip);
    case 2:
        return new GClipToRectangle(rect, 0, 1, keys::kClip);
    case 3:
        return new GClipToPath(new GPathGraphic, 0, 1, keys::kClip);
    default:
        return nullptr;
    }
}

// A rectangle with the bundle the input draws: raster code, clip, pen, brush and colour.
GCommand* Rectangle(Bytes& in) {
    const uint8_t parts = in.Next();
    auto* bundle = (parts & 1) ? nullptr : new GGraphicBundle;
    if (bundle) {
        if ((parts & 2) && (parts & 4)) {
            bundle->SetPen(new GNoPen(0));
        } else if (parts & 2) {
            const auto width = WORD(in.Next() % 4);
            bundle->SetPen(new GPen(width, Paint(in), 0));
        }
        if (parts & 8)
            bundle->SetBrush(new GBrush(Paint(in), 0));
        if (parts & 16)
            bundle->SetRasterOperation(
                new GRasterOperation(WORD(in.Next() % 3 == 0 ? in.Short() : in.Next()), 2, 0));
        if (parts & 32)
            if (GClipAttribute* clip = Clip(in))
                bundle->SetClip(clip);
        if (parts & 64)
            bundle->SetFillMode(new GFillMode(in.Next() % 3, 0));
        if (parts & 128)
            bundle->SetJoint(new GJoint(in.Next() % 3, 0));
    }
    // Mostly small, overlapping rectangles; sometimes any 16-bit ones.
    GShortRect rect;
    if (in.Next() % 4 == 0) {
        rect = GShortRect{in.Short(), in.Short(), in.Short(), in.Short()};
    } else {
        const auto left = SHORT(in.Next()), top = SHORT(in.Next());
        rect = GShortRect{left, top, SHORT(left + in.Next()), SHORT(top + in.Next())};
    }
    return new GRectangleGraphic(rect, bundle, 0);
}

GCommand* One(Bytes& in, FuzzBuilder& builder) {
    switch (in.Next() % 12) {
    case 0:
        return DocumentStart(in, builder);
    case 1:
        return PageStart(in);
    case 2:
        return new GPageEnd;
    case 3:
    case 4:
    case 5:
    case 6:
        return Rectangle(in);
    case 7:
        return new GPassBreak;
    case 8:
        return new GJobAbort;
    case 9:
        return new GDocumentEnd;
    case 10:
        return new GNullCommand;
    default: {
        auto* composite = new GCommandComposite;
        const int count = 1 + in.Next() % 4;
        for (int i = 0; i < count && in.More(); ++i) {
            const uint8_t kind = in.Next() % 4;
            composite->AddChild(kind == 0   ? PageStart(in)
                                : kind == 1 ? static_cast<GCommand*>(new GPageEnd)
                                            : Rectangle(in));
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
        chain.push_back(std::make_unique<GReducingFilter>());
        if (choice & 1)
            chain.insert(chain.begin(), std::make_unique<WGWatermarkFilter>());
        else
            chain.push_back(std::make_unique<WGWatermarkFilter>());
        if (choice & 2)
            chain.push_back(std::make_unique<GReverseFilter>());
        for (int step = 0; step < 256 && in.More(); ++step) {
            const GCountedPtr command(One(in, builder));
            GCountedPtr current = command;
            for (auto& filter : chain) {
                GCountedPtr next = filter->Process(AsCommand(current.Get()));
                current = next;
                (void)filter->GetWeight();
            }
        }
        chain.clear();
        builder.Database().ReleaseAll();
    }
    if (machine.FileCount() != 0)
        std::abort();
    return 0;
}
