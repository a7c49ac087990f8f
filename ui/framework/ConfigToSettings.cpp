#include "ui/framework/ConfigToSettings.h"

#include "model/GAttributeVisitor.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"

#include <memory>
#include <vector>

namespace ConfigToSettings {

namespace {

MPersistentObject* DeviceSection(MPersistentObject* modelRoot) {
    MPersistentObject* printer = modelRoot ? modelRoot->FindByKey(kPrinterKey) : nullptr;
    if (!printer)
        return nullptr;
    // The printer is a pipeline element that keeps its configuration apart from its
    // children; a plain composite in its place is searched as it stands.
    MPersistentObject* configuration = printer;
    if (auto* element = dynamic_cast<GAttributeVisitor*>(printer))
        configuration = element->GetConfiguration();
    return configuration ? configuration->FindByKey(kDeviceSectionKey) : nullptr;
}

GValueAttribute* ValueAt(MPersistentObject* composite, uint32_t key) {
    return MClassCast<GValueAttribute>(composite->FindByKey(key));
}

GStringAttribute* TextAt(MPersistentObject* composite, uint32_t key) {
    return MClassCast<GStringAttribute>(composite->FindByKey(key));
}

void Write(MPersistentObject* target, uint32_t key, SHORT value) {
    if (GValueAttribute* attribute = ValueAt(target, key))
        attribute->SetValue(value);
}

void Copy(MPersistentObject* source, uint32_t from, MPersistentObject* target, uint32_t to) {
    if (GValueAttribute* value = ValueAt(source, from))
        Write(target, to, value->GetValue());
}

bool IsEmptyText(MPersistentObject* target, uint32_t key) {
    GStringAttribute* text = TextAt(target, key);
    return text && text->GetValue().length() == 0;
}

void SetText(MPersistentObject* target, uint32_t key, const KvCString& value) {
    if (GStringAttribute* text = TextAt(target, key))
        text->SetValue(value);
}

// The mailbox names: one text per bin of the accessory that is a mailbox, in its order.
void ListMailboxes(GPaperHandlingDevice& device, MPersistentObject* target) {
    MPersistentObject* names = target->FindByKey(kMailboxNamesKey);
    if (!names)
        return;
    names->RemoveAllChildren();
    std::unique_ptr<MChildIterator> bins(device.NewChildIterator());
    while (bins && bins->Advance()) {
        auto* bin = MClassCast<GBin>(bins->Current());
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
        if (device->IsOptional() && device->IsInstalled()) {
            // Only the first installed accessory of each kind is taken.
            if (device->GetKind() == GPaperHandlingDevice::kOutputDevice &&
                IsEmptyText(target, kOutputAccessoryKey)) {
                SetText(target, kOutputAccessoryKey, device->GetName());
                Write(target, kAccessoryModelKey, SHORT(device->GetSelectedModel()));
                ListMailboxes(*device, target);
            }
            if (device->GetKind() == GPaperHandlingDevice::kInputDevice &&
                IsEmptyText(target, kFeederKey))
                SetText(target, kFeederKey, device->GetName());
        } else if (!device->IsOptional() && device->GetModelCount() > 1) {
            Write(target, kDeviceModelKey, SHORT(device->GetSelectedModel()));
        }
    }
}

} // namespace

void Convert(MPersistentObject* modelRoot, MPersistentObject* settings) {
    MPersistentObject* source = DeviceSection(modelRoot);
    MPersistentObject* target = settings ? settings->FindByKey(kInstalledOptionsKey) : nullptr;
    if (!source || !target)
        return;
    Copy(source, kModeKey, target, kModeKey);
    // Options the user set by hand stay as they are until the printer is asked.
    GValueAttribute* mode = ValueAt(target, kModeKey);
    if (!mode || mode->GetValue() != SHORT(kFromPrinter))
        return;
    if (auto* range = MClassCast<GRangeAttribute>(source->FindByKey(kMemoryRangeKey)))
        Write(target, kWorkAreaKey, range->GetValue());
    Copy(source, kMemoryKey, target, kTargetMemoryKey);
    Copy(source, kDuplexUnitKey, target, kTargetDuplexKey);
    Copy(source, kCollationKey, target, kTargetCollationKey);
    if (MPersistentObject* names = source->FindByKey(kUserMediaNamesKey))
        target->ReplaceChildByKey(kUserMediaNamesKey, names);
    if (GValueAttribute* disks = ValueAt(source, kDiskCountKey))
        Write(target, kDiskInstalledKey, disks->GetValue() > 0 ? 1 : 0);
    SetText(target, kFeederKey, KvCString());
    SetText(target, kOutputAccessoryKey, KvCString());
    Write(target, kOptionsValueKey, 0);
    if (MPersistentObject* devices = source->FindByKey(kDevicesKey))
        TakeDevices(devices, target);
    Copy(source, kHeldJobsKey, target, kHeldJobsKey);
}

} // namespace ConfigToSettings
