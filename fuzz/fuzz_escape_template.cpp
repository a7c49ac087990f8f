// The escape-template interpreter over any template and arguments, into an output record of a
// small buffer and into a buffer of a given capacity: a template is read no further than its
// end, the buffer is never overrun (it is allocated to its capacity), and both runs agree on
// whether the template is in the language and on every byte it writes.
//
// Input: one byte of capacity, one byte of flags (bit 0: 7-bit numbers), eight 32-bit
// arguments (little-endian), then the template (up to the first 0 byte or the end).
#include "output/vql/escape/GEscapeTemplate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Collector final : public GOutputRecordSink {
public:
    void Flush(GOutputRecord*, uint32_t, const uint8_t* bytes, int32_t count) override {
        if (count < 0)
            std::abort();
        collected.append(reinterpret_cast<const char*>(bytes), size_t(count));
    }
    std::string collected;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 2 + 4 * GEscapeTemplate::kArgumentCount;
    if (size < kHead)
        return 0;
    const size_t capacity = data[0];
    GEscapeTemplate escape;
    escape.SetSevenBit(data[1] & 1);
    for (int i = 0; i < GEscapeTemplate::kArgumentCount; ++i) {
        int32_t value = 0;
        std::memcpy(&value, data + 2 + 4 * i, 4);
        escape.SetArgument(char('A' + i), value);
    }
    // The template gets a home of its exact size, so a read past its end is seen.
    const auto* text = reinterpret_cast<const char*>(data + kHead);
    const std::string templateText(text, strnlen(text, size - kHead));
    std::vector<char> exact(templateText.begin(), templateText.end());
    exact.push_back('\0');
    escape.SetTemplate(exact.data());

    Collector collector;
    GOutputRecord* record = OutputRecordCreate(7, &collector, 0);
    escape.SetRecord(record);
    const int32_t written = escape.Run();
    OutputRecordFlush(record);
    OutputRecordDestroy(record);

    std::vector<uint8_t> buffer(capacity);
    const int32_t into = escape.RunInto(buffer.data(), uint32_t(capacity));
    if (escape.GetTemplate() != exact.data())
        std::abort();

    if (written == GEscapeTemplate::kFailed) {
        if (into != GEscapeTemplate::kFailed || !collector.collected.empty())
            std::abort();
        return 0;
    }
    if (size_t(written) != collector.collected.size())
        std::abort();
    if (size_t(written) <= capacity) {
        if (into != written ||
            (written > 0 &&
             std::memcmp(buffer.data(), collector.collected.data(), size_t(written)) != 0))
            std::abort();
    } else if (into != GEscapeTemplate::kFailed) {
        std::abort();
    }
    return 0;
}
