// The printer's registry of driver extensions as the settings hold it: under key 368 the list
// 987 of descriptors (one composite per extension: the texts 988-994, the capability word 996
// and the index 995, 0-3), under key 367 the list 997 of settings (index 995, bytes 998). A
// single child with index 100 in either list is the placeholder of an empty list.
//
// Reading a descriptor copies each text into its field, cut to the field with its
// terminator: a stored text never runs past its field.
#pragma once

#include "kv/KvCString.h"
#include "winnt40/GExtensionDescriptor.h"

#include <array>
#include <memory>
#include <string>

class MPersistentObject;

class GExtensionModel {
public:
    static constexpr SHORT kPlaceholderIndex = 100;

    using Descriptors = std::array<std::unique_ptr<GExtensionDescriptor>, kMaxExtensions>;
    using Settings = std::array<std::string, kMaxExtensions>;

    // The descriptors of indexes 0-3 (others are ignored); the number read.
    static WORD ReadDescriptors(MPersistentObject* settings, Descriptors& descriptors);
    // The settings bytes of indexes 0-3.
    static void ReadSettings(MPersistentObject* settings, Settings& bytes);
    // The index of the last descriptor named so, or -1.
    static int FindByName(const Descriptors& descriptors, const char* name);
    // Whether the field (of size bytes) holds exactly the text.
    static bool FieldEquals(const char* field, size_t size, const char* text);
    // Copies the text into the field of size bytes, cut to it, terminated and zero-filled.
    static void CopyToField(char* field, size_t size, const KvCString& text);
    // The text of the field up to its terminator; false when there is none within it.
    static bool FieldText(const char* field, size_t size, KvCString& text);
    // Gives every child of the settings list (367/997) with the index the bytes: the number
    // of children changed.
    static int WriteSettings(MPersistentObject* settings, int index, const BYTE* data, WORD length);
    // The 16-bit index of a registry child, or -1 without one.
    static int IndexOf(MPersistentObject* child);
};
