// Which classes outside data may make is declared by each class: the data classes of the
// settings model and the persistent framework, and none of the classes that open files,
// load libraries, belong to a store or hold what they do not own.
#include "fonts/description/GDeviceFontDescription.h"
#include "kv/KvBTree.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GBookletComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GLocaleInfo.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GOptMediaComposite.h"
#include "model/GPMDVersionInfo.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/GWBLDescriptor.h"
#include "persist/GBinaryData.h"
#include "persist/GCountedPtr.h"
#include "persist/GDynamicLibrary.h"
#include "persist/GPersistableLong.h"
#include "persist/GRecord.h"
#include "persist/GRecordComposite.h"
#include "persist/GRecordProxy.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/MPersistentComposite.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "persist/model/MPersistentCompositeOnDiskImp.h"

#include <gtest/gtest.h>

namespace {

// KvIsDataClass must answer true for every id in the first list and false for every id in the
// second. Both lists are written out by hand, so a class added to the program is checked here only
// once it is named in one of them.
TEST(DataClasses, AreTheSettingsDataAndNothingThatActsOrHoldsWithoutOwning) {
    // The first list covers the settings model's attributes and composites, its lists and
    // associations, the persistable numbers, the strings and the binary data. Each id is streamed
    // into the failure message, so a class that lost its data declaration shows up by its number.
    for (KvClassId id : std::initializer_list<KvClassId>{
             GLocaleInfo::kClassId,
             GBinaryData::kClassId,
             MPersistentComposite::kClassId,
             GAttributeComposite::kClassId,
             GState::kClassId,
             GConfiguration::kClassId,
             GRangeAttribute::kClassId,
             GValueAttribute::kClassId,
             GEnumAttribute::kClassId,
             MPersistentAssociation::kClassId,
             MAssociationList::kClassId,
             GCustomMediaSize::kClassId,
             GStringAttribute::kClassId,
             GPersistableLong::kClassId,
             GPersistableULong::kClassId,
             GDisplayString::kClassId,
             GDisplayStringAttribute::kClassId,
             GValue32Attribute::kClassId,
             GHalftone::kClassId,
             GColorMap::kClassId,
             GTintaraAttribute::kClassId,
             GBookletComposite::kClassId,
             GOptMediaComposite::kClassId,
             GDeviceFontDescription::kClassId,
             GDeviceFontList::kClassId,
             GDeviceFontListComposite::kClassId,
             GWBLDescriptor::kClassId,
             GTray::kClassId,
             GMedia::kClassId,
             GCapabilities::kClassId,
             GResourceMapping::kClassId,
             GResourceMappingList::kClassId,
             GMediaPool::kClassId,
             GSelectionString::kClassId,
             GBin::kClassId,
             GPaperHandlingDevice::kClassId,
             GFormToTrayDatabase::kClassId,
             GFormToTrayAssociation::kClassId,
             GMarginPool::kClassId,
             GPMDVersionInfo::kClassId,
         })
        EXPECT_TRUE(KvIsDataClass(id)) << id;

    // The second list holds the on-disk composites, the dynamic library, the records and their
    // proxy, the counted pointer, the generic kv containers and associations, and KvCollectable
    // itself. The unregistered id must answer false as well, so an id the factory does not know
    // never counts as data.
    for (KvClassId id : std::initializer_list<KvClassId>{
             MPersistentCompositeOnDisk::kClassId, MPersistentCompositeOnDiskImp::kClassId,
             GDynamicLibrary::kClassId, GRecord::kClassId, GRecordComposite::kClassId,
             GRecordProxy::kClassId, GCountedPtr::kClassId, KvSet::kClassId,
             KvIdentitySet::kClassId, KvHashTable::kClassId, KvBTree::kClassId,
             KvBTreeDictionary::kClassId, KvSlistCollectables::kClassId,
             KvSlistCollectablesStack::kClassId, KvCollectableAssociation::kClassId,
             KvCollectableIDAssociation::kClassId, KvCollectable::kClassId,
             KvClassId(0x1234), // registered by nobody
         })
        EXPECT_FALSE(KvIsDataClass(id)) << id;
}

} // namespace
