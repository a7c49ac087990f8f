/*
 * Convert finds the device section through the model root's printer, and the installable options
 * in the settings, then copies values across with small helpers that silently skip any key either
 * side lacks. The query status is copied first and gates everything else: unless the target then
 * holds kFromPrinter, options set by hand stay untouched. Accessory names are cleared before the
 * paper-handling devices are walked, so the first installed output accessory and the first
 * installed input accessory each fill their slot.
 */
#include "ui/framework/ConfigToSettings.h"

#include "model/GAttributeVisitor.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"

#include <memory>
#include <vector>

namespace ConfigToSettings {

namespace {

// Returns null at any missing step: no root, no printer, no configuration or no device section.
MPersistentObject* DeviceSection(MPersistentObject* modelRoot) {
    MPersistentObject* printer = modelRoot ? modelRoot->FindByKey(keys::kPrinter) : nullptr;
    if (!printer)
        return nullptr;
    // The printer is a pipeline element that keeps its configuration apart from its
    // children; a plain composite in its place is searched as it stands.
    MPersistentObject* configuration = printer;
    if (auto* element = dynamic_cast<GAttributeVisitor*>(printer))
        configuration = element->GetConfiguration();
    return configuration ? configuration->FindByKey(keys::kDeviceSection) : nullptr;
}

void Write(MPersistentObject* target, uint32_t key, SHORT value) {
    if (GValueAttribute* attribute = FindValue(target, key))
        attribute->SetValue(value);
}

void Copy(MPersistentObject* source, uint32_t from, MPersistentObject* target, uint32_t to) {
    if (GValueAttribute* value = FindValue(source, from))
        Write(target, to, value->GetValue());
}

// A missing text attribute counts as not empty, so an accessory whose text key is absent is never
// taken.
bool IsEmptyText(MPersistentObject* target, uint32_t key) {
    GStringAttribute* text = FindSetting<GStringAttribute>(target, key);
    return text && text->GetValue().length() == 0;
}

void SetText(MPersistentObject* target, uint32_t key, const KvCString& value) {
    if (GStringAttribute* text = FindSetting<GStringAttribute>(target, key))
        text->SetValue(value);
}

// The mailbox names: one text per bin of the accessory that is a mailbox, in its order.
void ListMailboxes(GPaperHandlingDevice& device, MPersistentObject* target) {
    MPersistentObject* names = target->FindByKey(keys::kMailboxNames);
    if (!names)
        return;
    // Cleared first, so a repeated conversion rebuilds the list instead of appending duplicates.
    names->RemoveAllChildren();
    std::unique_ptr<MChildIterator> bins(device.NewChildIterator());
    while (bins && bins->Advance()) {
        auto* bin = MClassCast<GBin>(bins->Current());
        // The range is inclusive: bins 4 and 17 are listed, bins 3 and 18 are not.
        if (bin && bin->GetBinId() >= kFirstMailbox && bin->GetBinId() <= kLastMailbox)
            names->AddChild(new GStringAttribute(bin->GetName(), 0));
    }
}

void TakeDevices(MPersistentObject* devices, MPersistentObject* target) {
    std::unique_ptr<MChildIterator> each(devices->NewChildIterator());
    while (each && each->Advance()) {
        auto* device = MClassCast<GPaperHandlingDevice>(each->Current());
        if (!device)
            continue;
        // Optional accessories that are not installed fall through both branches and are ignored.
        // A fixed device writes its model only when it has more than one model to choose from.
        if (device->IsOptional() && device->IsInstalled()) {
            // Only the first installed accessory of each kind is taken.
            if (device->GetKind() == GPaperHandlingDevice::kOutputDevice &&
                IsEmptyText(target, keys::kOutputAccessory)) {
                SetText(target, keys::kOutputAccessory, device->GetName());
                Write(target, keys::kOutputAccessoryModel, SHORT(device->GetSelectedModel()));
                ListMailboxes(*device, target);
            }
            if (device->GetKind() == GPaperHandlingDevice::kInputDevice &&
                IsEmptyText(target, keys::kInputAccessory))
                SetText(target, keys::kInputAccessory, device->GetName());
        } else if (!device->IsOptional() && device->GetModelCount() > 1) {
            Write(target, keys::kDeviceModel, SHORT(device->GetSelectedModel()));
        }
    }
}

} // namespace

void Convert(MPersistentObject* modelRoot, MPersistentObject* settings) {
    MPersistentObject* source = DeviceSection(modelRoot);
    MPersistentObject* target = settings ? settings->FindByKey(keys::kInstalledOptions) : nullptr;
    if (!source || !target)
        return;
    // If the source has no status, the target keeps its own, and that value still decides the
    // check below.
    Copy(source, keys::kDeviceQueryStatus, target, keys::kDeviceQueryStatus);
    // Options the user set by hand stay as they are until the printer is asked.
    GValueAttribute* mode = FindValue(target, keys::kDeviceQueryStatus);
    if (!mode || mode->GetValue() != SHORT(kFromPrinter))
        return;
    if (auto* range = MClassCast<GRangeAttribute>(source->FindByKey(keys::kMemoryRange)))
        Write(target, keys::kWorkArea, range->GetValue());
    Copy(source, keys::kMemoryMegabytes, target, keys::kMemory);
    Copy(source, keys::kDuplexUnit, target, keys::kDuplexAvailable);
    Copy(source, keys::kCollationAvailable, target, keys::kPrinterCollates);
    if (MPersistentObject* names = source->FindByKey(keys::kUserMediaNames))
        target->ReplaceChildByKey(keys::kUserMediaNames, names);
    // Any disk count above zero becomes 1: 3 disks give 1, and 0 disks give 0.
    if (GValueAttribute* disks = FindValue(source, keys::kDiskCount))
        Write(target, keys::kMultiloomInstalled, disks->GetValue() > 0 ? 1 : 0);
    // Emptied so that IsEmptyText holds for the first accessory of each kind. If names from an
    // earlier run were left in place, no accessory would be taken and the mailbox list would not
    // be rebuilt.
    SetText(target, keys::kInputAccessory, KvCString());
    SetText(target, keys::kOutputAccessory, KvCString());
    Write(target, keys::kInstalledOptionsValue, 0);
    if (MPersistentObject* devices = source->FindByKey(keys::kPaperHandlingDevices))
        TakeDevices(devices, target);
    // Held jobs are copied whether or not any paper-handling devices were found.
    Copy(source, keys::kHeldJobs, target, keys::kHeldJobs);
}

} // namespace ConfigToSettings
