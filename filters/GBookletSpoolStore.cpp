#include "filters/GBookletSpoolStore.h"

#include "filters/GPageSpool.h"
#include "graphics/GPageCommand.h"
#include "kv/KvWString.h"

#include <string>

namespace {

std::u16string Text(const KvWString& text) {
    return text.data() ? std::u16string(text.data(), text.length()) : std::u16string();
}

} // namespace

GBookletSpoolStore::GBookletSpoolStore() = default;

GBookletSpoolStore::~GBookletSpoolStore() = default;

std::unique_ptr<GBookletPageStore> GBookletSpoolStore::Make() {
    return std::make_unique<GBookletSpoolStore>();
}

bool GBookletSpoolStore::BeginDocument(GJobCommandBuilder* builder, const KvWString& pageExtension,
                                       const KvWString& fontExtension) {
    // The spool of the document before gives its folder up; its pages stay readable for as
    // long as someone holds them.
    spool_.reset();
    const std::u16string page = Text(pageExtension), font = Text(fontExtension);
    spool_ = std::make_unique<GPageSpool>(page.c_str(), font.c_str());
    // A spool that could not begin is kept for what it tells of the failure.
    if (!spool_->Begin(builder, nullptr))
        return false;
    // The booklet keeps its own replay: the spool's is not wanted.
    spool_->DropReplay();
    return true;
}

bool GBookletSpoolStore::BeginPage(GPageStart& start, DWORD pageNumber) {
    return spool_ && spool_->OpenPage(pageNumber, &start);
}

bool GBookletSpoolStore::IsPageOpen() const { return spool_ && spool_->IsPageOpen(); }

bool GBookletSpoolStore::Append(GCommand& command) { return spool_ && spool_->Append(&command); }

GBookletPageStore::PageEnd GBookletSpoolStore::EndPage(GPageEnd& end, GCountedPtr& page) {
    if (!spool_)
        return PageEnd::kFailed;
    if (!spool_->ClosePage(&end)) {
        // A page that could not be stored goes, and its file with it.
        spool_->DropStore();
        return PageEnd::kFailed;
    }
    page = spool_->TakeStore();
    return spool_->RegisterFontFile() ? PageEnd::kStored : PageEnd::kFontRefused;
}

KvFileFailure GBookletSpoolStore::Failure() const {
    return spool_ ? spool_->Failure() : KvFileFailure();
}

void GBookletSpoolStore::Release() {
    if (!spool_)
        return;
    spool_->DropStore();
    spool_->Retire();
}
