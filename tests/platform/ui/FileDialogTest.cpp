/*
 * Exercises the open-file dialog function against a scripted desktop. With no script set, a call
 * looks like a person cancelling and only records what was asked. With a script, the script's
 * answer is written back into the caller's OPENFILENAMEW record. The fixture builds an owner
 * window, two small files in a temporary directory, and a record with a two-entry filter, a
 * 1024-character buffer holding a starting pattern, and the multi-select flag. Each test installs
 * a script through desktop::setOpenFileScript before calling GetOpenFileNameW, and checks refusals
 * through CommDlgExtendedError.
 */
#include "platform/ui/FileDialog.h"
#include "UiTestSupport.h"
#include "platform/kernel/WinPath.h"
#include "tests/support/TempDir.h"

#include <fstream>

namespace {

class FileDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A popup window of the dialog class serves as owner, so the tests can see it disabled
        // while the dialog runs and enabled again afterwards.
        owner = CreateWindowExW(0, WC_DIALOGW, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
        // The files are real so that answers naming them pass the existence checks asked for by
        // OFN_PATHMUSTEXIST and OFN_FILEMUSTEXIST.
        for (const char* name : {"ARIAL.PFM", "COUR.PFM"})
            std::ofstream(dir.file(name)) << "PFM";
        // Scripted answers give the directory in its Windows form, converted from the temporary
        // directory's POSIX path.
        directory = platform::WinPath::fromPosix(dir.path());
        record.lStructSize = sizeof record;
        record.hwndOwner = owner;
        record.lpstrFilter = filter;
        record.nFilterIndex = 1;
        // Results land in the fixture's own buffer, where texts() reads them.
        record.lpstrFile = file;
        record.nMaxFile = 1024;
        record.lpstrTitle = u"\u0424\u0430\u0439\u043b\u044b";
        record.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
        // The buffer was zero-filled and the pattern is far shorter than 1024 characters, so the
        // pattern stays terminated; the first test expects it to reach the request as its file
        // text.
        std::u16string start = u"*.pfm;*.pcm;*.tnd";
        std::copy(start.begin(), start.end(), file);
    }
    // The texts of the file buffer up to its double zero.
    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> out;
        // Each step skips the text just added and its zero, and the loop stops at the empty text
        // of the double zero. For a directory-plus-two-names answer, the buffer
        // dir\0ARIAL.PFM\0COUR.PFM\0\0 yields three texts.
        for (const char16_t* at = file; *at; at += out.back().size() + 1)
            out.emplace_back(at);
        return out;
    }

    TempDir dir;
    std::u16string directory;
    HWND owner = nullptr;
    // Display texts and patterns alternate, each ending in a zero, and the literal's own
    // terminator makes the closing double zero; the first test expects two pairs.
    static constexpr char16_t filter[] = u"Fonts (*.pfm; *.pcm)\0*.pfm;*.pcm\0PFM (*.pfm)\0*.pfm\0";
    char16_t file[1024] = {};
    OPENFILENAMEW record{};
};

// The call returns false with extended error 0, as a cancel does, and the recorded request keeps
// every field the record asked for.
TEST_F(FileDialogTest, WithoutAScriptThePersonCancelsAndTheRequestIsRecorded) {
    EXPECT_FALSE(GetOpenFileNameW(&record));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    auto requests = desktop::openFileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].owner, owner);
    EXPECT_EQ(requests[0].title, u"\u0424\u0430\u0439\u043b\u044b");
    EXPECT_EQ(requests[0].filters,
              (std::vector<std::pair<std::u16string, std::u16string>>{
                  {u"Fonts (*.pfm; *.pcm)", u"*.pfm;*.pcm"}, {u"PFM (*.pfm)", u"*.pfm"}}));
    EXPECT_EQ(requests[0].filterIndex, 1u);
    EXPECT_EQ(requests[0].file, u"*.pfm;*.pcm;*.tnd");
    EXPECT_EQ(requests[0].flags & OFN_ALLOWMULTISELECT, OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(FileDialogTest, SeveralFilesComeAsTheDirectoryAndEachName) {
    bool ownerEnabled = true;
    desktop::setOpenFileScript([&](const desktop::OpenFileRequest&) {
        ownerEnabled = IsWindowEnabled(owner);
        // The lambda samples the owner's state while the dialog is open, then answers with two
        // names and filter index 2.
        return desktop::OpenFileAnswer{true, directory, {u"ARIAL.PFM", u"COUR.PFM"}, 2};
    });
    ASSERT_TRUE(GetOpenFileNameW(&record));
    EXPECT_FALSE(ownerEnabled) << "the dialog is modal over its owner";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(texts(), (std::vector<std::u16string>{directory, u"ARIAL.PFM", u"COUR.PFM"}));
    // nFileOffset skips the directory and its zero to reach the first name.
    EXPECT_EQ(record.nFileOffset, directory.size() + 1);
    EXPECT_EQ(record.nFilterIndex, 2u);

    // One file is its whole path, with the offsets of its name and extension.
    char16_t title[16] = {};
    record.lpstrFileTitle = title;
    record.nMaxFileTitle = 16;
    desktop::setOpenFileScript([&](const desktop::OpenFileRequest&) {
        return desktop::OpenFileAnswer{true, directory, {u"COUR.PFM"}, 0};
    });
    ASSERT_TRUE(GetOpenFileNameW(&record));
    // With one name the buffer holds the whole path, and nFileOffset is the same as for several
    // names. nFileExtension points just past the dot, at PFM.
    std::u16string path = directory + u"\\COUR.PFM";
    EXPECT_EQ(texts(), std::vector<std::u16string>{path});
    EXPECT_EQ(record.nFileOffset, directory.size() + 1);
    EXPECT_EQ(std::u16string(file + record.nFileExtension), u"PFM");
    EXPECT_EQ(std::u16string(title), u"COUR.PFM");
    EXPECT_EQ(record.nFilterIndex, 2u) << "kept when the answer names none";
}

// Each case is an answer the dialog would not accept: a missing file or directory, two names
// without OFN_ALLOWMULTISELECT, or no name at all. Each makes the call return false with no
// extended error.
TEST_F(FileDialogTest, AnswersTheDialogWouldRefuseAndShortBuffers) {
    struct Case {
        const char* what;
        DWORD flags;
        desktop::OpenFileAnswer answer;
    } refused[] = {
        {"a missing file",
         OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
         {true, directory, {u"NONE.PFM"}, 0}},
        {"a missing directory", OFN_PATHMUSTEXIST, {true, directory + u"\\none", {u"A.PFM"}, 0}},
        {"two names for one", OFN_EXPLORER, {true, directory, {u"ARIAL.PFM", u"COUR.PFM"}, 0}},
        {"no name", OFN_EXPLORER, {true, directory, {}, 0}},
    };
    for (const Case& c : refused) {
        record.Flags = c.flags;
        desktop::setOpenFileScript([&](const desktop::OpenFileRequest&) { return c.answer; });
        EXPECT_FALSE(GetOpenFileNameW(&record)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), 0u) << c.what << ": as if cancelled";
    }
    record.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    desktop::setOpenFileScript([&](const desktop::OpenFileRequest&) {
        return desktop::OpenFileAnswer{true, directory, {u"ARIAL.PFM", u"COUR.PFM"}, 0};
    });
    // Twelve characters are too few. The size needed is written into the first character: the
    // directory and its zero, ARIAL.PFM and its zero (10), COUR.PFM and its zero (9), and the
    // final zero.
    record.nMaxFile = 12;
    EXPECT_FALSE(GetOpenFileNameW(&record));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    EXPECT_EQ(file[0], directory.size() + 1 + 10 + 9 + 1) << "the characters needed";
    // An lStructSize of 12 is refused with CDERR_STRUCTSIZE.
    record.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameW(&record));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

} // namespace
