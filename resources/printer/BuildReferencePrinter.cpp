// The build step that makes the reference printer's driver data files: one per output
// language, in the directory given, under the names the spooler's drivers use.
#include "resources/printer/ReferenceDrivers.h"
#include "resources/printer/ReferencePrinter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn_refprinter DIRECTORY\n");
        return 2;
    }
    const std::string directory = std::string(argv[1]) + "/";
    const OutputLanguage languages[] = {OutputLanguage::kVql5, OutputLanguage::kPostScript};
    static_assert(std::size(languages) == std::size(kReferenceDrivers));
    for (size_t i = 0; i < std::size(languages); ++i) {
        const std::string file = directory + kReferenceDrivers[i].dataFile;
        if (!SaveDriverDataFile(*BuildReferencePrinter(languages[i]), file)) {
            std::fprintf(stderr, "tarn_refprinter: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
