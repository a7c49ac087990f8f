// The tagged settings-tree stream: the compact form in which the settings record carries
// a whole settings tree (a settings state, an attribute composite, or a font-list,
// association or resource-mapping list with everything in it), in place of the class
// library's general object-graph form. The record compresses what WriteTree writes and
// hands the inflated bytes back to ReadTree.
//
// Reading is led by a template built from the printer's current model: a composite keeps
// only the children whose key and class its template node has, and takes every child the
// stream lacks from the template. A stream written by an older or newer model thus loads
// without error; unknown children are dropped, missing ones take their defaults. The
// quick-set pool is the user's own: its quick sets, settings states or plain composites
// alike, come from the stream alone.
//
// Mode 0 writes format versions and keys as 16-bit words, mode 1 as 32-bit words. A 16-bit
// key keeps only the low half of the key, so in mode 0 the reader matches stream keys with
// the low halves of the template's keys and gives what it keeps the template's whole key.
// persist/model/GSettingsTreeFormat.h has the layout of the stream.
#pragma once

#include "kv/KvCollectable.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class GSettingsTreeSource;
class GInputStreamHolderBase;
class GOutputStreamHolderBase;
class GSettingsTemplate;
class KvVirtualInputStream;
class KvVirtualOutputStream;
class MPersistentObject;

class GSettingsTreeCodec {
public:
    // Mode 0, no template.
    GSettingsTreeCodec();
    GSettingsTreeCodec(const GSettingsTreeCodec&) = delete;
    GSettingsTreeCodec& operator=(const GSettingsTreeCodec&) = delete;
    // Releases the template.
    ~GSettingsTreeCodec();

    // Writes the lead-in and root (null: nothing after the lead-in) into stream, whose bytes
    // holder addresses: the writer asks it for positions and seeks back through it to fill
    // in each composite's length. Answers 1 when the whole tree was written; 0 for a mode
    // other than 0 and 1 (nothing is written), for a node of a class the stream has no
    // record for (every composite already open is still closed, so the bytes stay well
    // formed up to it), and when the stream failed (a buffer that ran out, a failed seek).
    int32_t WriteTree(MPersistentObject* root, KvVirtualOutputStream& stream,
                      GOutputStreamHolderBase& holder, WORD mode);

    // Reads a tree from stream, whose positions holder tells, against the template built
    // from source on the first read (and kept until Release). Answers the tree, which the
    // caller owns, or null for a mode other than 0 and 1, a damaged lead-in or a root tag
    // without a reader. Damage further in ends the composite it is found in; input that
    // ends counts as end bytes; nothing is read beyond the input. damage, when given, is set to
    // the first damage the read went past (GSettingsTreeReader::Damage), empty for none.
    MPersistentObject* ReadTree(KvVirtualInputStream& stream, GInputStreamHolderBase& holder,
                                GSettingsTreeSource& source, WORD mode,
                                std::string* damage = nullptr);

    // Deletes the template: the next read builds it again.
    void Release();

private:
    // The template: the source's settings tree and the quick-set pool, with the
    // nodes that say what a watermark and a custom paper size may hold.
    static std::unique_ptr<GSettingsTemplate> BuildTemplate(GSettingsTreeSource& source);
    // Takes the mode: false for one that does not exist.
    [[nodiscard]] bool SetMode(WORD mode);

    // 1 in mode 0 (16-bit header words), 0 in mode 1.
    int32_t shortFields_ = 1;
    std::unique_ptr<GSettingsTemplate> template_;
};
