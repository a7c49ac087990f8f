#include "winnt40/services/GNRAProvider.h"

#include "kv/KvFactory.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/ui/User.h"

#include "tests/persist/StoredForms.h"
#include "tests/winnt40/DriverEntryFixtures.h"

#include <optional>
#include <vector>

namespace {

// The registry agent's window: it records what it is told and answers as it is set to,
// after letting the time given pass on the platform clock.
struct Agent {
    struct Told {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // These fields are static so that the window procedure, which has no object, can reach them.
    // They are shared by every test, which is why SetUp resets them.
    static inline std::vector<Told> told;
    static inline LRESULT answer = 0;
    static inline uint64_t busy = 0;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Messages below WM_USER, such as those sent while the window is created, go to the
        // default procedure and are not recorded. told therefore holds only requests.
        if (message < WM_USER)
            return DefWindowProcW(window, message, wParam, lParam);
        told.push_back({message, wParam, lParam});
        // Advancing the clock inside the handler makes the send appear to take busy milliseconds
        // on the platform clock.
        if (busy)
            machine::advanceClock(busy);
        return answer;
    }
};

class NRAProviderTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        Agent::told.clear();
        Agent::answer = 0;
        Agent::busy = 0;
    }
    void TearDown() override {
        if (window_)
            DestroyWindow(window_);
        // Unregistering lets the next StartAgent register the class again; RegisterClassW fails
        // for a class that is already registered.
        UnregisterClassW(GNRAProvider::kAgentWindowClass, nullptr);
        FactoryTest::TearDown();
    }

    void StartAgent() {
        WNDCLASSW agentClass{};
        agentClass.lpfnWndProc = &Agent::Procedure;
        agentClass.lpszClassName = GNRAProvider::kAgentWindowClass;
        ASSERT_NE(RegisterClassW(&agentClass), 0);
        // The window has no title, size or parent. The provider must find it through its class
        // alone.
        window_ = CreateWindowExW(0, GNRAProvider::kAgentWindowClass, u"", 0, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }

    HWND window_ = nullptr;
};

TEST_F(NRAProviderTest, WithoutTheAgentNothingIsServed) {
    GNRAProvider provider;
    EXPECT_EQ(provider.CapabilityMask(), 0x10000u);
    EXPECT_EQ(provider.Supports(1), 0);
    // Without an agent the request message is never registered, so 0 is returned.
    EXPECT_EQ(provider.GetRequestMessage(), 0u) << "not even looked for";
    EXPECT_EQ(provider.Supports(0x10000), 0);
    EXPECT_EQ(provider.SendRequest6(), 0);
    EXPECT_EQ(provider.SendRequest1(), 0);
    EXPECT_FALSE(provider.IsConnected());
    int request = 0;
    EXPECT_EQ(provider.HandleQuery(&request, "TarnNRA 1.0", 1, nullptr), nullptr);
}

TEST_F(NRAProviderTest, TheAgentIsToldSixThenOne) {
    StartAgent();
    GNRAProvider provider;
    EXPECT_EQ(provider.Supports(0x10001), 0) << "only the one capability";
    EXPECT_EQ(provider.Supports(0x10000), 1);
    EXPECT_EQ(provider.GetAgentWindow(), window_);
    // The provider registers the same name, so both calls get the same message id.
    const UINT message = RegisterWindowMessageW(u"TarnNRA_CLIENT_REQUEST");
    EXPECT_EQ(provider.GetRequestMessage(), message);
    EXPECT_EQ(provider.SendRequest6(), 1);
    EXPECT_EQ(provider.SendRequest1(), 1);
    ASSERT_EQ(Agent::told.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Agent::told[i].message, message);
        // Every request sends wParam 3 and puts its request number in lParam: 6 first, then 1.
        EXPECT_EQ(Agent::told[i].wParam, 3u);
        EXPECT_EQ(Agent::told[i].lParam, i == 0 ? 6 : 1);
    }
    // An agent that answers anything but 0 did not do the request.
    Agent::answer = 5;
    EXPECT_EQ(provider.SendRequest6(), 0);
    // A provider connects on its first request.
    GNRAProvider fresh;
    Agent::answer = 0;
    EXPECT_EQ(fresh.SendRequest1(), 1);
    EXPECT_TRUE(fresh.IsConnected());
}

TEST_F(NRAProviderTest, AnAgentThatDoesNotAnswerInTimeFailsTheRequest) {
    machine::useManualClock();
    StartAgent();
    GNRAProvider provider;
    // With the manual clock, waiting timeout + 1 fails and waiting exactly timeout succeeds, so
    // the limit is inclusive.
    Agent::busy = GNRAProvider::kRequestTimeout + 1;
    EXPECT_EQ(provider.SendRequest6(), 0) << "the caller is not held beyond the time-out";
    Agent::busy = GNRAProvider::kRequestTimeout;
    EXPECT_EQ(provider.SendRequest6(), 1) << "just in time";
    // The real clock is restored so that later tests do not run on the manual one.
    machine::useRealClock();
}

TEST_F(NRAProviderTest, SomeSystemsLookTheAgentUpAgainAfterEveryCycle) {
    StartAgent();
    struct Case {
        const char* what;
        DWORD platform, major;
        const char16_t* suite; // null: none
        bool forgets;
    };
    // Only the first case has a ProductSuite value. The u"" there only marks that a suite is
    // written, since the bytes stored are fixed.
    const Case cases[] = {
        {"NT 5 workstation (kind 10)", 2, 5, u"", true},
        {"Windows 98 (family 3)", 1, 4, nullptr, true},
        {"NT 4 workstation (kind 6)", 2, 4, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The build number and the empty service-pack text are the same in every case; only the
        // major version and platform change.
        machine::setSystemVersion({c.major, 0, 1381, c.platform, u""});
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, nullptr,
                                  0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::u16string type = u"WinNT";
        // The size is in bytes and includes the terminating char16_t: "WinNT" has 5 characters
        // plus 1, times 2, which is 12.
        ASSERT_EQ(RegSetValueExW(key, u"ProductType", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(type.c_str()),
                                 DWORD((type.size() + 1) * 2)),
                  ERROR_SUCCESS);
        if (c.suite)
            ASSERT_EQ(RegSetValueExW(key, u"ProductSuite", 0, REG_MULTI_SZ,
                                     reinterpret_cast<const BYTE*>(u"\0"), 4),
                      ERROR_SUCCESS);
        else
            RegDeleteValueW(key, u"ProductSuite");
        RegCloseKey(key);

        GNRAProvider provider;
        ASSERT_EQ(provider.Connect(), 1);
        // Whether the provider still counts as connected after a reset depends on the system kind
        // chosen above.
        EXPECT_EQ(provider.ResetConnection(), 1);
        EXPECT_EQ(provider.IsConnected(), !c.forgets);
    }
}

TEST_F(NRAProviderTest, IsRegisteredAndStoresItsComposites) {
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(957));
    ASSERT_NE(dynamic_cast<GNRAProvider*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(957).data(), "GNRAProvider");

    GNRAProvider provider;
    provider.SetKey(4);
    expectCountsMatchSaves(provider);
    const std::string fields = fieldsOnFile(provider);
    // The base's fields, the version word 1, then the two composites.
    const std::string base =
        le32(1) + le32(4) + le32(provider.SerialNumber()) + le32(GDeviceQueryProvider::kVersion);
    // At least one byte must follow the version word, for the composites.
    ASSERT_GT(fields.size(), base.size() + 4);
    EXPECT_EQ(fields.substr(0, base.size()), base);
    EXPECT_EQ(fields.substr(base.size(), 4), le32(1));
    std::unique_ptr<GNRAProvider> back = roundTrip(provider);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Key(), 4u);
    EXPECT_TRUE(back->IsSameContents(&provider));

    // Another version stops the read after its word: the provider keeps what it had.
    std::string version2 = fields;
    // Only the version word is overwritten; everything after it stays the same.
    version2.replace(base.size(), 4, le32(2));
    StartAgent();
    GNRAProvider connected;
    ASSERT_EQ(connected.Connect(), 1);
    // A version-2 read stops after the word, so the connection survives. The following version-1
    // read from an unconnected provider clears it.
    withFile(version2, [&](KvBinaryFile& file) { connected.readFieldsFromFile(file); });
    EXPECT_TRUE(connected.IsConnected()) << "nothing after the word was taken";
    withFile(fields, [&](KvBinaryFile& file) { connected.readFieldsFromFile(file); });
    EXPECT_FALSE(connected.IsConnected()) << "version 1 forgets the connection";

    // A copy keeps the connection; the comparison sees it.
    ASSERT_EQ(connected.Connect(), 1);
    // The copy takes the agent window, and IsSameContents compares it. The copy therefore differs
    // from the provider that never connected.
    std::unique_ptr<GNRAProvider> copy(connected.duplicate());
    EXPECT_EQ(copy->GetAgentWindow(), window_);
    EXPECT_TRUE(copy->IsSameContents(&connected));
    EXPECT_FALSE(copy->IsSameContents(&provider));
}

} // namespace
