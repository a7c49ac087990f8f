// ttf FILE [--glyph N] [--char U+XXXX] [--kind K]: a TrueType font file as the driver's
// reader sees it (host/TrueTypeText.h). The host reads the file itself (it uses only the
// platform); a damaged or unusable file ends the command with a failure and the reasons on
// standard error.
#include "host/Commands.h"
#include "host/TrueTypeText.h"
#include "platform/kernel/OutsideFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

int ttfCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(
            "usage: tarnhost ttf FILE [--glyph N] [--char U+XXXX] [--kind K]\n"
            "\n"
            "A TrueType font file as the driver's font reader sees it: its tables with their\n"
            "lengths, the glyph and metric counts and the character-map subtable that the code\n"
            "kind K (16 unless given) prefers. It uses no store.\n"
            "\n"
            "options:\n"
            "  --glyph N        the metrics of glyph N\n"
            "  --char U+XXXX    the glyph of a character\n"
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
        const bool hasValue = i + 1 < a.size();
        char* end = nullptr;
        // A glyph or a character is digits: an empty number would read as 0, a negative one
        // as none asked for, and either would answer for another than the one given.
        bool digits = true;
        if (a[i] == "--glyph" && hasValue) {
            const char* number = a[++i].c_str();
            digits = std::isdigit(static_cast<unsigned char>(*number)) != 0;
            glyphArg = std::strtol(number, &end, 0);
        } else if (a[i] == "--char" && hasValue) {
            const std::string& v = a[++i];
            const char* number = v.c_str() + (v.rfind("U+", 0) == 0 ? 2 : 0);
            digits = std::isxdigit(static_cast<unsigned char>(*number)) != 0;
            charArg = std::strtol(number, &end, 16);
        } else if (a[i] == "--kind" && hasValue) {
            kind = std::strtol(a[++i].c_str(), &end, 0);
        } else {
            return usageError("ttf", "unknown option '" + a[i] + "'");
        }
        if (!digits || !end || *end || glyphArg > 0xFFFF || charArg > 0xFFFF)
            return usageError("ttf", "'" + a[i] + "' is not a number in range");
    }
    std::string problem;
    const std::optional<std::vector<uint8_t>> bytes =
        readOutsideFile(a[0], OutsideKind::kTrueTypeFont, problem);
    if (!bytes) {
        std::fprintf(stderr, "tarnhost ttf: %s\n", problem.c_str());
        return kExitFailed;
    }
    std::printf("file: %s (%zu bytes)\n", a[0].c_str(), bytes->size());
    const TrueTypeText font = describeTrueTypeFont(*bytes, TrueTypeQuery{glyphArg, charArg, kind});
    std::fputs(font.text.c_str(), stdout);
    if (font.damage.empty() && font.problems.empty())
        return kExitDone;
    std::fflush(stdout);
    for (const std::string& fault : font.damage)
        std::fprintf(stderr, "tarnhost ttf: '%s' is damaged: %s\n", a[0].c_str(), fault.c_str());
    for (const std::string& reason : font.problems)
        std::fprintf(stderr, "tarnhost ttf: '%s': %s\n", a[0].c_str(), reason.c_str());
    return kExitFailed;
}
