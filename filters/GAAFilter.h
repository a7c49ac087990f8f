// The two extension hook filters: they hand document and page edges to the driver extensions
// of the per-printer object whose job command builder issued the document, and pass on what
// the extensions add: a page start followed by the extensions' pass-through commands, a page
// end preceded by them, in one new composite; the command alone when none answered.
//
// GAAFilter1 tells the extensions of the document's start and asks the first group of them
// (flag 0). GAAFilter2 tells them of the document's end, or lets them go at a job abort, and
// asks the second group (flag 1);
// it also reaches into pages that a storing filter before it spooled to disk, offering the
// spooled page's start and end and storing the answers back into the page.
//
// Without a builder or without extensions every command passes unchanged; neither filter
// disables itself, and neither stores anything, not even the element's part.
#pragma once

#include "filters/GFilter.h"

#include <cstdint>

class GExtensionHooks;
class GJobCommandBuilder;

class GAAFilterBase : public GFilter {
    M_ABSTRACT_CLASS(GFilter, 760);

public:
    uint32_t storedByteCount() const override { return 0; }
    void readFieldsFromStream(KvVirtualInputStream&) override {}
    void readFieldsFromFile(KvBinaryFile&) override {}
    void writeFieldsToStream(KvVirtualOutputStream&) const override {}
    void writeFieldsToFile(KvBinaryFile&) const override {}
    void MergeAttribute(MPersistentObject*) override {}
    DWORD GetWeight() override { return 0; }

    GJobCommandBuilder* GetJobBuilder() const { return builder_; }
    GExtensionHooks* GetExtensionLoader() const { return loader_; }

protected:
    GAAFilterBase() = default;
    GAAFilterBase(const GAAFilterBase&) = default;

    // Takes the document start's builder and its extensions.
    void TakeBuilder(GCommand* start);
    // What the extensions make of the command: their composite, or the command itself.
    GCountedPtr Append(GCommand* command, DWORD flag);
    GCountedPtr Prepend(GCommand* command, DWORD flag);

private:
    GJobCommandBuilder* builder_ = nullptr;
    GExtensionHooks* loader_ = nullptr;
};

class GAAFilter1 : public GAAFilterBase {
    M_CLASS(GAAFilter1, GAAFilterBase, 1115, Trusted);

public:
    GAAFilter1() = default;
    GAAFilter1(const GAAFilter1&) = default;
    GCountedPtr ApplyCommand(GCommand* command) override;
};

class GAAFilter2 : public GAAFilterBase {
    M_CLASS(GAAFilter2, GAAFilterBase, 1116, Trusted);

public:
    GAAFilter2() = default;
    GAAFilter2(const GAAFilter2&) = default;
    // Page starts, page ends and document ends, also inside a page spooled to disk, and job
    // aborts; a spooled page left without members is closed.
    GCountedPtr Process(GCommand* command) override;
    GCountedPtr ApplyCommand(GCommand* command) override;
};
