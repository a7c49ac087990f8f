// A PFM file and a PCM cartridge of any bytes, imported as the font DIMM installer imports
// them, in a private folder and with the font library replaced by a stub that answers 0:
// every field and text the files point at must lie inside them, a cartridge's members end
// inside its PFM area and its import always ends, and no temporary PFM file is left behind.
//
// Input: the file's bytes, imported once as a PFM file and once as a PCM file.
#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/GPcmFontImport.h"
#include "fonts/storage/GPfmFontImport.h"

#include "fuzz/FontFuzzMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The font library's stub: it answers 0 and names no family.
class StubPfmImport : public GPfmFontImport {
public:
    using GPfmFontImport::GPfmFontImport;

protected:
    void InstallSystemFont() override {}
};

class StubPcmImport : public GPcmFontImport {
public:
    using GPcmFontImport::GPcmFontImport;

protected:
    std::unique_ptr<GPfmFontImport> NewPfmImport(const KvWString& path) override {
        return std::make_unique<StubPfmImport>(path, printer());
    }

private:
    GPrinterContext& printer() { return FontFuzzMachine::Get().Printer(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontFuzzMachine& machine = FontFuzzMachine::Get();
    machine.Write("FUZZ.PFM", data, size);
    StubPfmImport pfm(Kv(machine.Windows("FUZZ.PFM")), machine.Printer());
    if (pfm.Import() && (!pfm.Record() || pfm.RecordSize() < 28))
        std::abort();

    machine.Write("FUZZ.PCM", data, size);
    GFontDimmFile dimm(6, machine.Printer());
    StubPcmImport pcm(Kv(machine.Windows("FUZZ.PCM")), machine.Printer(), dimm, nullptr);
    pcm.Import();
    // The two inputs; every temporary PFM is gone again.
    if (machine.FileCount() > 2)
        std::abort();
    return 0;
}
