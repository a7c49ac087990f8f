// Restoring the list-holding classes of the settings model from outside data (a stored
// printer model, the text form of a settings record): device font descriptions and lists,
// the option value lists, the printer-description version record and the form-to-tray
// database. Damaged input ends in errors and partial objects, never in a crash or in memory
// sized by a stored count beyond the input; the restored object answers its look-ups and
// copies, and saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-4), then the object's fields.
#include "fonts/GDeviceFontDescription.h"
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "model/GBookletComposite.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GOptMediaComposite.h"
#include "model/GPMDVersionInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

void ignoreErrors(const KvError&) {}

// The class library's collections never own what they hold, so a restored one leaves its
// elements to its caller: they stay out, and the fuzzer spends its time on the lists.
void unregisterCollections() {
    for (KvClassId id : {KvSlistCollectables::kClassId, KvSlistCollectablesStack::kClassId,
                         KvSet::kClassId, KvIdentitySet::kClassId, KvHashTable::kClassId,
                         KvCollectableAssociation::kClassId, KvCollectableIDAssociation::kClassId})
        KvUnregisterClassId(id);
}

// One scratch file for the process: the file form read, and the one storedByteCount
// measures.
const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-lists-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

std::unique_ptr<MPersistentObject> objectOfKind(uint8_t kind) {
    switch (kind) {
    case 0:
        return std::make_unique<GDeviceFontDescription>();
    case 1:
        return std::make_unique<GDeviceFontList>();
    case 2:
        return std::make_unique<GDeviceFontListComposite>();
    case 3:
        return std::make_unique<GOptMediaComposite>();
    case 4:
        return std::make_unique<GBookletComposite>();
    case 5:
        return std::make_unique<GPMDVersionInfo>();
    case 6:
        return std::make_unique<GFormToTrayAssociation>();
    default:
        return std::make_unique<GFormToTrayDatabase>();
    }
}

void restoreFrom(MPersistentObject& object, uint8_t form, const std::string& data) {
    std::istringstream source(data);
    switch (form) {
    case 0: {
        KvAsciiInputStream in(source);
        object.readFieldsFromStream(in);
        break;
    }
    case 1: {
        KvBinaryInputStream in(source);
        object.readFieldsFromStream(in);
        break;
    }
    case 2: {
        KvEndianInputStream in(source);
        object.readFieldsFromStream(in);
        break;
    }
    default: {
        {
            KvBinaryFile out(scratchFile().c_str(), "wb");
            out.writeChars(data.data(), uint32_t(data.size()));
        }
        KvBinaryFile in(scratchFile().c_str(), "rb");
        object.readFieldsFromFile(in);
        break;
    }
    }
}

// What the model's users do with a restored object.
void exercise(MPersistentObject& object) {
    std::unique_ptr<MPersistentObject> copy(object.duplicate());
    copy->IsSameContents(&object);
    std::unique_ptr<MPersistentObject> clone(object.CloneTree());

    if (auto* list = dynamic_cast<GDeviceFontList*>(&object)) {
        for (WORD code : {0, 1, 5, 0xFFFF}) {
            list->LookupShortKey(code);
            list->LookupLongKey(code);
        }
        GDeviceFontDescription entry;
        list->GetEntry(0, entry);
    } else if (auto* fonts = dynamic_cast<GDeviceFontListComposite*>(&object)) {
        std::unique_ptr<GDeviceFontListComposite> deep(fonts->DeepCopy());
        fonts->MergeFrom(*deep);
        fonts->FindByKey(0x1A0);
    } else if (auto* database = dynamic_cast<GFormToTrayDatabase*>(&object)) {
        database->HasNonDefaultAssociation();
        database->SetAssociation(1, 2, 3);
        database->ResetForm(0);
        GValueVector<WORD> forms;
        database->ListForms(forms);
    } else if (auto* record = dynamic_cast<GPMDVersionInfo*>(&object)) {
        record->BumpFirstMajor();
        record->BumpSecondMinor();
        record->GetLines().RemoveAll("");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(ignoreErrors), unregisterCollections(), true);
    (void)ready;
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind(uint8_t((data[0] >> 2) & 7));
    restoreFrom(*object, data[0] & 3,
                std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    exercise(*object);

    const uint32_t promised = object->storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object->writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
    return 0;
}
