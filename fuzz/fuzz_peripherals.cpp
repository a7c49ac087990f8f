// Restoring peripherals from outside data (a stored printer model) ends in errors, failed
// reads and partial objects, never in a crash; whatever was restored saves again with exactly
// the bytes its storedByteCount promises, and a restored peripheral takes a document through
// its children, rebuilds its configuration and clones itself.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-4), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "model/peripherals/GPrinter.h"
#include "output/jobcontrol/GZKM.h"
#include "output/postscript/GPostScript.h"
#include "output/vql/GVql5e.h"
#include "tests/graphics/ChannelTestSupport.h"

#include <cstdint>
#include <memory>

namespace {

MPersistentObject* objectOfKind(uint8_t kind) {
    switch (kind & 7) {
    case 0:
        return new GPeripheralComposite;
    case 2:
        return new GPostScript;
    case 3:
        return new GVql5e;
    case 4:
        return new GZKM;
    default:
        return new GPrinter;
    }
}

// The data classes, and the peripherals under test, which hold one another as children.
bool dataClassOrPeripheral(KvClassId id) {
    for (KvClassId peripheral : {GPeripheralComposite::kClassId, GPrinter::kClassId,
                                 GPostScript::kClassId, GVql5e::kClassId, GZKM::kClassId}) {
        if (id == peripheral)
            return true;
    }
    return KvIsDataClass(id);
}

// The job's channels, as a document start asks for them.
void provideChannels() {
    static ChannelProvider provider([] { return new RecordingChannel; });
}

void send(GFilter& element, GCommand* command) {
    const GCountedPtr held(command);
    (void)element.Process(command);
}

void exercise(GPeripheralComposite& peripheral) {
    peripheral.OnConfigurationChanged(&peripheral);
    (void)peripheral.QueryJobMode();
    (void)peripheral.GetWeight();
    (void)peripheral.GetScale(nullptr, nullptr, 0, nullptr);
    send(peripheral, new GDocumentStart(KvWString("job"), KvWString("LPT1:"), nullptr, nullptr, 0));
    send(peripheral, new GPageStart);
    send(peripheral, new GPageEnd);
    send(peripheral, new GDocumentEnd);
    send(peripheral, new GDocumentStart);
    send(peripheral, new GJobAbort);
    std::unique_ptr<MPersistentObject> clone(peripheral.CloneTree());
    peripheral.Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    provideChannels();
    if (size == 0)
        return 0;

    const std::unique_ptr<MPersistentObject> object(objectOfKind(uint8_t(data[0] >> 2)));
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size),
                              dataClassOrPeripheral);
    fuzzfields::checkCountMatchesSave(*object);
    exercise(static_cast<GPeripheralComposite&>(*object));
    return 0;
}
