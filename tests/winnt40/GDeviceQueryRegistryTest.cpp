/*
 * Checks how GDeviceQueryRegistry keeps and asks device-query providers. Each provider is
 * registered under an exact name. Query asks the providers that have all the requested bits
 * through HandleQuery, while QueryByHighBits asks the high-bit providers through CreateQuery; both
 * go in registration order, and the first non-null answer wins. CountSupporting counts only the
 * providers whose Supports answers true. The file also tabulates the kinds ClassifyPortName gives
 * for port names.
 */
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "persist/GDeviceQueryProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A provider that answers with its own address when it answers, and records its calls.
class Provider : public GDeviceQueryProvider {
public:
    // serves is what Supports answers, whatever the bits. answers decides whether the two query
    // methods return this or null.
    Provider(DWORD mask, bool answers, bool serves = true)
        : mask_(mask), answers_(answers), serves_(serves) {}
    Provider* createSameKind() const override { return new Provider(mask_, answers_, serves_); }
    Provider* duplicate() const override { return new Provider(*this); }
    DWORD CapabilityMask() const override { return mask_; }
    BOOL Supports(DWORD) override { return serves_; }

    // The two methods log under different words, "new" and "handle". That way the tests see
    // whether the registry took the CreateQuery path or the HandleQuery path, and with which bits.
    void* CreateQuery(void*, const char* name, DWORD bits, void*) override {
        calls.push_back(std::string("new ") + name + " " + std::to_string(bits));
        return answers_ ? this : nullptr;
    }
    void* HandleQuery(void*, const char* name, DWORD bits, void*) override {
        calls.push_back(std::string("handle ") + name + " " + std::to_string(bits));
        return answers_ ? this : nullptr;
    }

    std::vector<std::string> calls;

private:
    DWORD mask_;
    bool answers_;
    bool serves_;
};

// Register answers 0 when it accepts a name and 1 when the name is taken. Unregister frees the
// name for another provider.
TEST(GDeviceQueryRegistry, ANameIsRegisteredOnce) {
    GDeviceQueryRegistry registry;
    Provider first(0x3, true), second(0x3, true);
    EXPECT_EQ(registry.Register(&first, "TarnNRA 1.0"), 0);
    EXPECT_EQ(registry.Register(&second, "TarnNRA 1.0"), 1);
    EXPECT_EQ(registry.Find("TarnNRA 1.0"), &first);
    EXPECT_EQ(registry.Find("tarnnra 1.0"), nullptr) << "names compare exactly";
    registry.Unregister("TarnNRA 1.0");
    EXPECT_EQ(registry.Find("TarnNRA 1.0"), nullptr);
    EXPECT_EQ(registry.Register(&second, "TarnNRA 1.0"), 0);
    EXPECT_EQ(registry.Find("TarnNRA 1.0"), &second);
}

TEST(GDeviceQueryRegistry, HighBitProvidersAnswerOnlyQueriesByHighBits) {
    GDeviceQueryRegistry registry;
    Provider agent(0x10000, true);
    registry.Register(&agent, "TarnNRA 1.0");
    int request = 0, argument = 0;
    // A query with bits 0 does not reach a provider that has only high bits.
    EXPECT_EQ(registry.Query(&request, &argument, 0), nullptr);
    EXPECT_EQ(registry.QueryByHighBits(&request, &argument, 0x10000), &agent);
    // The bits asked for reach the provider unchanged: 0x10000 is 65536.
    EXPECT_EQ(agent.calls, std::vector<std::string>{"new TarnNRA 1.0 65536"});
    EXPECT_EQ(registry.CountSupporting(0x1), 0u);
    EXPECT_EQ(registry.CountSupporting(0x10000), 1u);
    // The low bit added to 0x10000 still counts the high-bit agent.
    EXPECT_EQ(registry.CountSupporting(0x10001), 1u);
}

TEST(GDeviceQueryRegistry, QueriesGoInRegistrationOrderToProvidersWithEveryBit) {
    GDeviceQueryRegistry registry;
    // silent has 0x7 and comes first, so it is asked before any other provider that has both bits
    // of 0x3.
    Provider silent(0x7, false), narrow(0x1, true), wide(0x3, true), both(0x10003, true);
    registry.Register(&silent, "silent");
    registry.Register(&narrow, "narrow");
    registry.Register(&wide, "wide");
    registry.Register(&both, "both");
    int request = 0;
    // Bits 0x3: "narrow" lacks one; "silent" is asked and answers nothing; "wide" answers.
    EXPECT_EQ(registry.Query(&request, nullptr, 0x3), &wide);
    EXPECT_EQ(silent.calls, std::vector<std::string>{"handle silent 3"});
    EXPECT_TRUE(narrow.calls.empty());
    EXPECT_TRUE(both.calls.empty()) << "the first answer ends the query";
    // No bits: every provider qualifies, the first that answers wins.
    EXPECT_EQ(registry.Query(&request, nullptr, 0), &narrow);
    // None of the four masks has 0x8, so no provider is asked.
    EXPECT_EQ(registry.Query(&request, nullptr, 0x8), nullptr);

    EXPECT_EQ(registry.QueryByHighBits(&request, nullptr, 0x10000), &both);
    EXPECT_EQ(registry.Find("both"), &both);
    registry.Unregister("both");
    EXPECT_EQ(registry.QueryByHighBits(&request, nullptr, 0x10000), nullptr)
        << "gone from both lists";
    // silent, narrow and wide remain, and all three have bit 0x1.
    EXPECT_EQ(registry.CountSupporting(0x1), 3u);

    // A mask of no bits stands in neither list.
    Provider none(0, true);
    EXPECT_EQ(registry.Register(&none, "none"), 0);
    EXPECT_EQ(registry.Find("none"), nullptr);
}

TEST(GDeviceQueryRegistry, CountsTheProvidersThatServeNow) {
    GDeviceQueryRegistry registry;
    // busy and agent match by mask, but their Supports answers false, so they drop out of the
    // counts. A count with no bits counts none.
    Provider ready(0x1, true), busy(0x1, true, false), agent(0x10000, true, false);
    registry.Register(&ready, "ready");
    registry.Register(&busy, "busy");
    registry.Register(&agent, "agent");
    EXPECT_EQ(registry.CountSupporting(0x1), 1u);
    EXPECT_EQ(registry.CountSupporting(0x10000), 0u);
    EXPECT_EQ(registry.CountSupporting(0), 0u);
}

TEST(GDeviceQueryRegistry, IsOnePerProcess) {
    // Instance is one object for the process, so registrations made through it last across tests.
    EXPECT_EQ(&GDeviceQueryRegistry::Instance(), &GDeviceQueryRegistry::Instance());
}

TEST(ClassifyPortName, NamesTheKindOfPort) {
    struct Case {
        const char16_t* name;
        DWORD kind;
    };
    // In these cases, LPT or COM in either case with one digit, with or without a colon, gives 3
    // or 4, FILE: gives 2, and a name starting with two backslashes gives 5. The other names give
    // 0 or 1 as listed.
    const Case cases[] = {
        {u"LPT1:", 3}, {u"lpt2", 3},   {u"LPT12", 0}, {u"LPTX:", 1}, {u"com2", 4},
        {u"COM3:", 4}, {u"COM10:", 1}, {u"FILE:", 2}, {u"file:", 2}, {u"\\\\srv\\q", 5},
        {u"\\x", 0},   {u"USB001", 0}, {u"NE00:", 1}, {u"", 0},      {u":", 1},
    };
    // The failure message narrows each character to char, which is enough for these ASCII names.
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyPortName(KvWString(c.name)), c.kind)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

} // namespace
