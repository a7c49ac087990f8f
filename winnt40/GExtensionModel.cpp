/*
 * Reads and writes the printer's extension registry held in the settings tree. Descriptors and
 * settings bytes are found by walking a list's children and keying each by its index attribute.
 * Children without an index, or with one outside 0 to kMaxExtensions - 1 (such as the placeholder
 * with index 100), are passed over. The fixed-size char fields of a descriptor are filled and
 * compared through CopyToField, FieldText and FieldEquals, which keep every field terminated
 * within its size.
 */
#include "winnt40/GExtensionModel.h"

#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"

#include <cstring>

namespace {

// The list under section → list in the settings, or null.
MPersistentObject* ListOf(MPersistentObject* settings, uint32_t section, uint32_t list) {
    MPersistentObject* found = settings ? settings->FindByKey(section) : nullptr;
    return found ? found->FindByKey(list) : nullptr;
}

KvCString TextOf(MPersistentObject& child, uint32_t key) {
    auto* text = MClassCast<GStringAttribute>(child.FindByKey(key));
    return text ? text->GetValue() : KvCString();
}

} // namespace

// Gives -1 for a null child or one without an index attribute, which the readers' range checks
// reject.
int GExtensionModel::IndexOf(MPersistentObject* child) {
    auto* index =
        child ? MClassCast<GValueAttribute>(child->FindByKey(keys::kExtensionIndex)) : nullptr;
    return index ? index->GetValue() : -1;
}

void GExtensionModel::CopyToField(char* field, size_t size, const KvCString& text) {
    // strnlen stops at an embedded zero byte, and size - 1 leaves room for the terminator, so size
    // must be at least 1. With size 8 and the text "ABCDEFGHIJ", n = min(10, 7) = 7: seven bytes
    // are copied and byte 7 onward is zeroed.
    const size_t n = std::min<size_t>(strnlen(text.data(), text.length()), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

bool GExtensionModel::FieldText(const char* field, size_t size, KvCString& text) {
    // n equals size only when no zero byte lies within the field; then text is left unchanged.
    const size_t n = strnlen(field, size);
    if (n == size)
        return false;
    text = KvCString(field, uint32_t(n));
    return true;
}

bool GExtensionModel::FieldEquals(const char* field, size_t size, const char* text) {
    if (!text)
        return false;
    const size_t n = strnlen(field, size);
    // n < size requires the field's terminator, strncmp compares its n bytes, and text[n] == 0
    // rules out a longer text. The field "abc" against "abcd" fails on text[3] == 'd'.
    return n < size && std::strncmp(field, text, n) == 0 && text[n] == 0;
}

WORD GExtensionModel::ReadDescriptors(MPersistentObject* settings, Descriptors& descriptors) {
    WORD count = 0;
    ForEachChild(ListOf(settings, keys::kExtensionRegistry, keys::kExtensionDescriptors),
                 [&](MPersistentObject& child) {
                     const int index = IndexOf(&child);
                     if (index < 0 || index >= kMaxExtensions)
                         return;
                     auto descriptor = std::make_unique<GExtensionDescriptor>();
                     // Zeroing the whole descriptor first leaves capabilities 0 when the child has
                     // no capability attribute.
                     std::memset(descriptor.get(), 0, sizeof(GExtensionDescriptor));
                     CopyToField(descriptor->description, sizeof descriptor->description,
                                 TextOf(child, keys::kExtensionDescription));
                     CopyToField(descriptor->name, sizeof descriptor->name,
                                 TextOf(child, keys::kExtensionName));
                     CopyToField(descriptor->title, sizeof descriptor->title,
                                 TextOf(child, keys::kExtensionTitle));
                     CopyToField(descriptor->uiLibrary, sizeof descriptor->uiLibrary,
                                 TextOf(child, keys::kExtensionUILibrary));
                     CopyToField(descriptor->jobLibrary, sizeof descriptor->jobLibrary,
                                 TextOf(child, keys::kExtensionJobLibrary));
                     CopyToField(descriptor->vendor, sizeof descriptor->vendor,
                                 TextOf(child, keys::kExtensionVendor));
                     CopyToField(descriptor->comment, sizeof descriptor->comment,
                                 TextOf(child, keys::kExtensionComment));
                     if (auto* caps = MClassCast<GValueAttribute>(
                             child.FindByKey(keys::kExtensionCapabilities)))
                         descriptor->capabilities = WORD(caps->GetValue());
                     // A second child with the same index replaces the first descriptor without
                     // being counted again. The count is therefore the number of distinct indexes
                     // read, not of children.
                     if (!descriptors[size_t(index)])
                         ++count;
                     descriptors[size_t(index)] = std::move(descriptor);
                 });
    return count;
}

void GExtensionModel::ReadSettings(MPersistentObject* settings, Settings& bytes) {
    ForEachChild(ListOf(settings, keys::kExtensionSettings, keys::kExtensionSettingsList),
                 [&](MPersistentObject& child) {
                     const int index = IndexOf(&child);
                     if (index < 0 || index >= kMaxExtensions)
                         return;
                     const KvCString text = TextOf(child, keys::kExtensionSettingsBytes);
                     // A missing bytes attribute stores an empty string; a later child with the
                     // same index overwrites an earlier one.
                     bytes[size_t(index)].assign(text.data(), text.length());
                 });
}

int GExtensionModel::FindByName(const Descriptors& descriptors, const char* name) {
    int found = -1;
    // The loop does not stop at a match, so with the same name at indexes 1 and 3 the result is 3;
    // empty slots are skipped.
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (descriptors[i] && FieldEquals(descriptors[i]->name, sizeof descriptors[i]->name, name))
            found = int(i);
    return found;
}

int GExtensionModel::WriteSettings(MPersistentObject* settings, int index, const BYTE* data,
                                   WORD length) {
    int changed = 0;
    const KvCString bytes(reinterpret_cast<const char*>(data), length);
    ForEachChild(ListOf(settings, keys::kExtensionSettings, keys::kExtensionSettingsList),
                 [&](MPersistentObject& child) {
                     if (IndexOf(&child) != index)
                         return;
                     // A child that has the index but no bytes attribute gets a new one added, so
                     // it counts as changed either way.
                     if (auto* text = MClassCast<GStringAttribute>(
                             child.FindByKey(keys::kExtensionSettingsBytes))) {
                         text->SetValue(bytes);
                     } else {
                         child.AddChild(new GStringAttribute(bytes, keys::kExtensionSettingsBytes));
                     }
                     ++changed;
                 });
    // Returns 0 when the list is missing or no child has the index.
    return changed;
}
