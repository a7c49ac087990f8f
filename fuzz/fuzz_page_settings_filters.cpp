// The page-settings filters (scale page, fit to size, emulate margins, letterhead, Tintara,
// back cover) under documents whose settings, media and command sequences come from the
// input: media of any size (zero and negative printable sizes too), any percentage and key
// value, any order of commands, through a chain of the six in an order the input picks.
// Nothing crashes, leaks or divides by zero. A filter's stored form read back from the
// input restores as far as it goes, saves again with the bytes its count promises, and takes
// a document.
//
// Input: the first byte's bit 7 chooses. Set: bits 0-1 the form read, bits 2-4 the filter
// read into, then its fields. Clear: the settings, media and commands, read in turn from the
// bytes (running out reads zeros).
#include "filters/GBackCoverFilter.h"
#include "filters/GEmulateMarginsFilter.h"
#include "filters/GFitToSizeFilter.h"
#include "filters/GLetterheadFilter.h"
#include "filters/GScalePageFilter.h"
#include "filters/GTintaraFilter.h"
#include "fuzz/RestoreFields.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "model/GConfiguration.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Reads the fuzzer's bytes from the front. Once they run out, Byte returns zero instead of
// failing, so every later setting, media size and command reads as zero.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The two bytes form a 16-bit value that is taken as signed, so 0xFFFF comes out as -1. This
    // lets input give negative sizes, offsets and percentages.
    SHORT Short() { return SHORT(uint16_t(Byte() | (Byte() << 8))); }
    // True once every byte has been consumed; RunDocuments stops sending commands at that point.
    bool Done() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The job configuration it answers is its own member, which RunDocuments fills with a media pool
// and two values before the first command is sent.
class FuzzBuilder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 3; }
    MPersistentObject* GetJobConfiguration() override { return &configuration; }
    GConfiguration configuration{198};
};

GMedia* MediaFrom(Bytes& in, uint32_t key) {
    // One byte modulo 6 picks the media id from these six values; for example, byte 8 gives index
    // 2, so the id is 9.
    const SHORT kinds[] = {0, 1, 9, 16384, 16500, 17384};
    const WORD id = WORD(kinds[in.Byte() % 6]);
    // Braced initialisers evaluate left to right, so the first Short read fills each pair's first
    // member.
    const GShortPair paper{in.Short(), in.Short()};
    const GShortPair printable{in.Short(), in.Short()};
    const GShortPair origin{in.Short(), in.Short()};
    // The rotation is always a multiple of 90 in 0..270; for example, byte 7 gives 3 * 90 = 270.
    const LONG rotation = LONG(in.Byte() % 4) * 90;
    const char* type = (in.Byte() & 1) ? "Letterhead" : "Labels";
    return new GMedia("m", paper, printable, origin, rotation, id, 600, 600, key, 0, nullptr, type);
}

// Reads one control byte per key, in the order of keys. Bit 0 clear leaves that key out. Bit 1 set
// reads a Short as the value; otherwise the value is the control byte shifted right by two, so
// 0x0D gives 3.
GState* SettingsFrom(Bytes& in, uint32_t key, const std::vector<uint32_t>& keys) {
    auto* state = new GState(key);
    for (uint32_t valueKey : keys) {
        const uint8_t present = in.Byte();
        if (present & 1)
            state->AddChild(
                new GValueAttribute((present & 2) ? in.Short() : SHORT(present >> 2), valueKey));
    }
    return state;
}

// The parts byte adds a transform when bit 0 is set, with its scales in 64ths (a Short of 128
// gives 2.0), and a halftone when bit 1 is set. Bit 2 set makes a path; otherwise the graphic is a
// fixed 10 by 10 rectangle. Either graphic receives the bundle.
GCommand* GraphicFrom(Bytes& in) {
    auto* bundle = new GGraphicBundle();
    const uint8_t parts = in.Byte();
    if (parts & 1)
        bundle->AddChild(
            new GTransformAttribute(in.Short(), GShortPoint{in.Short(), in.Short()},
                                    GScale{float(in.Short()) / 64.0f, float(in.Short()) / 64.0f}));
    if (parts & 2)
        bundle->AddChild(new GHalftone(in.Short(), 0));
    if (parts & 4)
        return new GPathGraphic(bundle, 0);
    return new GRectangleGraphic(GShortRect{0, 0, 10, 10}, bundle, 0);
}

void RunDocuments(Bytes& in) {
    FuzzBuilder builder;
    auto* pool = new GMediaPool(189);
    // Between zero and three media go into the pool, the count taken from one byte modulo 4.
    for (int i = in.Byte() % 4; i > 0; --i)
        pool->AddChild(MediaFrom(in, 259));
    builder.configuration.AddChild(pool);
    builder.configuration.AddChild(new GValueAttribute(in.Short(), 308));
    builder.configuration.AddChild(new GValueAttribute(SHORT(in.Byte() % 4), 339));

    std::vector<std::unique_ptr<GFilter>> chain;
    chain.emplace_back(new GScalePageFilter());
    chain.emplace_back(new GFitToSizeFilter());
    chain.emplace_back(new GEmulateMarginsFilter());
    chain.emplace_back(new GLetterheadFilter());
    chain.emplace_back(new GTintaraFilter());
    chain.emplace_back(new GBackCoverFilter());
    // Shuffles the chain with one input byte per position: for i from 6 down to 2, it swaps slot
    // i-1 with slot byte % i. Since any index below i can be chosen, all 720 orders of the six
    // filters are reachable.
    for (size_t i = chain.size(); i > 1; --i)
        std::swap(chain[i - 1], chain[in.Byte() % i]);

    // Each filter receives what the previous one returned, because current is reassigned after
    // every Process call. The last result is released when current goes out of scope.
    const auto send = [&chain](GCommand* command) {
        GCountedPtr current(command);
        for (const auto& filter : chain) {
            current = filter->Process(AsCommand(current.Get()));
            (void)filter->GetWeight();
        }
    };

    // Sends at most 256 commands per input and stops early when the bytes run out. Values 2 and 3
    // both send a graphic, so graphics come twice as often as the other commands.
    for (int step = 0; step < 256 && !in.Done(); ++step) {
        switch (in.Byte() % 8) {
        // After the twelve keyed values, three separate bytes each decide whether the document
        // media, the media under key 273 and a Tintara attribute are added.
        case 0: {
            GState* settings =
                SettingsFrom(in, 246, {269, 253, 983, 270, 271, 711, 712, 713, 710, 905, 920, 921});
            if (in.Byte() & 1)
                settings->AddChild(MediaFrom(in, 259));
            if (in.Byte() & 1)
                settings->AddChild(MediaFrom(in, 273));
            if (in.Byte() & 1)
                settings->AddChild(new GTintaraAttribute(295));
            send(new GDocumentStart(KvWString(), KvWString(), &builder, settings, 0));
            break;
        }
        case 1: {
            GState* settings = SettingsFrom(in, 256, {258, 265});
            if (in.Byte() & 1)
                settings->AddChild(MediaFrom(in, 259));
            // Only the transform's offset comes from input; its scale stays 1.0 on both axes.
            if (in.Byte() & 1)
                settings->AddChild(new GTransformAttribute(0, GShortPoint{in.Short(), in.Short()},
                                                           GScale{1.0f, 1.0f}));
            send(new GPageStart(settings, 0));
            break;
        }
        case 2:
        case 3:
            send(GraphicFrom(in));
            break;
        case 4:
            send(new GPageEnd(0));
            break;
        case 5:
            send(new GDocumentEnd(0));
            break;
        case 6:
            // An odd byte sends a job abort, an even byte a pass break.
            send(in.Byte() & 1 ? static_cast<GCommand*>(new GJobAbort(0))
                               : static_cast<GCommand*>(new GPassBreak(0)));
            break;
        // Builds new settings and page states for this step and asks every filter, in chain order,
        // for its scale. Each filter gets its own starting mode from a byte modulo 4. Both states
        // are held by counted references and released when the case ends.
        default: {
            GCountedPtr settings(SettingsFrom(in, 246, {269, 253, 983, 270, 271, 711}));
            GCountedPtr page(SettingsFrom(in, 256, {265}));
            if (in.Byte() & 1)
                page->AddChild(MediaFrom(in, 259));
            for (const auto& filter : chain) {
                LONG mode = LONG(in.Byte() % 4);
                (void)filter->GetScale(MClassCast<GState>(settings.Get()),
                                       MClassCast<GState>(page.Get()), 0, &mode);
            }
            break;
        }
        }
    }
}

// The caller passes bits 2-4 of the first byte, a value in 0..7, so kinds 6 and 7 wrap around to
// the scale-page and fit-to-size filters.
MPersistentObject* FilterOfKind(uint8_t kind) {
    switch (kind % 6) {
    case 0:
        return new GScalePageFilter;
    case 1:
        return new GFitToSizeFilter;
    case 2:
        return new GEmulateMarginsFilter;
    case 3:
        return new GLetterheadFilter;
    case 4:
        return new GTintaraFilter;
    default:
        return new GBackCoverFilter;
    }
}

// The class filter for the restore: the data may name the six filter classes and the data classes,
// and nothing else.
bool DataClassOrFilter(KvClassId id) {
    for (KvClassId filter :
         {GScalePageFilter::kClassId, GFitToSizeFilter::kClassId, GEmulateMarginsFilter::kClassId,
          GLetterheadFilter::kClassId, GTintaraFilter::kClassId, GBackCoverFilter::kClassId}) {
        if (id == filter)
            return true;
    }
    return KvIsDataClass(id);
}

// Restores into the chosen filter and checks the save count. It then resets the filter and sends a
// minimal document of four default-constructed commands, discarding every result.
void RestoreFilter(const uint8_t* data, size_t size) {
    const std::unique_ptr<MPersistentObject> object(FilterOfKind(uint8_t((data[0] >> 2) & 7)));
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size),
                              DataClassOrFilter);
    fuzzfields::checkCountMatchesSave(*object);
    auto* filter = dynamic_cast<GFilter*>(object.get());
    if (!filter)
        return;
    filter->Reset();
    (void)filter->Process(new GDocumentStart);
    (void)filter->Process(new GPageStart);
    (void)filter->Process(new GPageEnd);
    (void)filter->Process(new GDocumentEnd);
}

} // namespace

// An empty input is skipped. Otherwise bit 7 of the first byte chooses between restoring a
// filter's stored form and running a command sequence.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;
    if (data[0] & 0x80) {
        RestoreFilter(data, size);
        return 0;
    }
    // In this mode the first byte serves only as the selector, so bits 0-6 are ignored and the
    // settings are read from the second byte on.
    Bytes in(data + 1, size - 1);
    RunDocuments(in);
    return 0;
}
