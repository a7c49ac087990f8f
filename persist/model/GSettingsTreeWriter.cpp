#include "persist/model/GSettingsTreeWriter.h"

#include "kv/KvCString.h"
#include "kv/KvStreamFile.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GCustomMediaSize.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentAssociation.h"
#include "persist/model/GSettingsTreeFormat.h"
#include "persist/model/GStreamHolder.h"

#include <memory>
#include <sstream>
#include <string>

using namespace settings_tree;

namespace {

// The tag of a composite record for a ClassIdOf answer, or 0 for a class that has none.
uint8_t CompositeTag(KvClassId id) {
    switch (id) {
    case GAttributeComposite::kClassId:
        return kAttributeCompositeTag;
    case GState::kClassId:
        return kStateTag;
    case GEnumAttribute::kClassId:
        return kEnumTag;
    case GDeviceFontListComposite::kClassId:
        return kFontListCompositeTag;
    case MAssociationList::kClassId:
        return kAssociationListTag;
    case GResourceMappingList::kClassId:
        return kResourceMappingListTag;
    default:
        return 0;
    }
}

// The object as the class its ClassIdOf named, when it is one: known by the class ids it
// answers, as every class of the model declares them, which is cheaper than a search of the
// class tree.
template <class T>
const T* As(const MPersistentObject& object) {
    return MClassCast<T>(&object);
}

// Whether the composite's children are its array's, in order, as the settings composites'
// own iterators give them: they are then taken straight from the array. Any other class may
// iterate in a way of its own.
const GAttributeComposite* PlainComposite(const MPersistentObject& composite) {
    const KvClassId id = composite.classId();
    return id == GAttributeComposite::kClassId || id == GState::kClassId ||
                   id == GEnumAttribute::kClassId
               ? static_cast<const GAttributeComposite*>(&composite)
               : nullptr;
}

// Writes through the element writer when the object is of class T; false when it is not.
template <class T, class Write>
bool WriteAs(const MPersistentObject& object, Write write) {
    const T* typed = As<T>(object);
    return typed && write(*typed);
}

} // namespace

GSettingsTreeWriter::GSettingsTreeWriter(KvVirtualOutputStream& stream,
                                         GOutputStreamHolderBase& holder, bool shortFields)
    : out_(stream, holder), shortFields_(shortFields) {}

bool GSettingsTreeWriter::WriteTree(MPersistentObject* root) {
    for (uint32_t i = 0; i < kLeadInLength; ++i)
        Byte(kLeadInByte);
    const bool written = !root || Composite(*root);
    // The stream stands where the tree ended, for whoever writes on or asks where.
    out_.Release();
    // A buffer that ran out or a failed seek leaves a cut or unpatched stream behind, which
    // must not pass for a settings tree.
    return written && Good();
}

bool GSettingsTreeWriter::Composite(MPersistentObject& composite) {
    const uint8_t tag = CompositeTag(composite.ClassIdOf());
    if (tag == 0)
        return false;
    Header(tag, kRecordVersion, composite.Key());
    const int64_t lengthAt = out_.Position();
    UShort(0);

    bool written = true;
    if (const GAttributeComposite* plain = PlainComposite(composite)) {
        const uint32_t count = plain->ChildCount();
        for (uint32_t i = 0; written && i < count; ++i) {
            MPersistentObject* child = plain->ChildAt(i);
            written = child && Child(*child);
        }
    } else {
        std::unique_ptr<MChildIterator> children(composite.NewChildIterator());
        while (written && children && children->Advance()) {
            MPersistentObject* child = children->Current();
            written = child && Child(*child);
        }
    }

    // The record is closed whatever became of its children, so the bytes stay well formed
    // up to a failure.
    const int64_t endAt = out_.Position();
    const int64_t length = endAt - lengthAt + kLengthFieldAndEnd;
    if (lengthAt >= 0 && endAt >= lengthAt) {
        out_.Seek(lengthAt);
        UShort(uint16_t(length));
        out_.Seek(endAt);
    }
    Byte(kEnd);
    // A length the 16-bit field cannot hold would send a reader's skip astray.
    return written && lengthAt >= 0 && endAt >= lengthAt && length <= 0xFFFF;
}

bool GSettingsTreeWriter::Child(MPersistentObject& child) {
    const KvClassId id = child.ClassIdOf();
    if (CompositeTag(id) != 0)
        return Composite(child);
    switch (id) {
    case GValueAttribute::kClassId:
        return WriteAs<GValueAttribute>(child, [this](auto& a) { return Value(a); });
    case GTintaraAttribute::kClassId:
        return WriteAs<GTintaraAttribute>(child, [this](auto& a) { return Tintara(a); });
    case GRangeAttribute::kClassId:
        return WriteAs<GRangeAttribute>(child, [this](auto& a) { return Range(a); });
    case GDisplayStringAttribute::kClassId:
        return WriteAs<GDisplayStringAttribute>(child,
                                                [this](auto& a) { return DisplayString(a); });
    case GStringAttribute::kClassId:
        return WriteAs<GStringAttribute>(child, [this](auto& a) { return String(a); });
    case GFormToTrayDatabase::kClassId:
        return WriteAs<GFormToTrayDatabase>(child,
                                            [this](auto& a) { return FormToTrayDatabase(a); });
    case GCustomMediaSize::kClassId:
        return WriteAs<GCustomMediaSize>(child, [this](auto& a) { return CustomMediaSize(a); });
    case GDeviceFontList::kClassId:
        return WriteAs<GDeviceFontList>(child, [this](auto& a) { return FontList(a); });
    case MPersistentAssociation::kClassId:
        return WriteAs<MPersistentAssociation>(child, [this](auto& a) { return Association(a); });
    case GResourceMapping::kClassId:
        return WriteAs<GResourceMapping>(child, [this](auto& a) { return ResourceMapping(a); });
    default:
        return false;
    }
}

bool GSettingsTreeWriter::Value(const GValueAttribute& attribute) {
    const SHORT value = attribute.GetValue();
    if (value >= 0 && value <= kLastSmallValueTag - kSmallValueTag) {
        Byte(uint8_t(kSmallValueTag + value));
        HeaderWord(attribute.Key());
    } else {
        Byte(kValueTag);
        HeaderWord(attribute.Key());
        UShort(uint16_t(value));
    }
    return true;
}

bool GSettingsTreeWriter::Tintara(const GTintaraAttribute& attribute) {
    Header(kTintaraTag, kRecordVersion, attribute.Key());
    for (int32_t kind = 0; kind < GTintaraAttribute::kKinds; ++kind) {
        for (int32_t row = 0; row < GTintaraAttribute::kRows; ++row) {
            BYTE setting = 0;
            if (!attribute.GetSetting(kind, row, setting))
                return false;
            Byte(setting);
        }
    }
    return true;
}

bool GSettingsTreeWriter::Range(const GRangeAttribute& attribute) {
    Header(kRangeTag, kRecordVersion, attribute.Key());
    UShort(uint16_t(attribute.GetMaximum()));
    UShort(uint16_t(attribute.GetMinimum()));
    UShort(attribute.GetStep());
    UShort(uint16_t(attribute.GetValue()));
    return true;
}

bool GSettingsTreeWriter::DisplayString(const GDisplayStringAttribute& attribute) {
    const GDisplayString& text = attribute.GetDisplayString();
    Header(kDisplayStringTag, kRecordVersion, attribute.Key());
    Text(text.GetDefaultText());
    UShort(text.GetStringId());
    Text(text.GetModuleName());
    return true;
}

bool GSettingsTreeWriter::String(const GStringAttribute& attribute) {
    const KvCString& text = attribute.GetValue();
    // The count covers the text and its terminator in 16 bits.
    if (text.length() >= 0xFFFF)
        return false;
    Byte(kStringTag);
    HeaderWord(attribute.Key());
    UShort(uint16_t(text.length() + 1));
    out_.Chars(text.data(), text.length());
    Byte(0);
    return true;
}

bool GSettingsTreeWriter::FormToTrayDatabase(const GFormToTrayDatabase& database) {
    Header(kFormToTrayDatabaseTag, kRecordVersion, database.Key());
    UShort(database.GetDefaultTray());
    UShort(database.GetDefaultSecondValue());
    const GAttributeComposite& associations = database.GetAssociations();
    for (uint32_t i = 0; i < associations.ChildCount(); ++i) {
        const MPersistentObject* entry = associations.ChildAt(i);
        if (const auto* association = entry ? As<GFormToTrayAssociation>(*entry) : nullptr)
            FormToTrayAssociation(*association);
    }
    Byte(kEnd);
    return true;
}

void GSettingsTreeWriter::FormToTrayAssociation(const GFormToTrayAssociation& association) {
    Header(kFormToTrayAssociationTag, kRecordVersion, association.Key());
    UShort(association.GetFormId());
    UShort(association.GetSecondValue());
    UShort(association.GetTray());
}

bool GSettingsTreeWriter::CustomMediaSize(const GCustomMediaSize& size) {
    Header(kCustomMediaSizeTag, kRecordVersion, size.Key());
    UShort(size.GetId());
    Text(size.GetName());
    UShort(uint16_t(size.GetUnit()));
    ULong(size.GetSize().x);
    ULong(size.GetSize().y);
    return true;
}

bool GSettingsTreeWriter::FontList(const GDeviceFontList& list) {
    Byte(kFontListTag);
    HeaderWord(kFontListVersion);
    // A font list travels as a save of its own in the file form, magic first.
    std::stringbuf saved;
    {
        KvStreamFile file(saved, "wb");
        KvSaveObjectToFile(file, &list);
        if (file.hasError())
            return false;
    }
    const std::string bytes = saved.str();
    out_.Chars(bytes.data(), bytes.size());
    return Good();
}

bool GSettingsTreeWriter::Association(const MPersistentAssociation& association) {
    // The key travels as a number: only a value attribute can be written as one.
    const auto* key =
        association.KeyObject() ? As<GValueAttribute>(*association.KeyObject()) : nullptr;
    if (!key)
        return false;
    const MPersistentObject* value = association.ValueObject();
    const KvClassId valueClass = value ? value->classId() : 0;
    const AssociationKind kind = valueClass == GStringAttribute::kClassId   ? kStringValue
                                 : valueClass == GValueAttribute::kClassId  ? kNumberValue
                                 : valueClass == GSelectionString::kClassId ? kSelectionValue
                                                                            : kObjectValue;
    Header(kAssociationTag, kRecordVersion, association.Key());
    UShort(uint16_t(key->GetValue()));
    UShort(kind);
    switch (kind) {
    case kStringValue:
        Text(static_cast<const GStringAttribute*>(value)->GetValue());
        break;
    case kNumberValue:
        UShort(uint16_t(static_cast<const GValueAttribute*>(value)->GetValue()));
        break;
    case kSelectionValue:
        Text(static_cast<const GSelectionString*>(value)->Text());
        break;
    case kObjectValue:
        KvSaveObjectToStream(out_.Stream(), value);
        break;
    }
    return true;
}

bool GSettingsTreeWriter::ResourceMapping(const GResourceMapping& mapping) {
    Header(kResourceMappingTag, kRecordVersion, mapping.Key());
    UShort(mapping.GetExternalId());
    UShort(uint16_t(mapping.GetInternalId()));
    ULong(mapping.GetStringId());
    return true;
}

void GSettingsTreeWriter::Header(uint8_t tag, uint32_t version, uint32_t key) {
    Byte(tag);
    HeaderWord(version);
    HeaderWord(key);
}

void GSettingsTreeWriter::Byte(uint8_t value) { out_.Byte(value); }

void GSettingsTreeWriter::UShort(uint16_t value) { out_.UShort(value); }

void GSettingsTreeWriter::ULong(uint32_t value) { out_.ULong(value); }

void GSettingsTreeWriter::HeaderWord(uint32_t value) {
    if (shortFields_)
        UShort(uint16_t(value));
    else
        ULong(value);
}

void GSettingsTreeWriter::Text(const KvCString& text) { out_.Text(text); }

bool GSettingsTreeWriter::Good() const { return out_.Good(); }
