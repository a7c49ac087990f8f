// The booklet filter's pages kept by the page spool: a folder of the document's own under
// the printer's temporary directory, one on-disk store per page named by the spool, each
// store operation under the page-store lock, the job's font file registered as a page
// closes. Release gives the folder up as well as the open page: the pages already stored stay
// readable downstream, and the folder goes with the last of their files. The spool is made
// anew for each document, with the extensions the filter asks for.
#pragma once

#include "filters/GBookletPageStore.h"

#include <memory>

class GPageSpool;

class GBookletSpoolStore : public GBookletPageStore {
public:
    GBookletSpoolStore();
    // Lets go of the open page and gives the folder up.
    ~GBookletSpoolStore() override;
    GBookletSpoolStore(const GBookletSpoolStore&) = delete;
    GBookletSpoolStore& operator=(const GBookletSpoolStore&) = delete;

    // The maker the booklet filter is given.
    static std::unique_ptr<GBookletPageStore> Make();

    bool BeginDocument(GJobCommandBuilder* builder, const KvWString& pageExtension,
                       const KvWString& fontExtension) override;
    bool BeginPage(GPageStart& start, DWORD pageNumber) override;
    bool IsPageOpen() const override;
    bool Append(GCommand& command) override;
    PageEnd EndPage(GPageEnd& end, GCountedPtr& page) override;
    void Release() override;
    KvFileFailure Failure() const override;

    // The spool of the current document, or null before the first.
    const GPageSpool* Spool() const { return spool_.get(); }

private:
    std::unique_ptr<GPageSpool> spool_;
};
