// The build step that makes the reference printer's driver data files: for each pair of
// an output language (vql5, postscript or xl) and a file, the model with that language's
// output driver, saved as that file.
#include "reference/ReferencePrinter.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: tarn_refprinter (vql5|postscript|xl) FILE ...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        OutputLanguage language;
        if (std::strcmp(argv[i], "vql5") == 0) {
            language = OutputLanguage::kVql5;
        } else if (std::strcmp(argv[i], "postscript") == 0) {
            language = OutputLanguage::kPostScript;
        } else if (std::strcmp(argv[i], "xl") == 0) {
            language = OutputLanguage::kXL;
        } else {
            std::fprintf(stderr, "tarn_refprinter: unknown output language '%s'\n", argv[i]);
            return 2;
        }
        if (!SaveDriverDataFile(*BuildReferencePrinter(language), argv[i + 1])) {
            std::fprintf(stderr, "tarn_refprinter: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
