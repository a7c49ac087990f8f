// The editor of one storage location's font data file (in practice a DIMM location, 6-9):
// it loads the file's fonts into a list of entries, adds, removes and switches fonts, and
// writes the whole file anew, registering its path in the printer's data. A location that
// is not in use gets a new file, named from the location's template in the driver's
// directory.
//
// A write never destroys what was there: the new file is written beside the old one, every
// write checked, flushed and synced, and then renamed over it; only then is its path
// stored. On any failure the old file and its registration stay and the write answers 0.
// Nor does a write overwrite a file that another location's path names, nor one the disk
// failed to read whole (ReadFailure): the entries lack the fonts it did not give.
#pragma once

#include "fonts/storage/GDeviceFontFile.h"

#include <list>
#include <string>
#include <vector>

class GFontDimmFile : public GDeviceFontFile {
public:
    static constexpr const char16_t* kNewTitle = u"New Font DIMM";
    static constexpr const char16_t* kNewCreator = u"Tarn Wexby Lab";
    // The file name used in the driver's directory when no unique name can be made.
    static constexpr const char16_t* kFallbackName = u"tqmsdXXX.dat";
    static constexpr DWORD kNewFormat = 0x10000;
    // The header of a file of no font or one font.
    static constexpr DWORD kShortHeaderLength = 36;

    // One font of the file: its name as listed (with the style suffixes), its selection
    // text and its own copy of the fixed record, whose first word is its length.
    struct Entry {
        KvWString name;
        KvWString selection;
        std::vector<BYTE> record;
        // Loaded from the file (not added since).
        bool fromFile = false;

        bool IsEnabled() const { return !(record[kKindAt] & kSwitchedOff); }
    };

    GFontDimmFile(int index, GPrinterContext& printer);
    ~GFontDimmFile() override;

    // Makes a new file name first when the location is not in use (state 1) and again when
    // the path is still empty after opening; then loads the directory. With a directory the
    // title and creator are the file's, else a new header (directory length 36, format
    // 0x10000), creator "Tarn Wexby Lab" and title "New Font DIMM".
    const BYTE* ReadData(DWORD& key) override;
    // Writes the file when it was changed, and closes it: 1 when nothing was left unwritten.
    virtual BOOL Commit();
    // Whether an entry bears exactly that name; the file's fonts are loaded on first use.
    virtual bool Contains(const KvWString& name);
    // Switches the named font on (on = 1) or off: 1, marking the file changed; 0 for a name
    // the file lacks.
    virtual BOOL SetEnabled(const KvWString& name, int on);
    // Puts a copy of the record's fixed part (26 + 2 x its code count bytes, of the size
    // given) at the front of the entries: 1. 0 for a name the file holds already, or a record
    // shorter than its fixed part.
    virtual BOOL AddEntry(const KvWString& name, const KvWString& selection, const BYTE* record,
                          size_t size);
    // Removes the named entry: 1, marking the file changed; 0 for a name the file lacks.
    virtual BOOL RemoveEntry(const KvWString& name);
    // Writes the header, title, creator and the entries, each with its name (without the
    // style suffixes) and selection text, then "TND"; the revision goes up by 1. Then stores
    // the path for the location. 1 on success. The fonts added go first, from the front;
    // those the file held follow in the file's own order (loading turned them round).
    virtual BOOL WriteDataFile();
    // A unique name in the driver's directory from the location's template; failing that,
    // the driver's directory and "tqmsdXXX.dat".
    virtual void MakeDataFileName();
    // Writes the bytes as a new file at path (a POSIX path): made as new, never over what
    // stands at the name (a link included, which fails the making with EEXIST), every byte
    // written, synced and closed. A file it made and could not finish goes again. 0, or the
    // system's error number of the first step that failed.
    static int WriteNewFile(const std::string& path, const std::vector<BYTE>& bytes);

    const KvWString& Title() const { return title_; }
    const KvWString& Creator() const { return creator_; }
    void SetTitle(const KvWString& title);
    void SetCreator(const KvWString& creator);
    DWORD EntryCount() const { return count_; }
    bool IsModified() const { return modified_; }
    // The entries from the front (loaded first when they are not).
    const std::list<Entry>& Entries();

private:
    // Reads the data once, for an edit that came before it.
    void EnsureDataRead();
    // Loads the file's fonts into the entries once: through EnumerateFonts.
    void LoadEntries();
    static LONG AddLoadedEntry(const KvCString& name, const KvCString& selection,
                               const BYTE* record, void* argument);
    Entry* Find(const KvWString& name);
    // A text as the file holds it: ASCII text (most names) goes out from the entry's own
    // text, one byte per character; other text converted to the ANSI code page.
    struct WrittenText {
        const WCHAR* ascii = nullptr;
        KvCString narrow;
        // With the zero byte.
        WORD length = 1;
    };
    // The whole file in one buffer, from one walk over the entries: the directory (header
    // with every record's offset, title, creator), the records from the front, each with its
    // name (without its style suffixes) and selection text, and the trailer.
    bool Build(std::vector<BYTE>& file);
    static void SetWrittenText(WrittenText& written, const WCHAR* text, uint32_t n);
    // Puts the text and its zero byte at out; answers the byte after them.
    static BYTE* PutWrittenText(BYTE* out, const WrittenText& text);
    // Writes the file in one write to a new file beside the path, syncs it, renames it over
    // the path and syncs the directory: once this answers, the fonts the user just added
    // survive a crash (and a new path, registered next, never names a file that a crash took
    // back). False, with the system's error number, when the file could not be written.
    bool Replace(const std::vector<BYTE>& file, int& error);

    KvWString creator_;
    KvWString title_;
    bool entriesLoaded_ = false;
    bool loading_ = false;
    bool dataRead_ = false;
    DWORD count_ = 0;
    bool modified_ = false;
    std::list<Entry> entries_;
    // The first 36 bytes of the file's header (zero beyond what the file held).
    BYTE header_[kShortHeaderLength] = {};
};
