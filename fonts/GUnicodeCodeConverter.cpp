#include "fonts/GUnicodeCodeConverter.h"

#include "fonts/unicode.h"

#include <cstdint>

namespace {

WORD SixteenBits(uint32_t code) { return code <= 0xFFFF ? WORD(code) : 0; }

GUnicodeCodeConverter gConverter;

GCodeConverter* UnicodeSource() { return GUnicodeCodeConverter::Source(); }

// Installs the source when the layer loads. At unload it takes the source out again unless
// someone installed another since, so that nothing reaches this file's converter once it has
// gone; it is defined after the converter and so goes first.
struct SourceInstaller {
    SourceInstaller() { InstallCodeConverterSource(&UnicodeSource); }
    ~SourceInstaller() {
        const GCodeConverterSource current = InstallCodeConverterSource(nullptr);
        if (current != &UnicodeSource)
            InstallCodeConverterSource(current);
    }
    SourceInstaller(const SourceInstaller&) = delete;
    SourceInstaller& operator=(const SourceInstaller&) = delete;
} gInstaller;

} // namespace

GCodeConverter* GUnicodeCodeConverter::Source() {
    return GetUnicodeConverter() ? &gConverter : nullptr;
}

WORD GUnicodeCodeConverter::ToWide(WORD code, LONG kind) {
    GCharConverter* converter = GetUnicodeConverter();
    return converter ? SixteenBits(converter->ToWide(code, int(kind))) : 0;
}

WORD GUnicodeCodeConverter::FromWide(WORD code, LONG kind) {
    GCharConverter* converter = GetUnicodeConverter();
    return converter ? SixteenBits(converter->FromWide(code, int(kind))) : 0;
}
