/*
 * Checks that, once a GPortChannelProvider exists, GOutputChannel::FromDeviceQuery answers a
 * printer name with a GFileOutputChannel on that printer's port, and answers null otherwise.
 * Printers are registered through the spooler calls against the store that machine::reset empties.
 * The test writes through the channel and reads the port file back.
 */
#include "graphics/GPortChannelProvider.h"

#include "graphics/GFileOutputChannel.h"
#include "graphics/GOutputChannel.h"
#include "kv/KvWString.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The pointer aims into text's buffer, so text must outlive every use; AddPrinter's locals last
// until its calls return.
LPWSTR Wide(std::u16string& text) { return reinterpret_cast<LPWSTR>(text.data()); }

// A printer of the given name on the given port.
void AddPrinter(std::u16string name, std::u16string port) {
    std::u16string driverName = u"Tarn Colour";
    std::u16string file = u"\\drivers\\TARNDRV.DLL";
    // One file serves as the driver, data and configuration file, and the environment is left
    // null.
    DRIVER_INFO_2W driver{3, Wide(driverName), nullptr, Wide(file), Wide(file), Wide(file)};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    PRINTER_INFO_2W info{};
    info.pPrinterName = Wide(name);
    info.pPortName = Wide(port);
    info.pDriverName = Wide(driverName);
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr);
    ClosePrinter(printer);
}

TEST(GPortChannelProvider, AnswersAFileChannelOnThePrintersPort) {
    machine::reset();
    TempDir dir;
    const std::string path = dir.file("job.prn");
    // The port is the temp file's path widened one char at a time, which keeps an ASCII path
    // intact.
    AddPrinter(u"Office", std::u16string(path.begin(), path.end()));
    AddPrinter(u"Portless", u"");

    std::unique_ptr<GOutputChannel> none =
        GOutputChannel::FromDeviceQuery(nullptr, KvWString("Office"));
    EXPECT_EQ(none, nullptr) << "nobody registered it";

    // Constructing the provider is the only step between the null answer above and a file channel
    // here.
    GPortChannelProvider provider;
    std::unique_ptr<GOutputChannel> channel =
        GOutputChannel::FromDeviceQuery(nullptr, KvWString("Office"));
    ASSERT_NE(channel, nullptr);
    auto* file = dynamic_cast<GFileOutputChannel*>(channel.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPath(), path);
    ASSERT_EQ(channel->Open(KvWString("Report")), 0);
    ASSERT_EQ(channel->Write("\x1B"
                             "E",
                             nullptr),
              0);
    ASSERT_EQ(channel->Close(), 0);
    std::ifstream written(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "\x1B"
                                                                        "E");

    // An unknown printer, a printer with an empty port and an empty name all give null.
    EXPECT_EQ(GOutputChannel::FromDeviceQuery(nullptr, KvWString("Elsewhere")), nullptr);
    EXPECT_EQ(GOutputChannel::FromDeviceQuery(nullptr, KvWString("Portless")), nullptr);
    EXPECT_EQ(GOutputChannel::FromDeviceQuery(nullptr, KvWString("")), nullptr);
    // Reset again so the printers added here do not reach later tests.
    machine::reset();
}

} // namespace
