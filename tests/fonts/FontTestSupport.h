// What the tests of the font side share: a font database entry of their own, a job command
// builder with a font database that the builder lookup finds by id, and a TrueType part that
// writes a marker and counts what the database asks of it.
#pragma once

#include "fonts/ftdtabse.h"
#include "graphics/GJobCommandBuilder.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvVirtualStream.h"
#include "persist/MFieldIO.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An entry with one value of its own. Stored form after the object base's part: version word
// 1, entry id, stamp and value (32-bit each).
class TestFontEntry : public GFontEntry {
    M_CLASS(TestFontEntry, MPersistentObject, 0x7F40, Data);
    M_STORED_FORM(TestFontEntry);

public:
    TestFontEntry() = default;
    TestFontEntry(DWORD id, DWORD stamp, LONG initial, SHORT useCount = 0, bool saved = false)
        : value(initial) {
        SetEntryId(id);
        SetStamp(stamp);
        SetUseCount(useCount);
        SetSavedFlag(saved);
    }

    bool IsSameContents(const MPersistentObject* other) const override {
        const auto* entry = dynamic_cast<const TestFontEntry*>(other);
        return entry && entry->value == value;
    }
    void UpdateFrom(const GFontEntry& newer) override {
        value = static_cast<const TestFontEntry&>(newer).value;
    }

    LONG value = 0;

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this)
            .Version(1)
            .PutULong(EntryId())
            .PutULong(Stamp())
            .PutLong(value);
    }
    void Restore(MFieldReader in) {
        if (!in.ReadBase<MPersistentObject>(*this).Version(1))
            return;
        ULONG id = 0, stamp = 0;
        if (in.GetULong(id) && in.GetULong(stamp) && in.GetLong(value)) {
            SetEntryId(id);
            SetStamp(stamp);
        }
    }
};

// A builder with a font database of its own.
class FontTestBuilder : public GJobCommandBuilder {
public:
    explicit FontTestBuilder(DWORD id) : id_(id), database_(this) {}
    DWORD GetObjectId() const override { return id_; }
    GFontDatabase* GetFontDatabase() override { return &database_; }
    GFontDatabase& Database() { return database_; }

private:
    DWORD id_;
    GFontDatabase database_;
};

// The live builders by id, as the driver server answers them, while it lives.
class LiveBuilders {
public:
    LiveBuilders() : previous_(GJobCommandBuilder::InstallLookup(&Find)) { live_ = &builders_; }
    ~LiveBuilders() {
        GJobCommandBuilder::InstallLookup(previous_);
        live_ = nullptr;
    }
    LiveBuilders(const LiveBuilders&) = delete;
    LiveBuilders& operator=(const LiveBuilders&) = delete;
    void Add(GJobCommandBuilder& builder) { builders_[builder.GetObjectId()] = &builder; }

private:
    static GJobCommandBuilder* Find(DWORD id) {
        if (!live_)
            return nullptr;
        const auto found = live_->find(id);
        return found != live_->end() ? found->second : nullptr;
    }
    static inline std::map<DWORD, GJobCommandBuilder*>* live_ = nullptr;
    std::map<DWORD, GJobCommandBuilder*> builders_;
    GJobCommandBuilder::Lookup previous_;
};

// The TrueType pool's part, installed while it lives: it writes the four bytes "TTPT" and
// the owner's id, reads them back (failing on anything else), and counts the calls.
class TestTrueTypePart : public GFontDatabase::TrueTypePart {
public:
    TestTrueTypePart() : previous_(GFontDatabase::InstallTrueTypePart(this)) {}
    ~TestTrueTypePart() override { GFontDatabase::InstallTrueTypePart(previous_); }
    TestTrueTypePart(const TestTrueTypePart&) = delete;
    TestTrueTypePart& operator=(const TestTrueTypePart&) = delete;

    BOOL SaveOwned(KvBinaryFile& file, DWORD owner) override {
        ++saves;
        return file.writeChars("TTPT", 4) && file.writeULong(owner);
    }
    BOOL SaveOwned(KvVirtualOutputStream& stream, DWORD owner) override {
        ++saves;
        stream.writeChars("TTPT", 4).writeULong(owner);
        return !stream.fail();
    }
    BOOL Restore(KvBinaryFile& file, DWORD) override {
        ++restores;
        char marker[4] = {};
        ULONG owner = 0;
        return file.readChars(marker, 4) && file.readULong(owner) &&
               std::string(marker, 4) == "TTPT";
    }
    BOOL Restore(KvVirtualInputStream& stream, DWORD) override {
        ++restores;
        char marker[4] = {};
        ULONG owner = 0;
        stream.readChars(marker, 4).readULong(owner);
        return !stream.fail() && std::string(marker, 4) == "TTPT";
    }
    void ReleaseOwner(DWORD owner) override { released.push_back(owner); }

    int saves = 0;
    int restores = 0;
    std::vector<DWORD> released;

private:
    GFontDatabase::TrueTypePart* previous_;
};
