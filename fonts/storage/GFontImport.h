// The import of a font metric file into a font record of a font data file: the source
// path, the font name, the selection text and the record being built (the fixed part, then
// the name and the selection text, each with its zero byte).
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <vector>

class GFontImport {
public:
    explicit GFontImport(const KvWString& path);
    virtual ~GFontImport();
    GFontImport(const GFontImport&) = delete;
    GFontImport& operator=(const GFontImport&) = delete;

    // 1 on success.
    virtual int Import() = 0;
    // The record built (null before a successful import) and its size in bytes.
    virtual const BYTE* Record() const;
    virtual const KvWString& Path() const;
    virtual const KvWString& Name() const;
    virtual const KvWString& SelectionText() const;
    virtual void FreeRecord();
    // Frees the old record and makes a zeroed one of size bytes: 1, or 0 without memory.
    virtual int AllocRecord(size_t size);
    size_t RecordSize() const { return record_.size(); }

protected:
    BYTE* MutableRecord() { return record_.empty() ? nullptr : record_.data(); }
    void SetName(const KvWString& name) { name_ = name; }
    void SetSelectionText(const KvWString& text) { selection_ = text; }

private:
    KvWString path_;
    KvWString name_;
    KvWString selection_;
    std::vector<BYTE> record_;
};
