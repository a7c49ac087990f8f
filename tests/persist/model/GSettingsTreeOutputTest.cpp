#include "persist/model/GSettingsTreeOutput.h"

#include "kv/KvCString.h"
#include "kv/KvVirtualStream.h"
#include "tests/persist/model/SettingsTreeSamples.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace {

// The same buffer through the persistence stream alone: a holder that does not offer its
// memory, as a file's holder does not.
class StreamOnlyHolder : public GOutputStreamHolderBase {
public:
    StreamOnlyHolder(void* buffer, DWORD length, int kind) : inner_(buffer, length, kind) {}
    KvVirtualOutputStream* Stream() override { return inner_.Stream(); }
    int64_t Position() override { return inner_.Position(); }
    void Seek(int64_t position) override { inner_.Seek(position); }

private:
    GOutputStreamHolder inner_;
};

// What a write left behind: its answer, the whole buffer, where the stream stands and its
// state.
struct Outcome {
    int32_t result = 0;
    std::string buffer;
    int64_t position = 0;
    int state = 0;

    bool operator==(const Outcome&) const = default;
};

template <class Holder>
Outcome WriteInto(MPersistentObject& tree, WORD mode, size_t room) {
    Outcome outcome;
    outcome.buffer.assign(room, '\x5A');
    Holder holder(outcome.buffer.data(), DWORD(room), 1);
    GSettingsTreeCodec codec;
    outcome.result = codec.WriteTree(&tree, *holder.Stream(), holder, mode);
    outcome.position = holder.Position();
    outcome.state = holder.Stream()->rdstate();
    return outcome;
}

} // namespace

// Every room from none to more than the tree needs, in both modes: writes cut at every byte,
// lengths filled in behind, and the whole tree.
TEST(GSettingsTreeOutput, WritesIntoMemoryComeOutAsTheStreamsOwn) {
    auto settings = SampleSettings(3);
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        const Outcome whole = WriteInto<GOutputStreamHolder>(*settings, mode, 1 << 16);
        ASSERT_EQ(whole.result, 1);
        const auto size = size_t(whole.position);
        for (size_t room = 0; room <= size + 8; ++room) {
            EXPECT_EQ(WriteInto<GOutputStreamHolder>(*settings, mode, room),
                      WriteInto<StreamOnlyHolder>(*settings, mode, room))
                << "room " << room << ", mode " << mode;
        }
    }
}

TEST(GSettingsTreeOutput, FieldsGoIntoMemoryAndTheStreamGoesOnFromThere) {
    for (bool toMemory : {true, false}) {
        std::string buffer(20, '\0');
        GOutputStreamHolder memory(buffer.data(), DWORD(buffer.size()), 1);
        StreamOnlyHolder streamOnly(buffer.data(), DWORD(buffer.size()), 1);
        GOutputStreamHolderBase& holder =
            toMemory ? static_cast<GOutputStreamHolderBase&>(memory) : streamOnly;
        {
            GSettingsTreeOutput output(*holder.Stream(), holder);
            output.Byte(0x07);
            output.UShort(0);
            output.ULong(0x12345678);
            output.Text(KvCString("abc"));
            EXPECT_EQ(output.Position(), 18);
            output.Seek(1);
            output.UShort(0x1234); // filled in behind
            output.Seek(18);
            output.ULong(0xFFFFFFFF); // two bytes of room left
            EXPECT_FALSE(output.Good()) << toMemory;
        }
        EXPECT_EQ(buffer, std::string("\x07\x34\x12\x78\x56\x34\x12", 7) +
                              std::string("\x03\0\0\0\x03\0\0\0abc\xFF\xFF", 13))
            << toMemory;
        EXPECT_EQ(holder.Position(), 20);
        EXPECT_TRUE(holder.Stream()->fail());
    }
}
