// The per-printer object base on the reference printer's model: the parts of the driver
// data file handed to it as the driver server hands them, and its answers from the printer's
// configuration.
#include "model/ModelKeys.h"
#include "reference/ReferencePrinter.h"

#include "kv/KvError.h"
#include "kv/kvstore.h"
#include "model/GMediaPool.h"
#include "model/GResourceMapping.h"
#include "model/peripherals/GPrinter.h"
#include "persist/MAssociationList.h"
#include "persist/model/GStreamHolder.h"
#include "platform/store/Machine.h"
#include "tests/support/TestBinaryDir.h"
#include "winnt40/services/GDriverInterface.h"
#include "winnt40/services/osfactry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The driver data file, read in SetUp from the test binary directory; its root holds the model
// parts that are handed to the object base one by one.
const char kVqlDataFile[] = "TCL5600V.DAT";

// The object base with nothing of the module's object: no device object, no settings.
class ReferenceObject : public GDriverInterface {
public:
    // Built with a null printer handle and the printer, driver and port names; the overrides below
    // return nothing, so every answer the test checks comes from the parts SetUp hands in.
    ReferenceObject()
        : GDriverObjectBase(nullptr, KvWString(u"Office"), KvWString(u"Tarn ColorLaser 5600 VQL"),
                            KvWString(u"LPT1:")) {}
    void* GetDeviceObject() override { return nullptr; }
    void OnRelease() override {}
    MPersistentObject* GetSettingsTree() override { return nullptr; }
};

// The factory the base reads the locale through.
class ReferenceFactory : public GWinOSFactory {
public:
    void GetStoreName(KvWString& name, GPrinterContext&) override { name = KvWString(); }
    HANDLE GetPrinterHandle(GPrinterContext& object) override { return object.GetPrinterHandle(); }
};

void FailOnLibraryError(const KvError& error) {
    ADD_FAILURE() << "library error: " << (error.text() ? error.text() : "");
}

class ReferenceObjectBaseTest : public ::testing::Test {
protected:
    // The machine store is reset before anything else, and the error scope is opened before the
    // read, so a library error raised while the file is restored fails the test.
    void SetUp() override {
        machine::reset();
        factory_ = new ReferenceFactory;
        KvThreadErrorScope errors(FailOnLibraryError);
        const std::string path = testBinaryDir() + "/" + kVqlDataFile;
        GInputStreamHolder holder(KvWString(path.c_str()), 1);
        KvCollectable* read = nullptr;
        // An ASSERT leaves only SetUp, so a missing or unreadable file stops before any part is
        // handed over, and gtest then skips the test body.
        ASSERT_TRUE(holder.Stream() && KvRestoreObjectFromStream(*holder.Stream(), read));
        std::unique_ptr<MPersistentObject> root(dynamic_cast<MPersistentObject*>(read));
        ASSERT_NE(root, nullptr);
        // RemoveChildByKey detaches each child from the root, so the object base takes it over
        // while the root, freed when SetUp returns, no longer holds it.
        object_.SetModelRoot(root->RemoveChildByKey(keys::kModelRoot));
        object_.SetPaperIdMap(root->RemoveChildByKey(keys::kPaperIdMap));
        object_.SetOsTrayMap(root->RemoveChildByKey(keys::kOsTrayMap));
        std::unique_ptr<MPersistentObject> mappings(
            root->RemoveChildByKey(keys::kResourceMappings));
        // The mappings are cast to the list type and released to the object base; a child of
        // another class would be handed over as null.
        object_.SetResourceMappings(MClassCast<GResourceMappingList>(mappings).release());
    }
    // The factory is freed and the machine store reset again, so no state passes to the next test.
    void TearDown() override {
        delete factory_;
        machine::reset();
    }

    ReferenceFactory* factory_ = nullptr;
    ReferenceObject object_;
};

TEST_F(ReferenceObjectBaseTest, AnswersFromThePrintersConfiguration) {
    auto* printer = dynamic_cast<GPrinter*>(object_.GetPrinterPeripheral());
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(object_.GetConfiguration(), PeripheralConfiguration(printer));
    EXPECT_EQ(object_.GetColourCapability(), 1);
    EXPECT_STREQ(object_.GetResourceLibrary().data(), "TARNRES.DLL");
    EXPECT_EQ(object_.GetBitmapFontsOnly(), 0);
    // Each resolution is checked as a square pair: 300, 600 and 1200 are in the model, while 2400
    // below is not.
    for (SHORT dpi : {SHORT(300), SHORT(600), SHORT(1200)})
        EXPECT_TRUE(object_.HasResolution(dpi, dpi)) << dpi;
    EXPECT_FALSE(object_.HasResolution(2400, 2400));
    ASSERT_NE(object_.GetMediaPool(), nullptr);
    EXPECT_EQ(object_.GetPaperSizes(), object_.GetMediaPool());
    EXPECT_TRUE(object_.HasMediaId(1));
    EXPECT_TRUE(object_.HasMediaId(23));
    EXPECT_TRUE(object_.HasMediaId(17384)) << "the largest custom size";
    // Custom form ids start where the largest custom size ends: 17384 is taken, yet with no custom
    // form stored the first free id is 16385.
    EXPECT_EQ(object_.FindFreeFormId(), 16385) << "no custom form yet";
    ASSERT_NE(object_.GetPaperHandlingDevices(), nullptr);

    // Windows' A4 (9) is the printer's paper 23, and back.
    WORD id = 9;
    EXPECT_TRUE(object_.ToInternalId(id));
    EXPECT_EQ(id, 23);
    EXPECT_TRUE(object_.ToExternalId(id));
    EXPECT_EQ(id, 9);
    EXPECT_FALSE(object_.AllMappings().empty()) << "the media types' mappings";
}

} // namespace
