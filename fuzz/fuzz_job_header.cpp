// The job-control header built from texts of any bytes: the document name and the texts a
// user or an application can set. Whatever they hold, the header is well formed; and the
// texts the header takes raw by design (the time-stamped assignments and the extra lines)
// bring their own bytes and nothing else: without them the header is the same around the
// places where they go.
//
// Input: two bytes of flags (bit n: text n is present), one byte of the stored-job mode and
// one of the operator-message and private-job switches, then the texts, each as a length
// byte and that many bytes, in this order: the document name (two bytes a character), the
// context name (956), the user name (975), accounts 3 (999) and 2 (1000), the display
// message (800), the stored job's name (282), PIN (284) and user (440), the assignment
// template (596) and three extra lines (985).
#include "graphics/GDocumentCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/jobcontrol/GZKM.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/JobControlReader.h"
#include "tests/output/jobcontrol/TestSystem.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kTextKeys[] = {956, 975, 999, 1000, 800, 282, 284, 440};
constexpr size_t kTemplate = 9;   // index of the template among the texts
constexpr size_t kFirstLine = 10; // index of the first extra line
constexpr size_t kTexts = 13;

struct Input {
    uint16_t present = 0;
    uint8_t mode = 0;
    uint8_t switches = 0;
    std::vector<std::string> texts;

    bool Has(size_t index) const { return (present >> index) & 1; }
};

std::optional<Input> Parse(const uint8_t* data, size_t size) {
    if (size < 4)
        return std::nullopt;
    Input input;
    input.present = uint16_t(data[0] | data[1] << 8);
    input.mode = data[2];
    input.switches = data[3];
    size_t at = 4;
    while (input.texts.size() < kTexts) {
        if (at >= size) {
            input.texts.emplace_back();
            continue;
        }
        const size_t asked = data[at++];
        const size_t length = std::min(asked, size - at);
        input.texts.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return input;
}

KvCString Bytes(const std::string& text) { return KvCString(text.data(), uint32_t(text.size())); }

// The header a writer writes for the input; with raw, the template and the extra lines too.
std::string Header(const Input& input, bool raw) {
    GZKM writer(106);
    writer.GetWorkingState()->AddChild(new GStringAttribute("L", 373));
    GState* section = writer.GetStateSection(keys::kDocumentBody);
    for (size_t i = 0; i < std::size(kTextKeys); ++i)
        if (input.Has(i + 1))
            section->AddChild(new GStringAttribute(Bytes(input.texts[i + 1]), kTextKeys[i]));
    section->AddChild(new GValueAttribute(SHORT(int(input.mode % 7) - 1), 287));
    section->AddChild(new GValueAttribute(SHORT(input.switches & 1), 290));
    section->AddChild(new GValueAttribute(SHORT(input.switches >> 1 & 1), 801));
    if (raw && input.Has(kTemplate))
        section->AddChild(new GStringAttribute(Bytes(input.texts[kTemplate]), 596));
    if (raw) {
        auto* extra = new GAttributeComposite(985);
        for (size_t i = kFirstLine; i < kTexts; ++i)
            if (input.Has(i))
                extra->AddChild(new GStringAttribute(Bytes(input.texts[i]), 0));
        section->AddChild(extra);
    }

    const std::string& name = input.Has(0) ? input.texts[0] : std::string("Report");
    std::u16string wide;
    for (size_t i = 0; i + 1 < name.size(); i += 2)
        wide.push_back(char16_t(uint8_t(name[i]) | uint8_t(name[i + 1]) << 8));
    RecordingChannel channel;
    channel.Open(KvWString("job"));
    auto* start = new GDocumentStart(KvWString(wide.data(), uint32_t(wide.size())),
                                     KvWString("LPT1:"), nullptr, nullptr, 0);
    start->SetOutputChannel(&channel);
    const GCountedPtr held(start);
    (void)writer.Process(start);
    return channel.bytes;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TestSystem* const system = [] {
        auto* made = new TestSystem;
        made->clockAnswers = true;
        return made;
    }();
    (void)system;
    const std::optional<Input> input = Parse(data, size);
    if (!input)
        return 0;

    // Without the raw texts: every line a line of the language, none but those the settings
    // ask for.
    const std::string plain = Header(*input, false);
    const jobcontrol::Header read = jobcontrol::ReadHeader(plain);
    Check(read.ok());
    Check(read.length == plain.size());
    Check(read.language == "L");
    Check(read.Of(jobcontrol::LineKind::kFreeText).empty());
    Check(read.Of(jobcontrol::LineKind::kComment).size() == 1u + input->Has(2));
    Check(read.Of(jobcontrol::LineKind::kJobAttribute).size() ==
          1u + input->Has(2) + input->Has(3) + input->Has(4));
    Check(read.Of(jobcontrol::LineKind::kReadyMessage).size() +
              read.Of(jobcontrol::LineKind::kOperatorMessage).size() ==
          size_t(input->Has(5)));
    for (const std::string& set : read.Sets()) {
        const std::string_view name = std::string_view(set).substr(0, set.find('='));
        Check(name == "HOLD" || name == "HOLDTYPE" || name == "HOLDKEY" || name == "USERNAME" ||
              name == "JOBNAME" || name == "RESOLUTION");
    }

    // With them: the same header, with the assignments where they go and the extra lines
    // before the language.
    const std::string full = Header(*input, true);
    std::string extra;
    for (size_t i = kFirstLine; i < kTexts; ++i)
        if (input->Has(i))
            extra += input->texts[i] + "\r\n";
    const size_t language = plain.size() - std::string_view("@ZKM ENTER LANGUAGE=L\r\n").size();
    const size_t stored = plain.find("\r\n@ZKM SET HOLD=");
    const size_t assignments =
        (stored != std::string::npos ? stored : plain.find("\r\n@ZKM SET RESOLUTION=")) + 2;
    Check(full.size() >= plain.size() + extra.size());
    const size_t added = full.size() - plain.size() - extra.size();
    const std::string stamped = full.substr(assignments, added);
    Check(full == plain.substr(0, assignments) + stamped +
                      plain.substr(assignments, language - assignments) + extra +
                      plain.substr(language));
    const bool template_ =
        input->Has(kTemplate) && input->texts[kTemplate].find('@') != std::string::npos;
    Check(template_ ? stamped.substr(0, 9) == "@ZKM SET " && stamped.size() >= 11 &&
                          stamped.substr(stamped.size() - 2) == "\r\n"
                    : stamped.empty());
    return 0;
}
