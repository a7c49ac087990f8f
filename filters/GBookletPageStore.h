// What the booklet filter asks of the page spool that keeps a document's pages on disk
// until the booklet is complete: one store per page in a folder of the document's own (the
// page files and font files named with the extensions the filter gives), each store
// operation under the page-store lock, the job's font file registered with the builder's
// font database as each page closes. The filter keeps the pages it is handed, orders them
// and replays them; the spool owns the files and the lock.
//
// The spool is made per filter by the maker installed with GBookletFilter::InstallPageStore,
// the page spool (GBookletSpoolStore) unless another was installed; without one the booklet
// filter stands aside and every document passes unchanged.
#pragma once

#include "kv/KvFileFailure.h"
#include "persist/GCountedPtr.h"
#include "platform/kernel/WinTypes.h"

class GCommand;
class GJobCommandBuilder;
class GPageEnd;
class GPageStart;
class KvWString;

class GBookletPageStore {
public:
    // What became of a page end.
    enum class PageEnd {
        kStored,      // the page is stored and its font file registered
        kFontRefused, // the page is stored, but the font database refused its font file
        kFailed,      // the page could not be stored
    };

    virtual ~GBookletPageStore() = default;

    // A document begins: the folder of its pages and the names' extensions. False when no
    // folder can be had (Failure then says where and why), which fails the document.
    virtual bool BeginDocument(GJobCommandBuilder* builder, const KvWString& pageExtension,
                               const KvWString& fontExtension) = 0;
    // Opens the store of page number (the first page is 1) and stores the page start and a
    // null command after it. False on a store error.
    virtual bool BeginPage(GPageStart& start, DWORD pageNumber) = 0;
    // Whether a page is open to take commands.
    virtual bool IsPageOpen() const = 0;
    // Stores a command of the open page. False on a store error.
    virtual bool Append(GCommand& command) = 0;
    // Stores the page end and closes the page; page then holds the stored page (unless the
    // answer is kFailed).
    virtual PageEnd EndPage(GPageEnd& end, GCountedPtr& page) = 0;
    // Lets go of the open page and the lock, if held. The document's spool is done with:
    // nothing more is stored until the next BeginDocument, while the pages stored stay
    // readable for as long as they are held.
    virtual void Release() = 0;
    // Why the first operation of the document's spool that failed failed, when a system
    // call on one of its files did; unknown otherwise. It stays known after Release.
    virtual KvFileFailure Failure() const { return {}; }
};
