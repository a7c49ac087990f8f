// The VQL 5 driver's page start over any media and page settings: paper and printable sizes,
// origins, rotations and resolutions (0 included), orientations, duplex and source settings,
// media-type names, capability bits, with the paper, source and media-type maps and the
// media pool present or missing, and a transform and a few figures on each page. Nothing
// divides by zero or overflows, and the VQL job reader accepts every job the driver writes.
//
// Input: a flags byte (bit 0 a capability vector, bit 1 the paper map, bit 2 the source map,
// bit 3 the media-type map, bit 4 a reference size in the media pool, bit 5 edge to edge,
// bit 6 a dither matrix, bit 7 a duplex setting for the job), the capability bits (16 bits),
// the job's x and y resolution, its duplex setting, the dither matrix's width, the codes of
// the paper map's three entries and their media ids, then pages until the input ends: a
// flags byte (bit 0 orientation, bit 1 duplex, bit 2 source, bit 3 media, bit 4 transform,
// bit 5 figures) and the values those ask for. Values are little-endian 16-bit.
#include "graphics/GBrush.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/GShapeGraphics.h"
#include "output/vql/GVql5e.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/MPersistentComposite.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/vql/VqlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    SHORT Short() {
        const uint8_t low = Byte();
        return SHORT(uint16_t(low | Byte() << 8));
    }
    std::string Text(size_t most) {
        std::string text;
        for (size_t n = Byte() % (most + 1); n > 0 && !Empty(); --n)
            text += char(Byte());
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

MAssociationList* Map(uint32_t key) {
    auto* map = new MAssociationList;
    map->SetKey(key);
    return map;
}

void Put(MAssociationList* map, SHORT number, MPersistentObject* value) {
    map->PutAssociation(new MPersistentAssociation(new GValueAttribute(number, 0), value, 0));
}

GMedia* ReadMedia(Input& in, uint32_t key) {
    const GShortPair paper{in.Short(), in.Short()};
    const GShortPair printable{in.Short(), in.Short()};
    const GShortPair origin{in.Short(), in.Short()};
    const LONG rotation = in.Short();
    const auto id = WORD(in.Short());
    const auto x = WORD(in.Short());
    const auto y = WORD(in.Short());
    const std::string type = in.Text(8);
    return new GMedia("Paper", paper, printable, origin, rotation, id, x, y, key, 0, "",
                      KvCString(type.data(), uint32_t(type.size())));
}

class Driver : public GVql5e {
public:
    Driver() : GVql5e(101) {}
};

void Send(GFilter& element, GCommand* command) {
    const GCountedPtr held(command);
    (void)element.Process(command);
}

void Draw(Driver& driver, Input& in) {
    auto* bundle = new GGraphicBundle;
    bundle->SetPen(new GPen(WORD(in.Byte()), nullptr, 0));
    bundle->SetBrush(new GBrush(nullptr, 0));
    const GShortRect rect{in.Short(), in.Short(), in.Short(), in.Short()};
    Send(driver, new GRectangleGraphic(rect, bundle, 0));
    std::vector<GShortPoint> row = {{0, in.Short()}, {in.Short(), in.Short()}};
    GScanLineGraphic line({1, row.data(), row.data(), ULONG(row.size())}, nullptr, 0);
    driver.VisitSetDrawFlag(nullptr);
    (void)line.Apply(&driver);
    driver.VisitClearDrawFlag(nullptr);
    GRoundRectangleGraphic round(rect, {in.Short(), in.Short()}, nullptr, 0);
    (void)round.Apply(&driver);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const auto bits = uint16_t(in.Short());
    const SHORT xResolution = in.Short();
    const SHORT yResolution = in.Short();
    const SHORT duplex = in.Short();
    const uint8_t ditherWidth = in.Byte();

    Driver driver;
    auto* configuration = new GConfiguration(keys::kConfiguration);
    if (flags & 0x01) {
        std::vector<DWORD> set;
        for (DWORD bit = 0; bit < 16; ++bit)
            if (bits & (1u << bit))
                set.push_back(bit);
        auto* sets = new GConfiguration(112);
        sets->AddChild(new GCapabilities(136, 16, set.data(), WORD(set.size())));
        configuration->AddChild(sets);
    }
    if (flags & 0x02) {
        // Templates the paper map may hold; the codes decide which papers are custom.
        static const char* const kEscapes[] = {"#1B&l26A", "#1B&l2A", "#1B&l101A"};
        auto* map = Map(192);
        for (const char* escape : kEscapes) {
            const SHORT id = in.Short();
            Put(map, id, new GSelectionString(escape, WORD(in.Short())));
        }
        configuration->AddChild(map);
    }
    if (flags & 0x04) {
        auto* map = Map(85);
        Put(map, in.Short(), new GValueAttribute(in.Short(), 0));
        configuration->AddChild(map);
    }
    if (flags & 0x08) {
        auto* map = Map(196);
        const SHORT number = in.Short();
        const std::string name = in.Text(8);
        Put(map, number, new GStringAttribute(KvCString(name.data(), uint32_t(name.size())), 0));
        configuration->AddChild(map);
    }
    if (flags & 0x10) {
        auto* pool = new GMediaPool(189);
        pool->AddChild(ReadMedia(in, 190));
        configuration->AddChild(pool);
    }
    if (flags & 0x40) {
        auto* list = new MPersistentComposite(330);
        const BYTE width = ditherWidth ? ditherWidth : 1;
        const std::vector<BYTE> cells(width, 128);
        // Made for the job's resolutions, so that the job start finds it.
        const auto x = WORD(xResolution > 0 ? xResolution : 600);
        const auto y = WORD(yResolution > 0 ? yResolution : 600);
        list->AddChild(new GDitherMatrix(width, 1, cells.data(), x, y, 0, 0, 0, 0));
        configuration->AddChild(list);
    }
    driver.SetConfiguration(configuration);
    driver.ReadCapabilities();

    RecordingChannel channel;
    channel.Open(KvWString("Fuzz"));
    auto* document = new GState(246);
    auto* resolutions = new GAttributeComposite(249);
    resolutions->AddChild(new GValueAttribute(xResolution, 323));
    resolutions->AddChild(new GValueAttribute(yResolution, 324));
    document->AddChild(resolutions);
    if (flags & 0x20)
        document->AddChild(new GValueAttribute(1, 442));
    if (flags & 0x80)
        document->AddChild(new GValueAttribute(duplex, 253));
    auto* start = new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, document, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);

    for (int pages = 0; pages < 6 && !in.Empty(); ++pages) {
        const uint8_t page = in.Byte();
        auto* settings = new GState(256);
        if (page & 0x01)
            settings->AddChild(new GValueAttribute(in.Short(), 265));
        if (page & 0x02)
            settings->AddChild(new GValueAttribute(in.Short(), 253));
        if (page & 0x04)
            settings->AddChild(new GValueAttribute(in.Short(), 258));
        if (page & 0x08)
            settings->AddChild(ReadMedia(in, 259));
        if (page & 0x10) {
            const SHORT rotation = in.Short();
            const GShortPoint offset{in.Short(), in.Short()};
            const GScale scale{float(in.Short()) / 100.0f, float(in.Short()) / 100.0f};
            settings->AddChild(new GTransformAttribute(rotation, offset, scale));
        }
        Send(driver, new GPageStart(settings, 0));
        if (page & 0x20)
            Draw(driver, in);
        Send(driver, new GPageEnd(nullptr, 0));
    }
    Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));

    const VqlJob job = VqlReader::Read(channel.bytes);
    if (!job.ok()) {
        std::fprintf(stderr, "the reader refuses the job: %s at %zu\n", job.error.c_str(),
                     job.errorOffset);
        std::abort();
    }
    return 0;
}
