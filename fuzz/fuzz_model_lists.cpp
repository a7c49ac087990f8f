// Restoring the list-holding classes of the settings model from outside data (a stored
// printer model, the text form of a settings record): device font descriptions and lists,
// the option value lists, the printer-description version record and the form-to-tray
// database. Damaged input ends in errors and partial objects, never in a crash or in memory
// sized by a stored count beyond the input; the restored object answers its look-ups and
// copies, and saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-4), then the object's fields.
#include "fonts/description/GDeviceFontDescription.h"
#include "fuzz/RestoreFields.h"
#include "model/GBookletComposite.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GOptMediaComposite.h"
#include "model/GPMDVersionInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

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

// What the model's users do with a restored object.
void exercise(MPersistentObject& object) {
    std::unique_ptr<MPersistentObject> copy(object.duplicate());
    copy->IsSameContents(&object);
    std::unique_ptr<MPersistentObject> clone(object.CloneTree());

    if (auto* list = dynamic_cast<GDeviceFontList*>(&object)) {
        for (WORD code : std::initializer_list<WORD>{0, 1, 5, 0xFFFF}) {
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
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind(uint8_t((data[0] >> 2) & 7));
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size));
    exercise(*object);
    fuzzfields::checkCountMatchesSave(*object);
    return 0;
}
