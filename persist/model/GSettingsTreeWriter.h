// Writes one settings tree in the tagged settings-tree stream (persist/model/GSettingsTreeFormat.h)
// for GSettingsTreeCodec::WriteTree.
#pragma once

#include "persist/model/GSettingsTreeOutput.h"

#include <cstdint>

class GCustomMediaSize;
class GDeviceFontList;
class GDisplayStringAttribute;
class GFormToTrayAssociation;
class GFormToTrayDatabase;
class GOutputStreamHolderBase;
class GRangeAttribute;
class GResourceMapping;
class GStringAttribute;
class GTintaraAttribute;
class GValueAttribute;
class KvCString;
class KvVirtualOutputStream;
class MPersistentAssociation;
class MPersistentObject;

class GSettingsTreeWriter {
public:
    // holder addresses the same bytes as stream: the writer asks it for positions and
    // seeks back through it to fill in each composite's length.
    GSettingsTreeWriter(KvVirtualOutputStream& stream, GOutputStreamHolderBase& holder,
                        bool shortFields);
    GSettingsTreeWriter(const GSettingsTreeWriter&) = delete;
    GSettingsTreeWriter& operator=(const GSettingsTreeWriter&) = delete;

    // The lead-in and, unless root is null, root as a composite record. True when the whole
    // tree was written and the stream is still good; a child of a class the stream has no
    // record for fails it, after every open composite was closed.
    [[nodiscard]] bool WriteTree(MPersistentObject* root);

private:
    [[nodiscard]] bool Composite(MPersistentObject& composite);
    [[nodiscard]] bool Child(MPersistentObject& child);

    [[nodiscard]] bool Value(const GValueAttribute& attribute);
    [[nodiscard]] bool Tintara(const GTintaraAttribute& attribute);
    [[nodiscard]] bool Range(const GRangeAttribute& attribute);
    [[nodiscard]] bool DisplayString(const GDisplayStringAttribute& attribute);
    [[nodiscard]] bool String(const GStringAttribute& attribute);
    [[nodiscard]] bool FormToTrayDatabase(const GFormToTrayDatabase& database);
    void FormToTrayAssociation(const GFormToTrayAssociation& association);
    [[nodiscard]] bool CustomMediaSize(const GCustomMediaSize& size);
    [[nodiscard]] bool FontList(const GDeviceFontList& list);
    [[nodiscard]] bool Association(const MPersistentAssociation& association);
    [[nodiscard]] bool ResourceMapping(const GResourceMapping& mapping);

    // The record's tag, then its version and key header words.
    void Header(uint8_t tag, uint32_t version, uint32_t key);
    void Byte(uint8_t value);
    void UShort(uint16_t value);
    void ULong(uint32_t value);
    void HeaderWord(uint32_t value);
    void Text(const KvCString& text);
    bool Good() const;

    GSettingsTreeOutput out_;
    const bool shortFields_;
};
