// Where the files of the on-disk record store lie. Store file names are the system's: a
// Windows path as the platform hands it out (with backslashes), or a plain one.
//
// A store's file may hold handles on further stores (a spooled page inside a spooled job),
// and such a handle opens the file it names when it is read back, and deletes it when its
// option says so. While a store reads its own file, the handles read may therefore only name
// files in the same folder as that store: any other name leaves the handle closed. A file
// that was damaged or planted cannot make the store open or delete a file elsewhere.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"

#include <string>

class MStoreFolder {
public:
    // Confines the store handles read on this thread, while it lives, to the folder of the
    // store file of that name (scopes nest; the innermost decides).
    explicit MStoreFolder(const KvCString& storeFile);
    // The same for a store file whose name FileName has already resolved, which must outlive
    // the scope: a store that reads many objects resolves its name once, not once for each,
    // and the scope refers to it instead of copying it.
    static MStoreFolder OfResolved(const std::string& file) { return MStoreFolder(file); }
    // A temporary name would be gone before the scope ends.
    static MStoreFolder OfResolved(const std::string&& file) = delete;
    ~MStoreFolder();
    MStoreFolder(const MStoreFolder&) = delete;
    MStoreFolder& operator=(const MStoreFolder&) = delete;

    // Whether a store handle read now may open the file of that name: always outside a
    // confining scope, else only a file directly in its folder.
    static bool Allows(const KvCString& file);
    // The file system's name of a store file name (a Windows path turned into the path the
    // platform resolves it to).
    // A file in a spool folder of this process is taken as written (MSpoolFolder).
    static std::string FileName(const KvCString& name);
    static std::string FileName(const KvWString& name);
    // Whether two file names (as FileName gives them) lie directly in one folder.
    static bool SameFolder(const std::string& file, const std::string& other);

private:
    explicit MStoreFolder(const std::string& file);

    const std::string* previous_;
    // The store file's name, when the scope resolved it itself.
    std::string folderOf_;
};
