/*
 * Holds one font import's source path, font name, selection text and record bytes. A subclass
 * supplies Import; the record is sized by AllocRecord and written through MutableRecord.
 */
#include "fonts/storage/GFontImport.h"

#include <new>

GFontImport::GFontImport(const KvWString& path) : path_(path) {}

GFontImport::~GFontImport() = default;

const BYTE* GFontImport::Record() const { return record_.empty() ? nullptr : record_.data(); }

const KvWString& GFontImport::Path() const { return path_; }

const KvWString& GFontImport::Name() const { return name_; }

const KvWString& GFontImport::SelectionText() const { return selection_; }

// Swapping with an empty vector gives back the memory as well as clearing the size.
void GFontImport::FreeRecord() { std::vector<BYTE>().swap(record_); }

int GFontImport::AllocRecord(size_t size) {
    FreeRecord();
    try {
        record_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
