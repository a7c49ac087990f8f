// caps: the printer's capabilities as DrvDeviceCapabilities answers an application, in words
// and numbers.
#include "host/Commands.h"
#include "host/DriverModule.h"
#include "host/HostText.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The help text printed on request. The names and numbers it lists match the entries of
// kCapabilities.
constexpr const char* kUsage =
    "usage: tarnhost caps PRINTER [INDEX...]\n"
    "\n"
    "What DrvDeviceCapabilities answers for the printer's default settings: every capability,\n"
    "or those named. INDEX is a number (as an application passes it, 0x5154 too) or a name:\n"
    "  papers (ids, names and sizes together), bins (numbers and names together),\n"
    "  fields 1, paper-ids 2, paper-sizes 3, min-extent 4, max-extent 5, bin-numbers 6,\n"
    "  duplex 7, size 8, extra 9, version 10, driver 11, bin-names 12, resolutions 13,\n"
    "  file-dependencies 14, truetype 15, paper-names 16, orientation 17, copies 18,\n"
    "  collate 22, color 32, graphics-family 0x5154\n"
    "An index the driver does not answer shows -1.\n"
    "\n"
    "example:\n"
    "  tarnhost caps Office papers copies\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, the module cannot be loaded or its driver cannot\n"
    "serve the printer (its data file cannot be read, say), 2 bad usage\n";

// The capability that answers the size of the record's public part.
constexpr WORD kRecordSizeIndex = 8;

// Chooses how an answer is printed and, through itemSize, how large each array item is. Papers and
// Bins are never sent to the driver: they select ShowTogether.
enum class Shape {
    Number,
    Hex,
    Extent,
    Ids,
    Sizes,
    Names64,
    Names24,
    Resolutions,
    Family,
    Text,
    Papers, // ids, names and sizes side by side
    Bins,   // numbers and names side by side
};

struct Capability {
    const char* name;
    WORD index;
    Shape shape;
};

// Display order when no index is asked for. Names and indices are all distinct, so each lookup
// matches at most one entry.
const Capability kCapabilities[] = {
    {"fields", 1, Shape::Hex},
    {"paper-ids", 2, Shape::Ids},
    {"paper-sizes", 3, Shape::Sizes},
    {"min-extent", 4, Shape::Extent},
    {"max-extent", 5, Shape::Extent},
    {"bin-numbers", 6, Shape::Ids},
    {"duplex", 7, Shape::Number},
    {"size", 8, Shape::Number},
    {"extra", 9, Shape::Number},
    {"version", 10, Shape::Hex},
    {"driver", 11, Shape::Hex},
    {"bin-names", 12, Shape::Names24},
    {"resolutions", 13, Shape::Resolutions},
    {"file-dependencies", 14, Shape::Text},
    {"truetype", 15, Shape::Number},
    {"paper-names", 16, Shape::Names64},
    {"orientation", 17, Shape::Number},
    {"copies", 18, Shape::Number},
    {"collate", 22, Shape::Number},
    {"color", 32, Shape::Number},
    {"graphics-family", 0x5154, Shape::Family},
};

// The bytes of one item of an answer's array.
size_t itemSize(Shape shape) {
    // Item sizes: ids are 2 bytes, sizes and resolutions are two 32-bit values, names are 64 or 24
    // UTF-16 characters, the family answer is one block of a 2-byte signature plus three 512-byte
    // fields, and text is 260 UTF-16 characters. 0 marks shapes whose whole answer is the return
    // value.
    switch (shape) {
    case Shape::Ids:
        return 2;
    case Shape::Sizes:
    case Shape::Resolutions:
        return 8;
    case Shape::Names64:
        return 128;
    case Shape::Names24:
        return 48;
    case Shape::Family:
        return 1538;
    case Shape::Text:
        return size_t{2} * 260;
    default:
        return 0;
    }
}

// Copies the fixed UTF-16 field with memcpy, so the bytes need no alignment, then cuts it at the
// first NUL. When there is no NUL, find gives npos and min keeps the whole field.
std::string wideField(const uint8_t* bytes, size_t characters) {
    std::u16string text(characters, u'\0');
    std::memcpy(text.data(), bytes, characters * 2);
    text.resize(std::min(text.find(u'\0'), characters));
    return toUtf8(text);
}

// A text padded with spaces to a width in characters (not bytes: names may be Cyrillic).
std::string padded(const std::string& text, size_t width) {
    // Counts characters by skipping UTF-8 continuation bytes. For example, a 5-letter Cyrillic
    // name of 10 bytes padded to 32 gets 27 spaces. Text longer than the width is left unpadded.
    size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return text + std::string(characters < width ? width - characters : 0, ' ');
}

// Reads an unaligned 32-bit value in native byte order.
LONG dwordAt(const uint8_t* p) {
    LONG value;
    std::memcpy(&value, p, 4);
    return value;
}

// Binds the driver's entry point to one opened printer. Each question makes fresh calls, and
// nothing is cached.
class Capabilities {
public:
    Capabilities(DeviceCapabilitiesCall call, OpenedPrinter& printer)
        : call_(call), printer_(printer) {}

    // The answer with its array, when the index has one.
    LONG Ask(WORD index, Shape shape, std::vector<uint8_t>& items) {
        const size_t size = itemSize(shape);
        // Shapes without items take a single call with no buffer.
        if (size == 0)
            return LONG(call_(printer_.handle(), printer_.name().data(), index, nullptr, nullptr));
        // The count first, then room for every item (a single block for the fixed answers).
        LONG count =
            shape == Shape::Family || shape == Shape::Text
                ? 1
                : LONG(call_(printer_.handle(), printer_.name().data(), index, nullptr, nullptr));
        // Allocates one spare item. When the count is 0 or negative (-1 means not answered), one
        // item still gives the second call a buffer. For example, a count of 5 paper names
        // allocates 6 x 128 = 768 bytes.
        items.assign(size * size_t(count > 0 ? count + 1 : 1), 0);
        // The return value of this second call is what is printed and looped over as the count.
        return LONG(call_(printer_.handle(), printer_.name().data(), index, items.data(), nullptr));
    }

    void Show(const Capability& c) {
        std::vector<uint8_t> items;
        const LONG answer = Ask(c.index, c.shape, items);
        char label[80];
        // The graphics-family index is labelled in hex, every other index in decimal.
        std::snprintf(label, sizeof label, c.index == 0x5154 ? "%s (0x%X)" : "%s (%u)", c.name,
                      unsigned{c.index});
        // A Number keeps going even on -1, because Meaning adds the same note to it.
        if (answer == -1 && c.shape != Shape::Number) {
            std::printf("%s: -1 (not answered)\n", label);
            return;
        }
        switch (c.shape) {
        case Shape::Number:
            std::printf("%s: %d%s\n", label, int(answer), Meaning(c.index, answer).c_str());
            return;
        case Shape::Hex:
            std::printf("%s: 0x%08X\n", label, unsigned(answer));
            return;
        case Shape::Extent:
            std::printf("%s: %u x %u tenths of a millimetre\n", label,
                        unsigned(DWORD(answer) & 0xFFFF), unsigned(DWORD(answer) >> 16));
            return;
        case Shape::Family:
            // The little-endian signature is followed by three ANSI fields at offsets 2, 514 and
            // 1026.
            std::printf("%s: %d bytes, signature 0x%04X, family \"%s\", help \"%s\", section "
                        "\"%s\"\n",
                        label, int(answer), unsigned(items[0] | items[1] << 8),
                        Ansi(items.data() + 2).c_str(), Ansi(items.data() + 514).c_str(),
                        Ansi(items.data() + 1026).c_str());
            return;
        case Shape::Text:
            std::printf("%s: %d \"%s\"\n", label, int(answer),
                        wideField(items.data(), 260).c_str());
            return;
        default:
            break;
        }
        std::printf("%s: %d\n", label, int(answer));
        // Stops at the answer's count or where the next item would pass the buffer, so a second
        // answer larger than the first cannot read beyond it.
        for (LONG i = 0; i < answer && size_t(i + 1) * itemSize(c.shape) <= items.size(); ++i) {
            const uint8_t* item = items.data() + size_t(i) * itemSize(c.shape);
            if (c.shape == Shape::Ids)
                std::printf("  %u\n", unsigned(item[0] | item[1] << 8));
            else if (c.shape == Shape::Names64)
                std::printf("  %s\n", wideField(item, 64).c_str());
            else if (c.shape == Shape::Names24)
                std::printf("  %s\n", wideField(item, 24).c_str());
            else if (c.shape == Shape::Sizes)
                std::printf("  %d x %d tenths of a millimetre\n", int(dwordAt(item)),
                            int(dwordAt(item + 4)));
            else
                std::printf("  %d x %d dpi\n", int(dwordAt(item)), int(dwordAt(item + 4)));
        }
    }

    // Papers (2, 16, 3) or bins (6, 12) side by side, one line each.
    void ShowTogether(bool papers) {
        std::vector<uint8_t> ids, names, sizes;
        // Bins have no size question, so sized is set to count and passes the agreement test.
        const LONG count = Ask(papers ? 2 : 6, Shape::Ids, ids);
        const LONG named = Ask(papers ? 16 : 12, papers ? Shape::Names64 : Shape::Names24, names);
        const LONG sized = papers ? Ask(3, Shape::Sizes, sizes) : count;
        // A negative count or any mismatch prints the three answers instead of pairing arrays of
        // different lengths.
        if (count < 0 || named != count || sized != count) {
            std::printf("%s: the answers disagree or fail (numbers %d, names %d%s)\n",
                        papers ? "papers" : "bins", int(count), int(named),
                        papers ? (", sizes " + std::to_string(sized)).c_str() : "");
            return;
        }
        std::printf("%s: %d\n", papers ? "papers" : "bins", int(count));
        for (LONG i = 0; i < count; ++i) {
            // Ids are little-endian 16-bit values.
            const unsigned id = ids[size_t(i) * 2] | ids[size_t(i) * 2 + 1] << 8;
            if (papers)
                std::printf("  %5u  %s %5d x %d\n", id,
                            padded(wideField(names.data() + size_t(i) * 128, 64), 32).c_str(),
                            int(dwordAt(sizes.data() + size_t(i) * 8)),
                            int(dwordAt(sizes.data() + size_t(i) * 8 + 4)));
            else
                std::printf("  %5u  %s\n", id,
                            wideField(names.data() + size_t(i) * 48, 24).c_str());
        }
        if (papers)
            std::printf("  (sizes in tenths of a millimetre)\n");
    }

private:
    static std::string Ansi(const uint8_t* field) {
        // Stops at a NUL or after 512 bytes, so a field without a terminator does not run into the
        // next one.
        return std::string(reinterpret_cast<const char*>(field),
                           strnlen(reinterpret_cast<const char*>(field), 512));
    }
    // Gives words for duplex, collate and colour (1 is yes, anything else no) and for orientation
    // (0 or the degrees turned).
    static std::string Meaning(WORD index, LONG answer) {
        if (answer == -1)
            return " (not answered)";
        switch (index) {
        case 7:
        case 22:
        case 32:
            return answer == 1 ? " (yes)" : " (no)";
        case 17:
            return answer == 0 ? " (no landscape)"
                               : " (landscape turns " + std::to_string(answer) + " degrees)";
        default:
            return "";
        }
    }

    DeviceCapabilitiesCall call_;
    // Held by reference, so the opened printer must outlive this object, as it does in
    // capsCommand.
    OpenedPrinter& printer_;
};

} // namespace

// Every index is parsed before the printer is opened, so a usage error exits without opening
// anything.
int capsCommand(const Arguments& arguments) {
    if (asksForHelp(arguments)) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (arguments.empty())
        return usageError("caps", "needs a printer name");
    std::vector<Capability> asked;
    // Argument 0 is the printer's name, and every later argument is one index.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "papers" || a == "bins") {
            asked.push_back({"", 0, a == "papers" ? Shape::Papers : Shape::Bins});
            continue;
        }
        const Capability* found = nullptr;
        // Each argument is tried both as a name and as a number, so 18 and copies find the same
        // entry.
        std::optional<long long> number = hostjob::ParseNumber(a);
        for (const Capability& c : kCapabilities)
            if (a == c.name || (number && *number == c.index))
                found = &c;
        // A listed entry keeps its own shape. An unlisted number from 0 to 65535 is still asked
        // and printed as a plain number, and anything else is a usage error.
        if (found)
            asked.push_back(*found);
        else if (number && *number >= 0 && *number <= 0xFFFF)
            asked.push_back({"index", WORD(*number), Shape::Number});
        else if (number)
            return usageError("caps", "no capability '" + a +
                                          "': an index is a number from 0 to 65535 (0xFFFF)");
        else
            return usageError("caps", "no capability '" + a + "': an index is a number or a name");
    }
    std::unique_ptr<OpenedPrinter> printer;
    // A nonzero result from opening the printer becomes the exit code.
    if (int failed = openServedPrinter("caps", arguments[0], PRINTER_ACCESS_USE, printer))
        return failed;
    DriverModule module;
    if (!module.loaded())
        return commandFailed("caps", module.error());
    auto call = module.find<DeviceCapabilitiesCall>("DrvDeviceCapabilities");
    if (!call)
        return commandFailed("caps", "the module does not export DrvDeviceCapabilities");
    // Every printer this driver serves has a record size; without one the driver has no
    // printer to answer for, and its zeros would read as a printer with nothing.
    const LONG recordSize =
        LONG(call(printer->handle(), printer->name().data(), kRecordSizeIndex, nullptr, nullptr));
    // A record size of zero or less, -1 included, is treated as a printer the driver does not
    // serve.
    if (recordSize <= 0)
        return unservedPrinter("caps", *printer, arguments[0],
                               "the driver answers nothing for printer '" + arguments[0] +
                                   "' (answer " + std::to_string(recordSize) +
                                   " for its record size)");
    Capabilities capabilities(call, *printer);
    // With no indices given, papers and bins are shown paired first, then every other listed
    // capability. The five indices already shown in pairs are skipped.
    if (asked.empty()) {
        capabilities.ShowTogether(true);
        capabilities.ShowTogether(false);
        for (const Capability& c : kCapabilities)
            if (c.index != 2 && c.index != 3 && c.index != 16 && c.index != 6 && c.index != 12)
                capabilities.Show(c);
        return kExitDone;
    }
    // Asked items are shown in command-line order, duplicates included.
    for (const Capability& c : asked) {
        if (c.shape == Shape::Papers || c.shape == Shape::Bins)
            capabilities.ShowTogether(c.shape == Shape::Papers);
        else
            capabilities.Show(c);
    }
    return kExitDone;
}
