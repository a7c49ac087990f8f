// The fast paths of the font download against their plain forms: the Type 1 encryption
// against one byte at a time, and the download list's look-up by face name against the
// order and fields the list has always matched by.
#include "fonts/GDownloadedFontList.h"
#include "output/postscript/GPSDownloadedFont.h"
#include "output/postscript/GPSDownloadedFontList.h"
#include "output/postscript/GPSFontEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The published algorithm, one byte and one key step at a time.
std::string ReferenceEncrypt(uint16_t key, const std::vector<uint8_t>& plain) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    uint16_t r = key;
    for (const uint8_t p : plain) {
        const auto c = uint8_t(p ^ (r >> 8));
        r = uint16_t((c + r) * 52845u + 22719u);
        if (key == 55665) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

TEST(GPSType1CipherTest, MatchesTheByteAtATimeFormOverRandomData) {
    std::mt19937 random(20261211);
    const std::string before = "kept ";
    for (const uint16_t key : {Type1Cipher::kEexecKey, Type1Cipher::kCharstringKey}) {
        for (const size_t length :
             {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(63), size_t(64),
              size_t(65), size_t(4096), size_t(100003)}) {
            std::vector<uint8_t> plain(length);
            for (uint8_t& b : plain)
                b = uint8_t(random());
            std::string out = before;
            Type1Encrypt(key, plain.data(), plain.size(), out);
            ASSERT_EQ(out, before + ReferenceEncrypt(key, plain))
                << "key " << key << ", " << length << " bytes";
        }
    }
    // Bytes that drive the key through its extremes: all zeros and all ones.
    for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        const std::vector<uint8_t> plain(1000, fill);
        for (const uint16_t key : {Type1Cipher::kEexecKey, Type1Cipher::kCharstringKey}) {
            std::string out;
            Type1Encrypt(key, plain.data(), plain.size(), out);
            EXPECT_EQ(out, ReferenceEncrypt(key, plain)) << "fill " << int(fill);
        }
    }
}

class SilentOwner final : public GPSDownloadedFontOwner {
public:
    DWORD ReserveDeviceMemory(DWORD) override { return 0; }
    DWORD ReleaseDeviceMemory(DWORD) override { return 0; }
    void DeleteFontByName(const KvCString&) override {}
    void DeleteFontFamily(LONG, LONG) override {}
};

struct Lookup {
    SilentOwner owner;
    GPSDownloadedFontList list;

    GPSDownloadedFont* Add(const char* face, LONG kind, LONG matchValue = 0) {
        GDownloadedFontKey key;
        key.faceName = KvCString(face);
        key.matchValue = matchValue;
        auto ref = std::make_unique<GPSDownloadedFontRef>(&owner);
        ref->SetKind(kind);
        GPSDownloadedFont* record = ref->PSRecord();
        list.Add(key, std::move(ref));
        return record;
    }
    GPSDownloadedFont* Find(const char* face, LONG matchValue = 0) const {
        GPSFontQuery query;
        query.technology = 2;
        query.key.faceName = KvCString(face);
        query.key.matchValue = matchValue;
        const std::unique_ptr<GPSDownloadedFontRef> found = list.FindMatching(query);
        return found ? found->PSRecord() : nullptr;
    }
};

TEST(GPSDownloadedFontListLookupTest, FindsTheFirstRecordOfTheExactFaceAmongMany) {
    Lookup f;
    std::vector<GPSDownloadedFont*> faces;
    for (int i = 0; i < 300; ++i)
        faces.push_back(f.Add(("Face" + std::to_string(i)).c_str(), GPSDownloadedFont::kType1));
    GPSDownloadedFont* type42 = f.Add("Wanted", GPSDownloadedFont::kType42);
    GPSDownloadedFont* bold = f.Add("Wanted", GPSDownloadedFont::kType1, 700);
    GPSDownloadedFont* first = f.Add("Wanted", GPSDownloadedFont::kType1);
    f.Add("Wanted", GPSDownloadedFont::kType1); // a later twin is never the answer

    EXPECT_EQ(f.Find("Wanted"), first);
    EXPECT_EQ(f.Find("Wanted", 700), bold);
    EXPECT_NE(f.Find("Wanted"), type42);
    // A face whose name starts another's is a face of its own.
    EXPECT_EQ(f.Find("Face299"), faces[299]);
    EXPECT_EQ(f.Find("Face29"), faces[29]);
    // Only the whole name, in its own case, finds a face.
    for (const char* other : {"Want", "Wanted ", "wanted", "WantedX", ""})
        EXPECT_EQ(f.Find(other), nullptr) << '"' << other << '"';
}

TEST(GPSDownloadedFontListLookupTest, RecordsAddedAfterALookUpAreFoundByAnyPath) {
    Lookup f;
    f.Add("Early", GPSDownloadedFont::kType1);
    ASSERT_EQ(f.Find("Late"), nullptr);
    // Through the list's own path and through the base's, which keeps the font's metrics.
    GPSDownloadedFont* late = f.Add("Late", GPSDownloadedFont::kType1);
    auto ref = std::make_unique<GPSDownloadedFontRef>(&f.owner);
    ref->SetKind(GPSDownloadedFont::kType1);
    GPSDownloadedFont* viaBase = ref->PSRecord();
    static_cast<GDownloadedFontList&>(f.list).Add(GTextMetrics{}, KvCString("ViaBase"),
                                                  GTextAngleBlock{}, std::move(ref));
    EXPECT_EQ(f.Find("Late"), late);
    EXPECT_EQ(f.Find("ViaBase"), viaBase);
    EXPECT_NE(f.Find("Early"), nullptr);
}

} // namespace
