/*
 * Spools a job's pages to disk, one file per page, inside a folder made under the printer's spool
 * temp directory. Begin resets the spool, makes the folder and starts a replay composite that
 * holds the document start. OpenPage then opens an on-disk store for one page, Append adds
 * commands to it and ClosePage closes it. TakeStore and TakeReplay hand these to the caller. Only
 * the first failure is kept in failure_. A failed step makes Begin, OpenPage, Append, ClosePage
 * and RegisterFontFile return false.
 */
#include "filters/GPageSpool.h"

#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/GPageStoreLock.h"
#include "fonts/ftdtabse.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/model/MSpoolFolder.h"
#include "persist/model/MStoreFolder.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include <cerrno>
#include <string>
#include <utility>

namespace {

std::u16string Std(const KvWString& text) { return std::u16string(text.data(), text.length()); }
KvWString Kv(const std::u16string& text) { return KvWString(text.data(), uint32_t(text.size())); }

} // namespace

GPageSpool::GPageSpool(const char16_t* pageExtension, const char16_t* fontExtension)
    : extension_(pageExtension), fontExtension_(fontExtension), separator_(u"\\") {}

GPageSpool::~GPageSpool() { Reset(); }

// Reset comes first, so pages, stores and the folder of an earlier job are dropped before the new
// one starts. Without a factory or a printer context the temp directory stays empty, and
// MakeFolder fails with ENOENT.
bool GPageSpool::Begin(GJobCommandBuilder* builder, GCommand* documentStart) {
    Reset();
    failure_ = {};
    builder_ = builder;
    temporaryDirectory_ = KvWString();
    GOSFactory* factory = GOSFactory::Instance();
    GPrinterContext* printer = builder ? builder->GetPrinterContext() : nullptr;
    if (factory && printer)
        factory->GetSpoolTempDirectory(temporaryDirectory_, *printer);
    if (!MakeFolder())
        return false;
    NewReplay();
    AppendToReplay(documentStart);
    return true;
}

// Retires the current folder and makes a fresh one under the same temp directory. failure_ is not
// cleared, so an earlier failure stays the one reported.
bool GPageSpool::Renew() {
    GiveFolderUp();
    return MakeFolder();
}

bool GPageSpool::MakeFolder() {
    // What could not be made, and why, is kept for the one who started the job: a job whose
    // pages have nowhere to go fails rather than leave in an order not asked for.
    const auto fail = [this](std::string parent, int error) {
        if (!failure_.known())
            failure_ = KvFileFailure{std::move(parent), error, false, true};
        return false;
    };
    if (temporaryDirectory_.length() == 0)
        return fail(std::string(), ENOENT);
    // A folder whose name the code page cannot hold is not there under its '?' form.
    bool lost = false;
    const KvCString narrow = temporaryDirectory_.toMultiByteText(&lost);
    if (lost)
        return fail(std::string(narrow.data(), narrow.length()), EILSEQ);
    const std::string parent = MStoreFolder::FileName(narrow);
    int error = 0;
    folderFile_ = MSpoolFolder::Make(parent, error);
    // A failed make that reports no error code is recorded as EIO, so the failure always carries a
    // cause.
    if (folderFile_.empty())
        return fail(parent, error != 0 ? error : EIO);
    folder_ = Kv(platform::WinPath::fromPosix(folderFile_));
    return true;
}

void GPageSpool::GiveFolderUp() {
    if (!folderFile_.empty())
        MSpoolFolder::Retire(folderFile_);
    folderFile_.clear();
    folder_ = KvWString();
}

DWORD GPageSpool::JobNumber() const { return builder_ ? builder_->GetObjectId() : 0; }

// Gives lowercase hex with no leading zeros, and "0" for zero. For example, 419 gives the digits
// 3, then a (26 % 16), then 1, which reads "1a3".
KvWString GPageSpool::Radix16(DWORD value) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return Kv(text);
}

// Reverses OpenPage's naming. It takes the part of the leaf before its first dot, which must be 1
// to 8 lowercase hex digits so that it fits a DWORD, and XORs that value with the job number. For
// example, "/x/1a3.pg" with job 0x100 gives 0x1a3 ^ 0x100 = 0xa3. Any other name gives 0.
DWORD GPageSpool::PageNumberOf(const std::string& file, DWORD jobNumber) {
    const size_t slash = file.rfind('/');
    const std::string leaf = file.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = leaf.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 8)
        return 0;
    DWORD base = 0;
    for (size_t i = 0; i < dot; ++i) {
        const char c = leaf[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return 0;
        base = base * 16 + DWORD(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return base ^ jobNumber;
}

bool GPageSpool::OpenPage(DWORD number, GCommand* pageStart) {
    const GPageStoreLock::Hold hold;
    // The previous page's store is released under the lock before the folder is checked, so a
    // failed open never leaves an old page open.
    store_.Release();
    // A spool that has given its folder up writes nothing more.
    if (folderFile_.empty())
        return false;
    // The page file and the font file share one base name and differ only by extension. The job
    // number XOR the page number keeps names apart across jobs in the same folder.
    const std::u16string base = Std(folder_) + Std(separator_) + Std(Radix16(JobNumber() ^ number));
    pageFileName_ = Kv(base + Std(extension_));
    fontFileName_ = Kv(base + Std(fontExtension_));
    auto* body = new GState(0);
    body->AddChild(new GStringAttribute(fontFileName_.toMultiByteText(), keys::kSpoolFontFile));
    body->AddChild(
        new GStringAttribute(Radix16(JobNumber()).toMultiByteText(), keys::kSpoolBuilderId));
    // A page file lost in a crash is given up with its job: it keeps no undo journal.
    auto* store = new GCommandCompositeOnDisk(pageFileName_, GCommandCompositeOnDisk::kDeleteFile,
                                              0, GCommandCompositeOnDisk::Journal::kNone);
    store_.Assign(store);
    // The store takes the body only when it opened cleanly; otherwise the body is deleted here, so
    // it never leaks.
    if (!store->HasError())
        store->SetBody(body);
    else
        delete body;
    if (!store->HasError())
        store->Append(GCountedPtr(pageStart));
    if (!store->HasError())
        store->Append(GCountedPtr(new GNullCommand(0)));
    if (store->HasError()) {
        NoteStoreFailure();
        return false;
    }
    return true;
}

void GPageSpool::NoteStoreFailure() {
    // Keeps only the first failure, so a later error does not hide the original cause.
    if (GCommandCompositeOnDisk* store = Store(); store && !failure_.known())
        failure_ = store->FileFailure();
}

GCommandCompositeOnDisk* GPageSpool::Store() const {
    return static_cast<GCommandCompositeOnDisk*>(store_.Get());
}

bool GPageSpool::Append(GCommand* command) {
    GCommandCompositeOnDisk* store = Store();
    if (!store)
        return false;
    const GPageStoreLock::Hold hold;
    // A store in error stores nothing more, so its state is asked once, after the append.
    store->Append(GCountedPtr(command));
    if (store->HasError()) {
        NoteStoreFailure();
        return false;
    }
    return true;
}

bool GPageSpool::ClosePage(GCommand* pageEnd) {
    GCommandCompositeOnDisk* store = Store();
    if (!store)
        return false;
    const GPageStoreLock::Hold hold;
    // A store in error takes nothing more; one that is not closes with its last state.
    store->Append(GCountedPtr(pageEnd));
    // Close runs only when the page end was stored. The closed store stays held until TakeStore,
    // DropStore or the next OpenPage.
    if (!store->HasError())
        store->Close();
    if (store->HasError()) {
        NoteStoreFailure();
        return false;
    }
    return true;
}

bool GPageSpool::RegisterFontFile() {
    GFontDatabase* database = builder_ ? builder_->GetFontDatabase() : nullptr;
    // With no builder or no font database there is nothing to register, and this counts as
    // success. A non-zero result from AddFontFile means the file was added.
    if (!database)
        return true;
    const GPageStoreLock::Hold hold;
    if (database->AddFontFile(fontFileName_) != 0)
        return true;
    if (!failure_.known())
        failure_ = database->WriteFailure();
    return false;
}

GCountedPtr GPageSpool::TakeStore() {
    // Copies the reference, then releases the spool's own, so the caller ends up with the store
    // and the spool with none.
    GCountedPtr store = store_;
    store_.Release();
    return store;
}

void GPageSpool::DropStore() {
    const GPageStoreLock::Hold hold;
    store_.Release();
}

GCommandComposite* GPageSpool::Replay() const {
    return static_cast<GCommandComposite*>(replay_.Get());
}

void GPageSpool::NewReplay() { replay_.Assign(new GCommandComposite(0)); }

void GPageSpool::AppendToReplay(MPersistentObject* command) {
    if (GCommandComposite* replay = Replay())
        replay->AddChild(command);
}

GCountedPtr GPageSpool::TakeReplay() {
    GCountedPtr replay = replay_;
    replay_.Release();
    return replay;
}

void GPageSpool::Reset() {
    {
        // A stored page that goes removes its file.
        const GPageStoreLock::Hold hold;
        pages_.clear();
        replay_.Release();
        store_.Release();
    }
    GiveFolderUp();
}

GCountedPtr GPageSpool::BlankPage(GState* settings) {
    auto* blank = new GCommandComposite(0);
    // The composite is held before its children are added. Null settings give a page start with no
    // state; otherwise the page start gets its own clone of the settings tree.
    GCountedPtr held(blank);
    blank->AddChild(
        new GPageStart(settings ? static_cast<GState*>(settings->CloneTree()) : nullptr, 0));
    blank->AddChild(new GPageEnd(0));
    return held;
}
