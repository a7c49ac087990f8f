// The pictures of a few pages of the reference printers' sheets, drawn by the host program as
// a person sees them, against pictures this program made and a person looked at: a change
// that breaks the drawing of a control, a label or an owner's picture shows here. A picture
// that differs is kept beside the test program for a person to compare.
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

std::pair<int, std::string> Host(const TempDir& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir.path() + "' && '" + testBinaryDir() +
                                "/tarnhost' --store '" + dir.file("machine.db") + "' " + arguments +
                                " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPicture(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// The pixels whose colour differs by more than a little in some channel: a glyph moved by a
// pixel or a changed line shows, a rounding in a shade does not.
int DifferingPixels(const Picture& a, const Picture& b) {
    int count = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 24) {
                ++count;
                break;
            }
        }
    }
    return count;
}

struct Page {
    int driver;         // index into the reference drivers: 0 VQL, 1 PostScript, 2 XL
    const char* sheet;  // --document or --device
    int page;           // 1-based, as the host names its pictures
    const char* stored; // the reference picture's file name
};

// The layout page (radio buttons, check boxes, disabled fields, an up-down control, combo
// boxes), the effects page (a scroll bar with its thumb, the watermark's picture, the About
// button's icon), the colour page of the PostScript printer (the colour picture, texts of two
// lines) and the device sheet's trays page (wrapped notes beside the fields).
const Page kPages[] = {
    {0, "--document", 1, "vql-layout.png"},
    {0, "--document", 2, "vql-effects.png"},
    {1, "--document", 7, "ps-colour.png"},
    {2, "--device", 1, "xl-trays.png"},
};

TEST(SheetPictures, ThePagesLookAsAPersonSawThem) {
    TempDir dir;
    const std::string stored = testBinaryDir() + "/sheet-pictures/";
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.stored);
        const ReferenceDriver& driver = kReferenceDrivers[page.driver];
        const std::string printer = "P" + std::to_string(page.driver);
        std::error_code ignored;
        if (!std::filesystem::exists(dir.file(printer))) {
            auto added = Host(dir, "printer add " + printer + " --driver '" + driver.driverName +
                                       "' --port LPT1:");
            ASSERT_EQ(added.first, 0) << added.second;
            std::filesystem::create_directory(dir.file(printer));
        }
        // One run of the sheet draws all its pages.
        const std::string folder = printer + "/" + std::string(page.sheet).substr(2);
        const std::string drawn = dir.file(folder + "/page-" + std::to_string(page.page) + ".png");
        std::string output;
        if (!std::filesystem::exists(dir.file(folder))) {
            std::filesystem::create_directory(dir.file(folder));
            auto run = Host(dir, "sheet " + printer + " " + page.sheet + " --png " + folder);
            ASSERT_EQ(run.first, 0) << run.second;
            output = run.second;
        }

        Picture now, before;
        ASSERT_TRUE(ReadPicture(drawn, now)) << output;
        ASSERT_TRUE(ReadPicture(stored + page.stored, before)) << "no reference picture";
        const std::string kept = testBinaryDir() + "/sheet-pictures-now-" + page.stored;
        if (now.width != before.width || now.height != before.height) {
            std::filesystem::copy_file(drawn, kept,
                                       std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << "the page is " << now.width << " x " << now.height << ", it was "
                          << before.width << " x " << before.height << "; see " << kept;
            continue;
        }
        // About one pixel in five hundred may differ: a glyph's edge, never a control.
        const int allowed = now.width * now.height / 500;
        const int differing = DifferingPixels(now, before);
        if (differing > allowed) {
            std::filesystem::copy_file(drawn, kept,
                                       std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << differing << " pixels differ (" << allowed << " may); see " << kept;
        } else {
            std::filesystem::remove(kept, ignored);
        }
    }
}

} // namespace
