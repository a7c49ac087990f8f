// Restoring commands and pipeline elements from outside data (a spooled page file, a stored
// printer model) ends in errors, failed reads and partial objects, never in a crash; whatever
// was restored saves again with exactly the bytes its storedByteCount promises, and a
// restored command passes through a pipeline element, a restored element takes commands.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-4), then the object's fields.
#include "filters/GFilter.h"
#include "fuzz/RestoreFields.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>

namespace {

// An element that lets every command through and swallows page ends.
class FuzzElement : public GFilter {
    KV_CLASS(FuzzElement, 0x7E70, Trusted);

public:
    DWORD GetWeight() override { return 0; }
    WORD VisitPassThroughCommand(GPassThroughCommand*) override { return 1; }
    WORD VisitDownloadHeaderCommand(GDownloadHeaderCommand*) override { return 1; }
    WORD VisitPageEnd(GPageEnd* command) override {
        GFilter::VisitPageEnd(command);
        return 1;
    }
};

KV_REGISTER_CLASS(FuzzElement);

MPersistentObject* objectOfKind(uint8_t kind) {
    switch (kind & 7) {
    case 0:
        return new GCommandComposite;
    case 1:
        return new GDocumentStart;
    case 2:
        return new GDocumentEnd;
    case 3:
        return new GPageStart;
    case 4:
        return new GErrorCommand;
    case 5:
        return new GPassThroughCommand;
    case 6:
        return new GDownloadHeaderCommand;
    default:
        return new FuzzElement;
    }
}

// The data classes, and the commands and the element under test.
bool dataClassOrCommand(KvClassId id) {
    for (KvClassId command :
         {GCommandComposite::kClassId, GDocumentStart::kClassId, GDocumentEnd::kClassId,
          GPageStart::kClassId, GPageEnd::kClassId, GJobAbort::kClassId, GNoCommand::kClassId,
          GNullCommand::kClassId, GPassBreak::kClassId, GErrorCommand::kClassId,
          GPassThroughCommand::kClassId, GDownloadHeaderCommand::kClassId, FuzzElement::kClassId}) {
        if (id == command)
            return true;
    }
    return KvIsDataClass(id);
}

void exercise(MPersistentObject& object) {
    if (auto* command = dynamic_cast<GCommand*>(&object)) {
        // One reference of the caller's own for the passage, given up without deleting: the
        // object stays the caller's.
        FuzzElement element;
        command->AddReference();
        (void)element.Process(command);
        command->DropReference();
        return;
    }
    if (auto* element = dynamic_cast<FuzzElement*>(&object)) {
        element->Reset();
        (void)element->Process(new GDocumentStart);
        (void)element->Process(new GPageEnd);
        (void)element->Apply(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    const std::unique_ptr<MPersistentObject> object(objectOfKind(uint8_t(data[0] >> 2)));
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size),
                              dataClassOrCommand);
    fuzzfields::checkCountMatchesSave(*object);
    exercise(*object);
    return 0;
}
