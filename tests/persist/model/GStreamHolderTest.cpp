/*
 * Checks the input and output stream holders over a memory buffer or a file, for each kind 0, 1
 * and 2: objects saved through an output holder come back whole through an input holder over the
 * same bytes. Kind 2 starts past a 9-byte header, which the output holder writes and the input
 * holder reads when made, and any other kind gives no stream at all. File holders truncate what is
 * there, make new files with mode 0644 whatever the umask, and on a failed open give a stream that
 * is not good with position -1. Only output holders seek.
 */
#include "persist/model/GStreamHolder.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GLocaleInfo.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

KvWString wide(const std::string& path) { return KvWString(path.c_str()); }

GLocaleInfo sample() {
    GLocaleInfo info(19);
    info.SetCountryName("Suomi");
    info.SetMeasure(0);
    return info;
}

// Saves one object through the holder's stream.
void save(GOutputStreamHolderBase& holder, const KvCollectable& object) {
    ASSERT_NE(holder.Stream(), nullptr);
    KvSaveObjectToStream(*holder.Stream(), &object);
}

// Restores one object through the holder's stream and answers it as a locale.
std::unique_ptr<GLocaleInfo> restore(GInputStreamHolderBase& holder) {
    KvCollectable* object = nullptr;
    // With no stream the object stays null and this answers null, so the caller's ASSERT_NE
    // reports it.
    if (holder.Stream()) {
        EXPECT_TRUE(KvRestoreObjectFromStream(*holder.Stream(), object));
    }
    // A restored object of another type is deleted here, so the caller only ever owns a locale.
    auto* info = dynamic_cast<GLocaleInfo*>(object);
    if (!info)
        delete object;
    return std::unique_ptr<GLocaleInfo>(info);
}

TEST(GStreamHolder, MemoryHoldersCarryEveryKind) {
    const GLocaleInfo info = sample();
    for (int kind : {0, 1, 2}) {
        std::vector<char> buffer(4096, '\x7F');
        int64_t written = 0;
        {
            GOutputStreamHolder out(buffer.data(), DWORD(buffer.size()), kind);
            // Kind 2 stands after its 9-byte header before anything is written; kinds 0 and 1
            // start at 0.
            EXPECT_EQ(out.Position(), kind == 2 ? 9 : 0) << kind;
            save(out, info);
            EXPECT_TRUE(out.Stream()->good()) << kind;
            written = out.Position();
            EXPECT_GT(written, 100) << kind;
        }
        // The buffer was filled with 0x7F, so that byte still at the written position shows the
        // holder wrote nothing past its own position.
        EXPECT_EQ(buffer[size_t(written)], '\x7F') << "nothing beyond the data, kind " << kind;

        GInputStreamHolder in(buffer.data(), DWORD(written), kind);
        std::unique_ptr<GLocaleInfo> back = restore(in);
        ASSERT_NE(back, nullptr) << kind;
        EXPECT_TRUE(back->IsSameContents(&info)) << kind;
        EXPECT_EQ(in.Position(), written) << kind;
    }
}

TEST(GStreamHolder, TheEndianKindWritesTheHostOrderAndReadsItsHeaderWhenMade) {
    char buffer[64] = {};
    {
        GOutputStreamHolder out(buffer, sizeof buffer, 2);
        out.Stream()->writeULong(0x01020304);
    }
    // The message holds only on a little-endian host; reading back at position 9 shows the input
    // holder took the header in its constructor.
    EXPECT_EQ(std::string(buffer, 4), std::string("es\x01\x00", 4)) << "little-endian host";
    GInputStreamHolder in(buffer, sizeof buffer, 2);
    EXPECT_EQ(in.Position(), 9);
    ULONG value = 0;
    in.Stream()->readULong(value);
    EXPECT_EQ(value, 0x01020304u);
}

TEST(GStreamHolder, FileHoldersTruncateAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("model.dat");
    writeWholeFile(path, std::string(10000, 'x'));
    const GLocaleInfo info = sample();
    for (int kind : {0, 1, 2}) {
        {
            GOutputStreamHolder out(wide(path), kind);
            save(out, info);
            EXPECT_TRUE(out.Stream()->good()) << kind;
        }
        // The file held 10000 bytes before, so a size under 1000 shows each kind truncated it
        // rather than writing over its start.
        EXPECT_LT(std::filesystem::file_size(path), 1000u) << "truncated, kind " << kind;
        GInputStreamHolder in(wide(path), kind);
        std::unique_ptr<GLocaleInfo> back = restore(in);
        ASSERT_NE(back, nullptr) << kind;
        EXPECT_TRUE(back->IsSameContents(&info)) << kind;
    }
}

TEST(GStreamHolder, AFileItMakesHasMode0644WhateverTheUmask) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::perms readWriteReadRead = fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read;
    // A umask of 077 would strip the group and other read bits, yet every file made is expected at
    // 0644.
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        const std::string path = dir.file("made" + std::to_string(mask) + ".dat");
        // The umask is put back right after the holder closes, so no later file of the process is
        // made under the test's mask.
        const mode_t previous = ::umask(mask);
        { GOutputStreamHolder out(wide(path), 1); }
        ::umask(previous);
        EXPECT_EQ(fs::status(path).permissions(), readWriteReadRead) << "umask " << mask;
    }

    // A file that is there already keeps its mode.
    const std::string path = dir.file("private.dat");
    writeWholeFile(path, "old");
    // An existing file at 0600 is emptied by the output holder, down to size 0, but keeps that
    // mode.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    { GOutputStreamHolder out(wide(path), 1); }
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(GStreamHolder, AFileThatDoesNotOpenFailsItsStream) {
    TempDir dir;
    GInputStreamHolder in(wide(dir.file("missing.dat")), 1);
    ASSERT_NE(in.Stream(), nullptr);
    EXPECT_FALSE(in.Stream()->good());
    EXPECT_EQ(in.Position(), -1);

    GOutputStreamHolder out(wide(dir.file("no/such/dir.dat")), 0);
    ASSERT_NE(out.Stream(), nullptr);
    EXPECT_FALSE(out.Stream()->good());
    EXPECT_EQ(out.Position(), -1);
    // A write on a stream whose file never opened only sets fail.
    out.Stream()->writeULong(1);
    EXPECT_TRUE(out.Stream()->fail());
}

TEST(GStreamHolder, AnotherKindGivesNoStream) {
    char buffer[16] = {};
    // Each of -1, 3 and 100 lies outside 0 to 2; the input holder then answers position 0.
    for (int kind : {-1, 3, 100}) {
        GInputStreamHolder in(buffer, sizeof buffer, kind);
        EXPECT_EQ(in.Stream(), nullptr) << kind;
        EXPECT_EQ(in.Position(), 0) << kind;
        GOutputStreamHolder out(buffer, sizeof buffer, kind);
        EXPECT_EQ(out.Stream(), nullptr) << kind;
    }
}

TEST(GStreamHolder, AMemoryOutputHolderRunsOutOfRoom) {
    std::string backing(16, '.');
    {
        // The holder is given 10 of the string's 16 bytes: 8 bytes fit, the next 4 would end at 12
        // and fail, and bytes 10 to 15 keep their dots.
        GOutputStreamHolder out(backing.data(), 10, 1);
        const char text[] = "0123456789ABCDEF";
        out.Stream()->writeChars(text, 8);
        EXPECT_TRUE(out.Stream()->good());
        out.Stream()->writeChars(text + 8, 4);
        EXPECT_TRUE(out.Stream()->fail());
        EXPECT_LE(out.Position(), 10);
    }
    EXPECT_EQ(backing.substr(0, 8), "01234567");
    EXPECT_EQ(backing.substr(10), "......") << "nothing written past the length";
}

TEST(GStreamHolder, OnlyOutputSeeks) {
    char buffer[32] = {};
    GOutputStreamHolder out(buffer, sizeof buffer, 1);
    out.Stream()->writeChars("abcdefgh", 8);
    out.Seek(2);
    EXPECT_EQ(out.Position(), 2);
    out.Stream()->writeChars("X", 1);
    out.Seek(8);
    EXPECT_EQ(out.Position(), 8);
    EXPECT_EQ(std::string(buffer, 8), "abXdefgh");
    EXPECT_TRUE(out.Stream()->good());
    // 33 lies one past the 32-byte buffer.
    out.Seek(33);
    EXPECT_TRUE(out.Stream()->fail()) << "past the buffer";

    GInputStreamHolder in(buffer, sizeof buffer, 1);
    char first[3] = {};
    in.Stream()->readChars(first, 3);
    // The input holder ignores Seek: it stays at 3, and the next byte read is 'd', the fourth of
    // "abXdefgh".
    in.Seek(0);
    EXPECT_EQ(in.Position(), 3);
    in.Stream()->readChars(first, 1);
    EXPECT_EQ(first[0], 'd');
}

} // namespace
