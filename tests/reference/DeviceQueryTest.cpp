// The registry agent's query reader on the reference printer: the placeholders it leaves
// before the agent is asked, the conversions of the answers into the device section (memory,
// work area, duplex unit, collation, held jobs, disks, media names, accessories and bin
// names), the model check, and a request cycle the agent does not answer.
#include "tests/reference/UIDriverFixture.h"

#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "platform/ui/User.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/GNRAProvider.h"
#include "winnt40/services/GNRAQueryReader.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace uidrivertest;

using Answer = std::variant<DWORD, std::u16string>;

// The agent: at the first request it notes what the reader left in the printer's data, at
// the second it writes its answers there.
struct Agent {
    // Handle whose printer data the agent reads and writes. It is static because Procedure is a
    // plain window procedure with no object to reach, and SetUp points it at admin_, the same
    // handle the driver is made on.
    static inline HANDLE printer = nullptr;
    // Values written at the second request, by value name. AnswerEverything replaces the whole
    // map, and a test may then add or override single entries.
    static inline std::map<std::u16string, Answer> answers;
    // Values found at the first request, kept only for the six names Procedure lists. A name that
    // could not be read is left out, so reading it later with operator[] gives a default Answer,
    // which holds DWORD 0.
    static inline std::map<std::u16string, Answer> seen;
    // Value of TarnrdbUpdateRequest at the first request; it stays 0 when that value could not be
    // read.
    static inline DWORD flagSeen = 0;

    // Reads one printer data value into an Answer and returns false when GetPrinterDataW fails,
    // including for values larger than the 512-byte buffer. A REG_DWORD becomes the number; any
    // other type becomes a UTF-16 string of needed / 2 code units.
    static bool Read(const std::u16string& name, Answer& value) {
        // The copy is needed because GetPrinterDataW takes a non-const name pointer.
        std::u16string valueName = name;
        DWORD type = 0, needed = 0;
        BYTE data[512] = {};
        if (GetPrinterDataW(printer, valueName.data(), &type, data, sizeof data, &needed) !=
            ERROR_SUCCESS)
            return false;
        if (type == REG_DWORD) {
            DWORD number = 0;
            std::memcpy(&number, data, sizeof number);
            value = number;
        } else {
            value = std::u16string(reinterpret_cast<const char16_t*>(data), needed / 2);
        }
        return true;
    }

    // A WM_USER or higher message with an lParam of 6 is taken as the first request, which only
    // records values. Any other lParam is taken as the second request, which writes the answers.
    // Lower messages go to DefWindowProcW.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message < WM_USER)
            return DefWindowProcW(window, message, wParam, lParam);
        if (lParam == 6) {
            for (const char16_t* name : {u"RegistryAgentName", u"MODEL_NAME", u"hrMemorySize",
                                         u"PHD2-MODEL", u"prtInputMaxCapacity3", u"MEDIA5-NAME"}) {
                Answer value;
                if (Read(name, value))
                    seen[name] = value;
            }
            Answer flag;
            // std::get throws if the flag was stored as a string, so the flag must be a REG_DWORD.
            if (Read(u"TarnrdbUpdateRequest", flag))
                flagSeen = std::get<DWORD>(flag);
        } else {
            for (auto& [name, value] : answers) {
                std::u16string valueName = name;
                // A DWORD is written as REG_DWORD of 4 bytes. A string is written as REG_SZ with
                // its terminator: "Card" has 4 characters and takes (4 + 1) * 2 = 10 bytes.
                if (const DWORD* number = std::get_if<DWORD>(&value)) {
                    DWORD copy = *number;
                    SetPrinterDataW(printer, valueName.data(), REG_DWORD,
                                    reinterpret_cast<BYTE*>(&copy), sizeof copy);
                } else {
                    std::u16string text = std::get<std::u16string>(value);
                    SetPrinterDataW(printer, valueName.data(), REG_SZ,
                                    reinterpret_cast<BYTE*>(text.data()),
                                    DWORD((text.size() + 1) * 2));
                }
            }
        }
        // Every user message answers 0, whichever request it was.
        return 0;
    }
};

class DeviceQueryTest : public ReferenceDriverTest {
protected:
    // The agent's statics outlive each test, so they are reset here. Otherwise answers or seen
    // values from one test would carry into the next.
    void SetUp() override {
        ReferenceDriverTest::SetUp();
        Agent::printer = admin_;
        Agent::answers.clear();
        Agent::seen.clear();
        Agent::flagSeen = 0;
        driver_ = &MakeDriver(admin_);
        configuration_ = driver_->GetConfiguration();
        ASSERT_NE(configuration_, nullptr);
    }
    // The window is destroyed before its class is unregistered, because UnregisterClassW fails
    // while a window of the class exists. Tests that never called StartAgent reach the unregister
    // with no class registered.
    void TearDown() override {
        if (window_)
            DestroyWindow(window_);
        UnregisterClassW(GNRAProvider::kAgentWindowClass, nullptr);
        ReferenceDriverTest::TearDown();
    }
    // Registers and creates a window under GNRAProvider's agent class name. Tests that skip this
    // get kRequestFailed from Run.
    void StartAgent() {
        WNDCLASSW agentClass{};
        agentClass.lpfnWndProc = &Agent::Procedure;
        agentClass.lpszClassName = GNRAProvider::kAgentWindowClass;
        // An ASSERT here only returns from this helper; the calling test carries on.
        ASSERT_NE(RegisterClassW(&agentClass), 0);
        window_ = CreateWindowExW(0, GNRAProvider::kAgentWindowClass, u"", 0, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    // Every answer of a printer that has the feeder and not the stacker.
    void AnswerEverything(const char16_t* model = u"Tarn ColorLaser 5600") {
        Agent::answers = {
            {u"MODEL_NAME", std::u16string(model)},
            {u"hrMemorySize", DWORD(65536)},
            {u"HOST-APPLICATION-AVAILABLE-MEMORY", DWORD(1048600)},
            {u"prtMediaPathType2", DWORD(1)},
            {u"KRAV_MODE", DWORD(4)},
            {u"prtInputMaxCapacity1", DWORD(100)},
            {u"HELD-JOB-ENABLE", DWORD(2)},
            {u"hrDiskStorageMedia1", DWORD(3)},
            {u"MEDIA1-NAME", std::u16string(u"Glossy 2")},
            {u"MEDIA3-NAME", std::u16string(u"Card")},
            {u"PHD1-MODEL", std::u16string(u"xxxx1")},
            {u"prtOutputName1", std::u16string(u"Top bin")},
            {u"prtOutputName2", std::u16string(u"Second")},
            {u"prtOutputName3", std::u16string(u"Third")},
            {u"prtOutputName4", std::u16string(u"Fourth")},
            {u"prtOutputName5", std::u16string(u"Fifth")},
        };
    }
    // -99 marks a key whose value ValueOr cannot find, so a missing setting is not mistaken for 0.
    SHORT Value(uint32_t key) { return ValueOr(configuration_, key, -99); }
    KvCString Text(uint32_t key) {
        auto* text = FindSetting<GStringAttribute>(configuration_, key);
        return text ? text->GetValue() : KvCString("(none)");
    }
    // Returns the first child of the paper handling section whose name equals name exactly, or
    // nullptr when none does.
    GPaperHandlingDevice* Device(const char* name) {
        for (MPersistentObject* child :
             ChildrenOf(configuration_->FindByKey(keys::kPaperHandlingDevices)))
            if (auto* device = MClassCast<GPaperHandlingDevice>(child);
                device && device->GetName() == KvCString(name))
                return device;
        return nullptr;
    }
    // 0xDEAD stays in value when the read fails, since the call's result is ignored. An absent
    // value therefore reads as 0xDEAD, not 0.
    DWORD PrinterNumber(const char16_t* name) {
        std::u16string valueName = name;
        DWORD type = 0, needed = 0, value = 0xDEAD;
        GetPrinterDataW(admin_, valueName.data(), &type, reinterpret_cast<BYTE*>(&value),
                        sizeof value, &needed);
        return value;
    }

    GUIDriver* driver_ = nullptr;
    MPersistentObject* configuration_ = nullptr;
    HWND window_ = nullptr;
    GNRAProvider provider_;
};

// The reader first leaves its placeholders in the printer data, which the agent records. It then
// reads the answers back into the configuration.
TEST_F(DeviceQueryTest, TheAnswersAreConvertedIntoTheDeviceSection) {
    StartAgent();
    AnswerEverything();
    GNRAQueryReader reader(provider_, "TarnNRA 1.0", *driver_, 1);
    EXPECT_EQ(reader.Run(configuration_, 1), GNRAQueryReader::kSuccess);

    // What the agent found before it was asked: the placeholders, and the raised flag.
    EXPECT_EQ(Agent::seen[u"RegistryAgentName"], Answer(std::u16string(u"TarnNRA")));
    EXPECT_EQ(Agent::seen[u"MODEL_NAME"], Answer(std::u16string(u" ")));
    EXPECT_EQ(Agent::seen[u"hrMemorySize"], Answer(DWORD(6400)));
    EXPECT_EQ(Agent::seen[u"PHD2-MODEL"], Answer(std::u16string(u" ")));
    EXPECT_EQ(Agent::seen[u"prtInputMaxCapacity3"], Answer(DWORD(6400)));
    EXPECT_EQ(Agent::seen[u"MEDIA5-NAME"], Answer(std::u16string(u" ")));
    EXPECT_EQ(Agent::flagSeen, 1u);

    EXPECT_EQ(std::string(Text(keys::kModelName).data()), "Tarn ColorLaser 5600");
    EXPECT_EQ(reader.GetFirstString(), KvCString("Tarn ColorLaser 5600"));
    EXPECT_EQ(Value(keys::kDeviceQueryStatus), 2);
    // The memory answer 65536 is taken as kilobytes: 65536 / 1024 = 64 megabytes.
    EXPECT_EQ(Value(keys::kMemoryMegabytes), 64) << "65,536 kilobytes";
    EXPECT_EQ(FindSetting<GRangeAttribute>(configuration_, keys::kMemoryRange)->GetValue(), 100)
        << "1,048,600 bytes are 100 units";
    EXPECT_EQ(Value(keys::kDuplexUnit), 1);
    EXPECT_EQ(Value(keys::kCollationAvailable), 1);
    EXPECT_EQ(Value(keys::kFirstInputCapacity), 1);
    EXPECT_EQ(Value(keys::kHeldJobs), 1);
    EXPECT_EQ(Value(keys::kDiskCount), 1);
    std::vector<std::string> media;
    for (MPersistentObject* name : ChildrenOf(configuration_->FindByKey(keys::kUserMediaNames)))
        media.emplace_back(MClassCast<GStringAttribute>(name)->GetValue().data());
    EXPECT_EQ(media, (std::vector<std::string>{"Glossy 2", "Card"}));

    // The feeder is recognised by its name, the stacker is not there; the bins of the
    // installed devices take the outputs' names in their order.
    ASSERT_NE(Device("XXXX1"), nullptr);
    EXPECT_TRUE(Device("XXXX1")->IsInstalled());
    EXPECT_FALSE(Device("STACKMERE 4-BIN")->IsInstalled());
    // Five output names are answered, but the standard output gets one bin, named after the first
    // output.
    std::vector<MPersistentObject*> bins = ChildrenOf(Device("STANDARD OUTPUT"));
    ASSERT_EQ(bins.size(), 1u);
    EXPECT_EQ(MClassCast<GBin>(bins[0])->GetName(), KvCString("Top bin"));
}

// Only the model is answered. Run reports kNotAnswered and sets the status to 1. The kept values
// stay at their earlier settings, and the derived flags come out 0.
TEST_F(DeviceQueryTest, ValuesTheAgentLeftUnansweredChangeLittle) {
    StartAgent();
    Agent::answers = {{u"MODEL_NAME", std::u16string(u"Tarn ColorLaser 5600dn")}};
    GNRAQueryReader reader(provider_, "TarnNRA 1.0", *driver_, 1);
    EXPECT_EQ(reader.Run(configuration_, 1), GNRAQueryReader::kNotAnswered);
    EXPECT_EQ(Value(keys::kDeviceQueryStatus), 1);
    EXPECT_EQ(Value(keys::kMemoryMegabytes), 128) << "kept";
    EXPECT_EQ(Value(keys::kHeldJobs), 0) << "kept";
    EXPECT_EQ(Value(keys::kCollationAvailable), 0) << "KRAV_MODE 6400 is no collation";
    EXPECT_EQ(Value(keys::kDuplexUnit), 0) << "no answer, no duplex unit";
    EXPECT_EQ(Value(keys::kDiskCount), 0);
    EXPECT_TRUE(ChildrenOf(configuration_->FindByKey(keys::kUserMediaNames)).empty());
}

// With the check on, a model name the reader does not know ends the run before any other answer is
// read. The stored model name stays empty.
TEST_F(DeviceQueryTest, AModelThatIsNoneOfTheKnownModelsStopsTheReading) {
    StartAgent();
    AnswerEverything(u"Someone Else's Printer");
    GNRAQueryReader reader(provider_, "TarnNRA 1.0", *driver_, 1);
    EXPECT_EQ(reader.Run(configuration_, 1), GNRAQueryReader::kUnknownModel);
    EXPECT_EQ(Value(keys::kDeviceQueryStatus), 1);
    EXPECT_EQ(Value(keys::kMemoryMegabytes), 128) << "no child is read";
    EXPECT_EQ(Text(keys::kModelName).length(), 0u);

    // Without the check, any model is taken.
    GNRAQueryReader unchecked(provider_, "TarnNRA 1.0", *driver_, 0);
    // Passing 0 to the constructor and to Run lets the same answers through.
    EXPECT_EQ(unchecked.Run(configuration_, 0), GNRAQueryReader::kSuccess);
    EXPECT_EQ(std::string(Text(keys::kModelName).data()), "Someone Else's Printer");
    EXPECT_EQ(Value(keys::kMemoryMegabytes), 64);
}

// No agent window exists here. The request fails, the update flag reads back as 0, and the status
// stays 0.
TEST_F(DeviceQueryTest, WithoutTheAgentTheRequestFailsAndTheFlagIsDown) {
    GNRAQueryReader reader(provider_, "TarnNRA 1.0", *driver_, 1);
    EXPECT_EQ(reader.Run(configuration_, 1), GNRAQueryReader::kRequestFailed);
    EXPECT_EQ(PrinterNumber(u"TarnrdbUpdateRequest"), 0u);
    EXPECT_EQ(Value(keys::kDeviceQueryStatus), 0) << "nothing was read";
    // No device section: nothing to do.
    GAttributeComposite empty(1);
    // A composite with no device section gives kNotAnswered.
    EXPECT_EQ(reader.Run(&empty, 1), GNRAQueryReader::kNotAnswered);
}

TEST_F(DeviceQueryTest, TheDriverObjectQueriesThroughTheRegisteredProvider) {
    StartAgent();
    AnswerEverything();
    // The registration is undone right after the query, before any EXPECT, so a failed check does
    // not leave the provider registered.
    ASSERT_EQ(GDeviceQueryRegistry::Instance().Register(&provider_, "TarnNRA 1.0"), 0);
    const DWORD answer = driver_->GDriverObjectBase::QueryDevice(0);
    GDeviceQueryRegistry::Instance().Unregister("TarnNRA 1.0");
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(Value(keys::kMemoryMegabytes), 64);
    // Given a null first argument with these values, CreateQuery is expected to return nullptr.
    EXPECT_EQ(provider_.CreateQuery(nullptr, "TarnNRA 1.0", 0x10000, nullptr), nullptr);
}

// Accessories known by their trays: a model of the entry is installed when every one of its
// trays maps to an input whose answered capacity (6400 is none, so 0) equals the tray's.
TEST_F(DeviceQueryTest, AnAccessoryIsRecognisedByTheCapacitiesOfItsTrays) {
    using Trays = std::vector<std::pair<WORD, LONG>>; // tray id, capacity
    // Builds one model as a composite of GTrays, each with its id and its capacity.
    auto model = [](const Trays& trays) {
        auto* made = new GAttributeComposite(0);
        for (const auto& [id, capacity] : trays)
            made->AddChild(new GTray("Tray", id, 0, 0, capacity, 0, nullptr, 0));
        return made;
    };
    // Adds an input device detected by model to the paper handling section. Each model id is added
    // with its trays.
    auto byTrays = [&](const char* name, std::initializer_list<std::pair<WORD, Trays>> models) {
        auto* device = new GPaperHandlingDevice(name, GPaperHandlingDevice::kInputDevice, 1, 1,
                                                GPaperHandlingDevice::kDetectByModel, 0, 0);
        for (const auto& [id, trays] : models)
            EXPECT_TRUE(device->AddModel(id, model(trays)));
        configuration_->FindByKey(keys::kPaperHandlingDevices)->AddChild(device);
    };
    // Trays 3 → input 3, 21 → input 7, 4 and 13 → input 5; 7 is no tray the printer reports.
    byTrays("DECK", {{5, {{3, 500}, {21, 250}}}, {6, {{4, 2000}, {13, 2000}}}});
    byTrays("ODD", {{1, {{3, 500}, {7, 100}}}});
    byTrays("BARE", {{1, {}}});
    // With the input index range set to 1..7, inputs 3, 5 and 7 all fall inside the queried range.
    auto* inputs = FindSetting<GRangeAttribute>(configuration_, keys::kInputIndexRange);
    ASSERT_NE(inputs, nullptr);
    inputs->SetMaximum(7);
    inputs->SetMinimum(1);

    struct Case {
        const char* what;
        std::vector<std::pair<int, DWORD>> capacities; // input index, answer
        WORD installedModel;                           // 0: the deck is not installed
    };
    // Tracing the cases: input 3 = 500 and input 7 = 250 fit model 5. Inputs 3 = 550 and 5 = 2000
    // fail model 5 (550 ≠ 500) but fit model 6, whose trays 4 and 13 both read input 5. An input 5
    // of 1000 fits neither model. With no capacities answered, every input reads 0, so no tray
    // fits. With input 3 = 500 alone, input 7 reads 0, which is not 250.
    const Case cases[] = {
        {"both trays of the first model", {{3, 500}, {7, 250}}, 5},
        {"the second model's two trays share input 5", {{3, 550}, {5, 2000}}, 6},
        {"no model fits", {{3, 550}, {5, 1000}}, 0},
        {"unanswered inputs count as empty", {}, 0},
        {"an unanswered input matches an empty tray only", {{3, 500}}, 0},
    };
    StartAgent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerEverything();
        // Each capacity goes under its input index: input 7 becomes prtInputMaxCapacity7.
        for (const auto& [input, capacity] : c.capacities)
            Agent::answers[u"prtInputMaxCapacity" + Widened(std::to_string(input).c_str())] =
                capacity;
        GNRAQueryReader reader(provider_, "TarnNRA 1.0", *driver_, 1);
        ASSERT_EQ(reader.Run(configuration_, 1), GNRAQueryReader::kSuccess);
        ASSERT_NE(Device("DECK"), nullptr);
        // DECK counts as installed only when a case names a model, and that model must be the one
        // selected.
        EXPECT_EQ(Device("DECK")->IsInstalled(), c.installedModel != 0);
        if (c.installedModel) {
            EXPECT_EQ(Device("DECK")->GetSelectedModel(), c.installedModel);
        }
        EXPECT_FALSE(Device("ODD")->IsInstalled()) << "a tray the printer does not report";
        EXPECT_FALSE(Device("BARE")->IsInstalled()) << "no tray, nothing to recognise";
    }

    // An input outside the range asked for has no record: its tray passes unchecked.
    inputs->SetMaximum(4);
    // With the maximum at 4, input 7 is not asked, so tray 21 passes unchecked. Input 3 = 500 then
    // fits model 5.
    AnswerEverything();
    Agent::answers[u"prtInputMaxCapacity3"] = DWORD(500);
    GNRAQueryReader reader(provider_, "TarnNRA 1.0", *driver_, 1);
    ASSERT_EQ(reader.Run(configuration_, 1), GNRAQueryReader::kSuccess);
    EXPECT_TRUE(Device("DECK")->IsInstalled());
    EXPECT_EQ(Device("DECK")->GetSelectedModel(), 5);
}

} // namespace
