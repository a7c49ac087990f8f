// The page spool that the storing page filters share (copy page, manual duplex, reverse
// order, booklet). Each page of a document goes to a page file of its own as it arrives: an
// on-disk command composite that removes its file when its last reference goes, whose body
// names the page's font file (407) and the job number in radix 16 (408). Closed pages wait
// in an ordered page list of counted references; at a boundary the filter appends list
// entries, in its own order, to the replay composite, which starts with the held-back
// document start and goes downstream in place of the boundary command.
//
// The files of one spool lie in a folder of its own (MSpoolFolder) under the printer's
// temporary directory, named inside it from the job number and the page number with the
// filter's two extensions ("1.cpg", "1.cft"): jobs that run at once, with the same job
// number and the same temporary directory, never meet. The folder is given up when the
// spool ends (Reset, Renew, destruction) and goes with its last file.
//
// Every store operation (opening a page, each append, closing it, a read of a stored page)
// holds the page-store lock for its own length only.
//
// The first file the spool could not write (or the folder it could not make its own folder
// in), and the system's reason, stay known (Failure) after the spool was reset, until it
// begins anew: a filter's error command carries them to the one who started the job. A spool
// that cannot begin fails its document: pages sent on in another order than the one asked
// for would be a job that is not the one asked for, reported as done.
#pragma once

#include "kv/KvFileFailure.h"
#include "kv/KvWString.h"
#include "persist/GCountedPtr.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class GCommand;
class GCommandComposite;
class GCommandCompositeOnDisk;
class GJobCommandBuilder;
class GState;
class MPersistentObject;

class GPageSpool {
public:
    // The extensions of the page files and font files, with their dots (".cpg", ".cft").
    GPageSpool(const char16_t* pageExtension, const char16_t* fontExtension);
    // Releases what the spool holds.
    ~GPageSpool();
    GPageSpool(const GPageSpool&) = delete;
    GPageSpool& operator=(const GPageSpool&) = delete;

    // Ends a spool held before (Reset), keeps the builder, makes the spool's folder under the
    // printer's temporary directory and a new replay composite holding the document start.
    // False, with nothing held, when there is no temporary directory or no folder could be
    // made there: the failure then names the temporary directory (makingFolder) and why.
    bool Begin(GJobCommandBuilder* builder, GCommand* documentStart);
    // Gives the folder up and makes another, for a spool that numbers its pages anew while
    // pages of the old numbers may still be read downstream. False when none could be made,
    // with the failure as for Begin.
    bool Renew();

    // Opens the page store of the page numbered number: a file named by the radix-16 text of
    // (job number XOR number), with its body; then appends the page start and a GNullCommand
    // placeholder. False on a store error (the store stays open for the caller's Reset), and
    // after the folder was given up.
    bool OpenPage(DWORD number, GCommand* pageStart);
    bool IsPageOpen() const { return !store_.IsNull(); }
    // The open page store, or null.
    GCommandCompositeOnDisk* Store() const;
    // Appends the command to the open page store: false on a store error, or without one.
    bool Append(GCommand* command);
    // Appends the page end and closes the store (each only while it reports no error):
    // false on a store error.
    bool ClosePage(GCommand* pageEnd);
    // Writes the job's fonts beside the page (the job's font database, AddFontFile): false
    // when the database refused. A builder without a font database has no fonts to keep.
    bool RegisterFontFile();
    // Why the first operation of this spool that failed failed, when a system call on one of
    // its files did (a page file, or the job's font file); unknown otherwise.
    const KvFileFailure& Failure() const { return failure_; }

    // The open store, which the spool forgets.
    GCountedPtr TakeStore();
    void DropStore();

    // The closed pages (and blank pages), in the order the filter keeps them.
    std::vector<GCountedPtr>& Pages() { return pages_; }
    const std::vector<GCountedPtr>& Pages() const { return pages_; }
    void ReleasePages() { pages_.clear(); }

    GCommandComposite* Replay() const;
    bool HasReplay() const { return !replay_.IsNull(); }
    // A new empty replay composite in place of the one held.
    void NewReplay();
    void DropReplay() { replay_.Release(); }
    // Appends a command (a reference of the composite's own) to the replay composite; nothing
    // without one.
    void AppendToReplay(MPersistentObject* command);
    // The replay composite, which the spool lets go of.
    GCountedPtr TakeReplay();

    // Releases the page list, the replay composite and the open store, and gives the folder
    // up (the builder stays).
    void Reset();
    // Gives the folder up: nothing more is written into it, and it goes with its last file.
    void Retire() { GiveFolderUp(); }
    GJobCommandBuilder* Builder() const { return builder_; }
    void ClearBuilder() { builder_ = nullptr; }
    // The job number: the builder's id.
    DWORD JobNumber() const;
    // The spool's folder (a Windows path) and the names of the open page's two files.
    const KvWString& Folder() const { return folder_; }
    const KvWString& PageFileName() const { return pageFileName_; }
    const KvWString& FontFileName() const { return fontFileName_; }

    // Lower-case radix-16 text without leading zeros ("0", "a", "10").
    static KvWString Radix16(DWORD value);
    // The number of the page whose file (a file system name) a spool of the job numbered
    // jobNumber named, or 0 when it is no page file's name: a spool that cannot read a page
    // back says which it was.
    static DWORD PageNumberOf(const std::string& file, DWORD jobNumber);
    // A blank page: a composite of a page start whose body is a copy of settings (none when
    // null) and a page end, both of key 0.
    static GCountedPtr BlankPage(GState* settings);

private:
    bool MakeFolder();
    void GiveFolderUp();
    // Keeps what the open store knows of its failure, unless a failure was kept before.
    void NoteStoreFailure();

    KvWString extension_;
    KvWString fontExtension_;
    KvWString separator_;
    KvWString temporaryDirectory_;
    KvWString folder_;
    std::string folderFile_;
    KvWString pageFileName_;
    KvWString fontFileName_;
    std::vector<GCountedPtr> pages_;
    GCountedPtr replay_;
    GCountedPtr store_;
    GJobCommandBuilder* builder_ = nullptr;
    KvFileFailure failure_;
};
