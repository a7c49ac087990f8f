// ttf FILE [--glyph N] [--char U+XXXX] [--kind K]: a TrueType font file as the driver's
// reader sees it (host/TrueTypeText.h). The host reads the file itself (it uses only the
// platform); a damaged or unusable file ends the command with a failure and the reasons on
// standard error.
#include "host/Commands.h"
#include "host/HostText.h"
#include "host/TrueTypeText.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/OutsideFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The hexadecimal number text holds, from 0 to most. Only digits: an empty number would read
// as 0 and a negative one as none asked for, and either would answer for another than the one
// given.
bool hexadecimalUpTo(const char* text, long most, long& number) {
    if (!std::isxdigit(static_cast<unsigned char>(*text)))
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 16);
    if (*end || errno == ERANGE || value > most)
        return false;
    number = value;
    return true;
}

} // namespace

int ttfCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(
            "usage: tarnhost ttf FILE [--glyph N] [--char U+XXXX] [--kind K]\n"
            "\n"
            "A TrueType font file as the driver's font reader sees it: its tables with their\n"
            "lengths, the glyph and metric counts and the character-map subtable that the code\n"
            "kind K (16 unless given) prefers. FILE is a path, or a bare name that names no\n"
            "file in the current folder is looked for in the machine's font folders\n"
            "($TARN_FONT_PATH, then the system's), as the system finds a font file. It uses no\n"
            "store.\n"
            "\n"
            "options:\n"
            "  --glyph N        the metrics of glyph N (0 to 65535)\n"
            "  --char U+XXXX    the glyph of a character (U+0000 to U+FFFF)\n"
            "  --kind K         the code kind whose subtable is looked for\n"
            "\n"
            "example:\n"
            "  tarnhost ttf DejaVuSans.ttf --char U+0416\n"
            "\n"
            "exit codes: 0 done, 1 a file that cannot be read or is no TrueType font, 2 bad "
            "usage\n",
            stdout);
        return kExitDone;
    }
    if (a.empty())
        return usageError("ttf", "expects FILE [--glyph N] [--char U+XXXX] [--kind K]");
    long glyphArg = -1, charArg = -1, kind = 16;
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& option = a[i];
        if (option != "--glyph" && option != "--char" && option != "--kind")
            return usageError("ttf", "unknown option '" + option + "'");
        if (i + 1 >= a.size())
            return usageError("ttf", "option '" + option + "' needs a value");
        const std::string& value = a[++i];
        if (option == "--glyph") {
            // A font has at most 65535 glyphs, numbered from 0.
            if (!hostjob::ParseNumber(value, 0, 0xFFFF, glyphArg))
                return usageError("ttf", "--glyph takes a glyph number from 0 to 65535, not '" +
                                             value + "'");
        } else if (option == "--char") {
            // The driver's font reader maps the characters of the basic plane only.
            const char* digits = value.c_str() + (value.rfind("U+", 0) == 0 ? 2 : 0);
            if (!hexadecimalUpTo(digits, 0xFFFF, charArg))
                return usageError("ttf", "--char takes a character from U+0000 to U+FFFF, not '" +
                                             value + "'");
        } else if (!hostjob::ParseNumber(value, 0, LONG_MAX, kind)) {
            return usageError("ttf", "--kind takes a number, not '" + value + "'");
        }
    }
    // A bare name that names nothing here is the machine's font of that name, as the system
    // finds a font file named without its folder; the listing says which file it read.
    std::string file = a[0];
    struct stat here {};
    if (::lstat(file.c_str(), &here) != 0 && errno == ENOENT)
        if (std::string font = machine::fontFileNamed(file); !font.empty())
            file = std::move(font);
    std::string problem;
    const std::optional<std::vector<uint8_t>> bytes =
        readOutsideFile(file, OutsideKind::kTrueTypeFont, problem);
    if (!bytes) {
        std::fprintf(stderr, "tarnhost ttf: %s\n", problem.c_str());
        return kExitFailed;
    }
    std::printf("file: %s (%zu bytes)\n", file.c_str(), bytes->size());
    const TrueTypeText font = describeTrueTypeFont(*bytes, TrueTypeQuery{glyphArg, charArg, kind});
    std::fputs(font.text.c_str(), stdout);
    if (font.damage.empty() && font.problems.empty())
        return kExitDone;
    std::fflush(stdout);
    for (const std::string& fault : font.damage)
        std::fprintf(stderr, "tarnhost ttf: '%s' is damaged: %s\n", file.c_str(), fault.c_str());
    for (const std::string& reason : font.problems)
        std::fprintf(stderr, "tarnhost ttf: '%s': %s\n", file.c_str(), reason.c_str());
    return kExitFailed;
}
