// A spooled page of graphics: 10,000 and 100,000 rectangle graphics, each with a bundle of
// seven attributes (a pen and a brush with colour paints, cap, joint, clip, fill mode and
// raster operation) and a transform, stored one after the other on a binary file as the page
// spool stores commands (each an object graph of its own) and restored from it. Beside it, in the
// same run, the peer a programmer would write instead: the same field values written and read with
// the binary file's own calls. The counter `x_plain_file` is the store-and-restore time over the
// peer's; the target is at most 3, with both growing linearly in the number of graphics.
#include "bench/PeerTimer.h"
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvBinaryFile.h"
#include "kv/kvstore.h"
#include "persist/GCountedPtr.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

GColorPaint* PaintOf(int32_t i) {
    return new GColorPaint(new GRGBColor(BYTE(i), BYTE(i >> 8), BYTE(i >> 16), 255));
}

GRectangleGraphic* RectangleGraphic(int32_t i) {
    auto* bundle = new GGraphicBundle;
    bundle->SetBrush(new GBrush(PaintOf(i), 0));
    bundle->SetPen(new GPen(WORD(1 + i % 5), PaintOf(i * 7), 0));
    bundle->SetCap(new GCap(i % 3, 0));
    bundle->SetJoint(new GJoint(1 + i % 3, 0));
    bundle->SetClip(new GClipToSingleRectangle({0, 0, 4800, 6600}, 0, 1, 0));
    bundle->SetFillMode(new GFillMode(i % 2, 0));
    bundle->SetRasterOperation(new GRasterOperation(240, 0, 0));
    bundle->AddChild(
        new GTransformAttribute(SHORT(i % 360), {SHORT(i), SHORT(-i)}, {1.0f, 1.0f}, 0));
    const auto x = SHORT(i % 4000);
    const auto y = SHORT(i / 4000);
    return new GRectangleGraphic({x, y, SHORT(x + 10), SHORT(y + 10)}, bundle, 0);
}

// What the peer writes for one graphic: the same values, as plain fields.
struct PlainAttribute {
    ULONG key;
    ULONG serial;
    LONG flag;
    LONG values[5];
};
struct PlainGraphic {
    ULONG key;
    ULONG serial;
    LONG arcDirection;
    LONG boundsValid;
    short shorts[10];
    PlainAttribute attributes[8];
    BYTE colors[2][4];
    float scale[2];
};

PlainGraphic PlainOf(int32_t i) {
    PlainGraphic plain{};
    plain.key = 0;
    plain.serial = ULONG(i);
    plain.arcDirection = 2;
    plain.boundsValid = 1;
    for (int k = 0; k < 10; ++k)
        plain.shorts[k] = short(i + k);
    for (int a = 0; a < 8; ++a)
        plain.attributes[a] = {ULONG(154 + a), ULONG(i * 8 + a), 1, {i, 1, 2, 3, 4}};
    plain.colors[0][0] = BYTE(i);
    plain.colors[1][0] = BYTE(i * 7);
    plain.scale[0] = plain.scale[1] = 1.0f;
    return plain;
}

void WritePlain(KvBinaryFile& file, const PlainGraphic& g) {
    file.writeULong(g.key);
    file.writeULong(g.serial);
    file.writeLong(g.arcDirection);
    file.writeLong(g.boundsValid);
    for (short s : g.shorts)
        file.writeShort(s);
    for (const PlainAttribute& a : g.attributes) {
        file.writeULong(a.key);
        file.writeULong(a.serial);
        file.writeLong(a.flag);
        for (LONG v : a.values)
            file.writeLong(v);
    }
    for (const auto& color : g.colors) {
        for (BYTE b : color)
            file.writeUChar(b);
    }
    file.writeFloat(g.scale[0]);
    file.writeFloat(g.scale[1]);
}

bool ReadPlain(KvBinaryFile& file, PlainGraphic& g) {
    bool ok = file.readULong(g.key) && file.readULong(g.serial) && file.readLong(g.arcDirection) &&
              file.readLong(g.boundsValid);
    for (short& s : g.shorts)
        ok = ok && file.readShort(s);
    for (PlainAttribute& a : g.attributes) {
        ok = ok && file.readULong(a.key) && file.readULong(a.serial) && file.readLong(a.flag);
        for (LONG& v : a.values)
            ok = ok && file.readLong(v);
    }
    for (auto& color : g.colors) {
        for (BYTE& b : color)
            ok = ok && file.readUChar(b);
    }
    return ok && file.readFloat(g.scale[0]) && file.readFloat(g.scale[1]);
}

void BM_RectangleGraphicsStoreRestore(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    std::vector<GCountedPtr> page;
    std::vector<PlainGraphic> plain;
    for (int32_t i = 0; i < n; ++i) {
        page.emplace_back(RectangleGraphic(i));
        plain.push_back(PlainOf(i));
    }
    // A folder of the run's own: two runs on one machine never share the file.
    const TempDir scratch;
    const std::string path = scratch.file("graphics");
    PeerTimer timer(state);
    for (auto _ : state) {
        std::vector<GCountedPtr> restored;
        timer.ours([&] {
            restored.resize(page.size());
            {
                KvBinaryFile out(path.c_str(), "wb");
                for (const GCountedPtr& graphic : page)
                    KvSaveObjectToFile(out, graphic.Get());
            }
            KvBinaryFile in(path.c_str(), "rb");
            for (GCountedPtr& graphic : restored) {
                KvCollectable* object = nullptr;
                if (!KvRestoreObjectFromFile(in, object))
                    state.SkipWithError("a graphic did not come back");
                graphic.Assign(static_cast<MPersistentObject*>(object));
            }
        });
        restored.clear();

        std::vector<PlainGraphic> back;
        timer.peer("plain_file", [&] {
            back.resize(plain.size());
            {
                KvBinaryFile out(path.c_str(), "wb");
                for (const PlainGraphic& g : plain)
                    WritePlain(out, g);
            }
            KvBinaryFile in(path.c_str(), "rb");
            for (PlainGraphic& g : back)
                benchmark::DoNotOptimize(ReadPlain(in, g));
        });
    }
    timer.report();
    state.SetComplexityN(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_RectangleGraphicsStoreRestore)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
