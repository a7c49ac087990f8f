#include "persist/model/GSettingsTreeInput.h"

#include "kv/KvCString.h"
#include "kv/KvVirtualStream.h"
#include "tests/persist/model/SettingsTreeSamples.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace {

// The same bytes through the persistence stream alone: a holder that does not offer its
// memory, as a file's holder does not.
class StreamOnlyHolder : public GInputStreamHolderBase {
public:
    explicit StreamOnlyHolder(const std::string& bytes)
        : inner_(bytes.data(), DWORD(bytes.size()), 1) {}
    KvVirtualInputStream* Stream() override { return inner_.Stream(); }
    int64_t Position() override { return inner_.Position(); }
    void Seek(int64_t position) override { inner_.Seek(position); }

private:
    GInputStreamHolder inner_;
};

// What a read left behind: the tree written again, where the stream stands and its state.
struct Outcome {
    bool read = false;
    std::string tree;
    int64_t position = 0;
    int state = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome ReadWith(GSettingsTreeCodec& codec, GInputStreamHolderBase& holder,
                 GSettingsTreeSource& driver, WORD mode) {
    std::unique_ptr<MPersistentObject> tree(codec.ReadTree(*holder.Stream(), holder, driver, mode));
    Outcome outcome;
    outcome.read = tree != nullptr;
    if (tree)
        outcome.tree = WriteSettingsTree(codec, tree.get(), mode).bytes;
    outcome.state = holder.Stream()->rdstate();
    outcome.position = holder.Position();
    return outcome;
}

// Reads bytes from memory and through the stream alone, which must come out the same.
void ExpectAlike(GSettingsTreeCodec& codec, GSettingsTreeSource& driver, WORD mode,
                 const std::string& bytes, const std::string& what) {
    GInputStreamHolder memory(bytes.data(), DWORD(bytes.size()), 1);
    StreamOnlyHolder stream(bytes);
    EXPECT_EQ(ReadWith(codec, memory, driver, mode), ReadWith(codec, stream, driver, mode))
        << what << ", mode " << mode;
}

} // namespace

// Every cut and every byte made 0x00 or 0xFF, in both modes: texts whose lengths disagree or
// run past the input, records cut within a field, versions and keys of no template node.
TEST(GSettingsTreeInput, ReadsFromMemoryAnswerAsTheStreamsOwn) {
    auto settings = SampleSettings(3);
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        GSettingsTreeCodec codec;
        const std::string bytes = WriteSettingsTree(codec, settings.get(), mode).bytes;
        ASSERT_FALSE(bytes.empty());
        SampleDriver driver(std::unique_ptr<MPersistentObject>(settings->CloneTree()),
                            SampleConfiguration());
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
            ExpectAlike(codec, driver, mode, bytes.substr(0, cut), "cut at " + std::to_string(cut));
        for (size_t at = 0; at < bytes.size(); ++at) {
            for (char changed : {'\x00', '\xFF'}) {
                std::string damaged = bytes;
                damaged[at] = changed;
                ExpectAlike(codec, driver, mode, damaged, "byte " + std::to_string(at));
            }
        }
    }
}

TEST(GSettingsTreeInput, FieldsAndTextsComeFromMemoryAndTheStreamGoesOnFromThere) {
    // A byte, a short, a long, a text, then two bytes of a short that is cut.
    const std::string bytes = std::string("\x07\x34\x12\x78\x56\x34\x12", 7) +
                              std::string("\x03\0\0\0\x03\0\0\0abc", 11) + "\x01";
    for (bool fromMemory : {true, false}) {
        GInputStreamHolder memory(bytes.data(), DWORD(bytes.size()), 1);
        StreamOnlyHolder streamOnly(bytes);
        GInputStreamHolderBase& holder =
            fromMemory ? static_cast<GInputStreamHolderBase&>(memory) : streamOnly;
        GSettingsTreeInput input(*holder.Stream(), holder);
        uint8_t byte = 0;
        uint16_t word = 0;
        uint32_t longWord = 0;
        KvCString text;
        ASSERT_TRUE(input.Byte(byte));
        ASSERT_TRUE(input.UShort(word));
        ASSERT_TRUE(input.ULong(longWord));
        ASSERT_TRUE(input.Text(text));
        EXPECT_EQ(byte, 0x07);
        EXPECT_EQ(word, 0x1234);
        EXPECT_EQ(longWord, 0x12345678u);
        EXPECT_EQ(std::string(text.data(), text.length()), "abc");
        EXPECT_EQ(input.Position(), 18);
        EXPECT_FALSE(input.UShort(word)) << fromMemory;
        EXPECT_FALSE(input.Good());
        input.Release();
        EXPECT_EQ(holder.Position(), int64_t(bytes.size()));
        EXPECT_TRUE(holder.Stream()->fail());
    }
}
