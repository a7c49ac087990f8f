// The writer of the files a person names to the host: a regular file is replaced only by a
// whole new one, a device or a pipe is written where it is and never removed, and every
// failure names the file and the system's reason.
#include "platform/kernel/OutsideFile.h"

#include "tests/support/FileMarks.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in the folder, so that a test sees no new file left behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutsideFileWriter, ANewFileOrAnOldOneIsReplacedWholeAndKeepsItsMode) {
    TempDir dir;
    std::string problem;
    ASSERT_TRUE(writeOutsideFile(dir.file("new.rec"), "first", 5, problem)) << problem;
    EXPECT_EQ(Read(dir.file("new.rec")), "first");

    Write(dir.file("old.rec"), "an old record, longer than the new one");
    ASSERT_EQ(::chmod(dir.file("old.rec").c_str(), 0640), 0);
    // A second name of the old file sees the old bytes still: the new ones went to a new
    // file, never into the old one.
    ASSERT_EQ(::link(dir.file("old.rec").c_str(), dir.file("other-name.rec").c_str()), 0);
    ASSERT_TRUE(writeOutsideFile(dir.file("old.rec"), "new", 3, problem)) << problem;
    EXPECT_EQ(Read(dir.file("old.rec")), "new");
    EXPECT_EQ(Read(dir.file("other-name.rec")), "an old record, longer than the new one");
    struct stat about {};
    ASSERT_EQ(::stat(dir.file("old.rec").c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 0777, 0640u);

    // Through a link the file it leads to is replaced, and the link stays a link.
    ASSERT_EQ(::symlink("new.rec", dir.file("link.rec").c_str()), 0);
    ASSERT_TRUE(writeOutsideFile(dir.file("link.rec"), "linked", 6, problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.rec")));
    EXPECT_EQ(Read(dir.file("new.rec")), "linked");
    // A link to a name not yet taken, even through another link, stays a link: the file is
    // made where the links lead.
    ASSERT_EQ(::symlink("not-yet.rec", dir.file("ahead.rec").c_str()), 0);
    ASSERT_EQ(::symlink("ahead.rec", dir.file("ahead2.rec").c_str()), 0);
    ASSERT_TRUE(writeOutsideFile(dir.file("ahead2.rec"), "made", 4, problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(dir.file("ahead.rec")));
    EXPECT_TRUE(fs::is_symlink(dir.file("ahead2.rec")));
    EXPECT_EQ(Read(dir.file("not-yet.rec")), "made");

    // A file reached through the processes' folder is replaced whole as any other, not written
    // into where it stands: a longer old file kept its tail, and a failed command its bytes.
    const std::string viaProc = "/proc/self/root" + dir.file("old.rec");
    ASSERT_TRUE(writeOutsideFile(viaProc, "ok", 2, problem)) << problem;
    EXPECT_EQ(Read(dir.file("old.rec")), "ok");
    {
        OutsideFileWriter writer;
        ASSERT_TRUE(writer.begin(viaProc, problem)) << problem;
        EXPECT_FALSE(writer.writesStraight());
        ASSERT_TRUE(writer.write("given up", 8, problem)) << problem;
    }
    EXPECT_EQ(Read(dir.file("old.rec")), "ok");
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"ahead.rec", "ahead2.rec", "link.rec", "new.rec",
                                        "not-yet.rec", "old.rec", "other-name.rec"}));
}

TEST(OutsideFileWriter, WhatCannotBeWrittenIsNamedWithItsReason) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    Write(dir.file("file"), "x");
    const struct {
        std::string path;
        std::string says;
    } rows[] = {
        {"", "cannot write '': it names no file"},
        {dir.file("folder/"), "it names no file"},
        {dir.file("folder"), "cannot write '" + dir.file("folder") + "': it is a folder"},
        {dir.file("missing/x.rec"), "no folder '" + dir.file("missing") + "'"},
        {dir.file("file/x.rec"), "Not a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::string problem;
        EXPECT_FALSE(checkOutsideFileWritable(row.path, problem));
        EXPECT_NE(problem.find(row.says), std::string::npos) << problem;
        problem.clear();
        EXPECT_FALSE(writeOutsideFile(row.path, "x", 1, problem));
        EXPECT_NE(problem.find(row.says), std::string::npos) << problem;
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file", "folder"}));
}

// A device is written where it is: /dev/null takes the bytes, /dev/full refuses them with
// the system's reason, and neither is touched otherwise.
TEST(OutsideFileWriter, ADeviceIsWrittenStraightAndNeverRemoved) {
    for (const char* device : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(device);
        struct stat before {};
        if (::stat(device, &before) != 0 || !S_ISCHR(before.st_mode))
            GTEST_SKIP() << "no " << device;
        OutsideFileWriter writer;
        std::string problem;
        ASSERT_TRUE(writer.begin(device, problem)) << problem;
        EXPECT_TRUE(writer.writesStraight());
        EXPECT_EQ(writer.destination(), device);
        const bool full = std::string(device) == "/dev/full";
        EXPECT_EQ(writer.write("page", 4, problem), !full);
        if (full)
            EXPECT_EQ(problem, "cannot write '/dev/full': No space left on device");
        else
            EXPECT_TRUE(writer.finish(problem)) << problem;
        struct stat after {};
        ASSERT_EQ(::stat(device, &after), 0) << device << " is gone";
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
}

TEST(OutsideFileWriter, APipeIsWrittenStraight) {
    TempDir dir;
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        const std::string read = Read(pipe);
        ::_exit(read == "through the pipe" ? 0 : 1);
    }
    std::string problem;
    EXPECT_TRUE(writeOutsideFile(pipe, "through the pipe", 16, problem)) << problem;
    int status = -1;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// A write that fails half way (here the file may not grow past 1 KiB) and a writer given up
// leave the old file whole and nothing beside it.
TEST(OutsideFileWriter, AFailedOrCancelledWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string target = dir.file("settings.rec");
    Write(target, "the settings a person saved");

    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string record(4096, 'R');
        std::string problem;
        const bool written = writeOutsideFile(target, record.data(), record.size(), problem);
        ::_exit(!written && problem == "cannot write '" + target + "': File too large" ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure and its reason";
    EXPECT_EQ(Read(target), "the settings a person saved");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.rec"});

    {
        OutsideFileWriter writer;
        std::string problem;
        ASSERT_TRUE(writer.begin(target, problem)) << problem;
        EXPECT_FALSE(writer.writesStraight());
        EXPECT_NE(writer.destination(), target);
        EXPECT_EQ(fs::path(writer.destination()).parent_path(), fs::path(dir.path()));
        ASSERT_TRUE(writer.write("half a rec", 10, problem)) << problem;
        EXPECT_EQ(Read(target), "the settings a person saved") << "not before finish";
    } // given up
    EXPECT_EQ(Read(target), "the settings a person saved");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.rec"});
}

// A file of the process's own goes with it when a signal ends the process, which then ends
// as the signal ends it; so does a folder of its own (a job's spool) with the files in it.
TEST(OwnFile, ASignalThatEndsTheProcessTakesItsOwnFileAlong) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const pid_t child = ::fork();
        if (child == 0) {
            OwnFile own;
            OwnFolder spool;
            int error = 0;
            if (!own.make(dir.path(), "job.prn", error) ||
                ::write(own.descriptor(), "page", 4) != 4 ||
                !spool.make(dir.path(), "tarnspool", error))
                ::_exit(1);
            for (const char* page : {"/1.rpg", "/1.rft", "/2.rpg"})
                Write(spool.path() + page, "page");
            ::kill(::getpid(), signal);
            ::_exit(2);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "ended with " << status;
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
    }
}

// A process that makes an own file of the stem in folder and is killed before it can remove
// it: its id.
pid_t KilledOwnFileMaker(const std::string& folder, const std::string& stem) {
    const pid_t child = ::fork();
    if (child == 0) {
        OwnFile own;
        int error = 0;
        if (own.make(folder, stem, error) && ::write(own.descriptor(), "a killed job", 12) == 12)
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    return child;
}

// What a process ended outright left goes at the next making of an own file of any stem
// there: a file of exactly the form, of this user's, with the mark of what the program made,
// whose lock nobody holds and whose maker cannot live (no process has its id, or the one that
// has it now is another). A name alone tells nothing: a person's file of the form, another
// user's leftover, one someone holds, one whose maker lives and names not exactly of the form
// stay, whatever they hold.
TEST(OwnFile, WhatAKilledProcessLeftGoesAtTheNextMakingOfAnOwnFileThere) {
    TempDir dir;
    // The other's is made aside: the making of the first would take it.
    fs::create_directory(dir.file("aside"));
    const pid_t otherGone = KilledOwnFileMaker(dir.file("aside"), "other.prn");
    const pid_t gone = KilledOwnFileMaker(dir.path(), "job.prn");
    ASSERT_EQ(Names(dir.file("aside")).size(), 1u);
    const std::string otherLeft = Names(dir.file("aside"))[0];
    fs::rename(dir.file("aside/" + otherLeft), dir.file(otherLeft));
    const std::vector<std::string> killed = Names(dir.path());
    ASSERT_EQ(killed.size(), 3u);
    const std::string left = killed[0];
    ASSERT_EQ(killed[1], otherLeft);
    EXPECT_EQ(left.rfind(".job.prn." + std::to_string(gone) + "-", 0), 0u) << left;
    EXPECT_EQ(otherLeft.rfind(".other.prn." + std::to_string(otherGone) + "-", 0), 0u) << otherLeft;
    if (!KeepsMarks(dir.path()))
        GTEST_SKIP() << "the file system here keeps no marks of a file's own";
    // A file this process makes and keeps: its maker lives.
    OwnFile living;
    int error = 0;
    ASSERT_TRUE(living.make(dir.file("aside"), "live.prn", error)) << std::strerror(error);

    const std::string dead = std::to_string(otherGone), alive = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    enum Made { kByKilled, kByLiving, kByPerson };
    const bool root = ::geteuid() == 0;
    const struct {
        std::string name;
        Made made;
        bool goes;
        uid_t owner = 0; // another user's when not 0 (the test runs as root)
        bool held = false;
    } rows[] = {
        // A leftover whose process id a live process has now (after a restart, say).
        {".job.prn." + alive + "-1~", kByKilled, true},
        {".job.prn." + self + "-2~", kByKilled, true},
        {".job.prn." + dead + "-3~", kByKilled, false, 0, true}, // someone holds it
        {".job.prn." + self + "-4~", kByLiving, false},          // its maker lives
        // A person's files of the form: a dated copy, and one of a process id that is gone.
        {".notes.txt.2024-12~", kByPerson, false},
        {".job.prn." + dead + "-5~", kByPerson, false},
        {".job.prn." + dead + "-6~", kByPerson, false},
        // Other users' (process 1 lives, and is not their maker).
        {".budget.1-1~", kByKilled, false, 4242},
        {".job.prn." + dead + "-7~", kByKilled, false, 4242},
        // Not exactly of the form.
        {".job.prn.notes~", kByKilled, false},
        {".job.prn.0" + dead + "-0~", kByKilled, false},  // a process id with a leading zero
        {".job.prn." + dead + "-00~", kByKilled, false},  // so the count
        {".job.prn.+" + dead + "-0~", kByKilled, false},  // a sign
        {".job.prn." + dead + "-0", kByKilled, false},    // no mark of the end
        {"job.prn." + dead + "-0~", kByKilled, false},    // not hidden
        {".." + dead + "-0~", kByKilled, false},          // no stem
        {".job.prn." + dead + "-0-1~", kByKilled, false}, // more than a count
    };
    std::vector<int> holders;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.owner != 0 && !root)
            continue;
        Write(dir.file(row.name), row.name == ".job.prn." + dead + "-6~" ? "" : "a person's");
        if (row.made != kByPerson) {
            ASSERT_TRUE(CopyMarks(row.made == kByKilled ? dir.file(left) : living.path(),
                                  dir.file(row.name)));
        }
        if (row.owner != 0) {
            ASSERT_EQ(::chown(dir.file(row.name).c_str(), row.owner, row.owner), 0);
        }
        if (row.held) {
            holders.push_back(::open(dir.file(row.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(holders.back(), LOCK_EX), 0);
        }
    }
    Write(dir.file("job.prn"), "the target");

    OwnFile own;
    ASSERT_TRUE(own.make(dir.path(), "job.prn", error)) << std::strerror(error);
    const std::vector<std::string> after = Names(dir.path());
    EXPECT_EQ(std::count(after.begin(), after.end(), left), 0) << left << " is left";
    EXPECT_EQ(std::count(after.begin(), after.end(), otherLeft), 0)
        << "a leftover of another stem goes with the next write beside any target";
    for (const auto& row : rows) {
        if (row.owner == 0 || root) {
            EXPECT_EQ(std::count(after.begin(), after.end(), row.name), row.goes ? 0 : 1)
                << row.name;
        }
    }
    EXPECT_EQ(std::count(after.begin(), after.end(), "job.prn"), 1);
    const std::string mine = fs::path(own.path()).filename().string();
    EXPECT_EQ(mine.rfind(".job.prn." + self + "-", 0), 0u) << mine;
    for (const int holder : holders)
        ::close(holder);
}

// A stem of any length makes a name a folder takes: cut, at a character's boundary, so that
// the name stays UTF-8 text, and the same stem finds the files a killed process left.
TEST(OwnFile, ALongStemIsCutToANameAFolderTakes) {
    TempDir dir;
    // One byte, then two-byte characters: a cut by bytes alone would split one.
    std::string stem = "j";
    for (int i = 0; i < 140; ++i)
        stem += "\u0436";
    stem += ".prn";
    OwnFile own;
    int error = 0;
    ASSERT_TRUE(own.make(dir.path(), stem, error)) << std::strerror(error);
    const std::string name = fs::path(own.path()).filename().string();
    EXPECT_LE(name.size(), 255u);
    const std::string kept = name.substr(1, name.find('.', 1) - 1);
    EXPECT_GE(kept.size(), 150u);
    EXPECT_EQ(stem.rfind(kept, 0), 0u) << "the stem's beginning";
    EXPECT_EQ(kept.size() % 2, 1u) << "whole characters after the first byte";
}

// The files kept from every write (the machine's store and the files its database keeps
// beside it) are refused by any name that leads to them, before anything is made, and are
// left as they were; a file beside them is written as any other.
TEST(OutsideFileWriter, AKeptFileIsRefusedByEveryNameThatLeadsToIt) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    Write(dir.file("store.db"), "the store");
    keepFromOutsideWrites(dir.file("store.db"), "the machine's store 'store.db'");
    keepFromOutsideWrites(dir.file("store.db-wal"), "the write-ahead log of the store");
    ASSERT_EQ(::symlink("store.db", dir.file("link.db").c_str()), 0);
    ASSERT_EQ(::symlink(".", dir.file("here").c_str()), 0);
    ASSERT_EQ(::link(dir.file("store.db").c_str(), dir.file("second.db").c_str()), 0);
    ASSERT_EQ(::symlink("store.db-wal", dir.file("ahead.db").c_str()), 0);
    const struct {
        std::string path;
        const char* says;
    } rows[] = {
        {dir.file("store.db"), "it is the machine's store 'store.db'"},
        {dir.file("sub/../store.db"), "it is the machine's store 'store.db'"},
        {dir.file("here/store.db"), "it is the machine's store 'store.db'"},
        {dir.file("link.db"), "it is the machine's store 'store.db'"},
        {dir.file("second.db"), "it is the machine's store 'store.db'"},
        // Not there yet: told by its name.
        {dir.file("here/store.db-wal"), "it is the write-ahead log of the store"},
        {dir.file("ahead.db"), "it is the write-ahead log of the store"},
    };
    const std::vector<std::string> before = Names(dir.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(keptFileAt(row.path), std::string(row.says).substr(6));
        std::string problem;
        EXPECT_FALSE(checkOutsideFileWritable(row.path, problem));
        EXPECT_EQ(problem, "cannot write '" + row.path + "': " + row.says);
        problem.clear();
        EXPECT_FALSE(writeOutsideFile(row.path, "a job", 5, problem));
        EXPECT_EQ(problem, "cannot write '" + row.path + "': " + row.says);
        problem.clear();
        EXPECT_FALSE(prepareOutsideFile(row.path, problem));
        EXPECT_EQ(problem, "cannot write '" + row.path + "': " + row.says);
    }
    EXPECT_EQ(Read(dir.file("store.db")), "the store");
    EXPECT_EQ(Names(dir.path()), before);
    std::string problem;
    EXPECT_TRUE(writeOutsideFile(dir.file("store.db-old"), "a job", 5, problem)) << problem;
    EXPECT_EQ(keptFileAt(dir.file("store.db-old")), "");
    // The file a descriptor is open on, as a shell opens standard output on it.
    const int opened = ::open(dir.file("second.db").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(keptFileOpenOn(opened), "the machine's store 'store.db'");
    ::close(opened);
    const int other = ::open(dir.file("store.db-old").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(keptFileOpenOn(other), "");
    ::close(other);
}

// While the files written are held, each is whole and flushed beside its target, and the
// target is as it was until the command succeeded: then each takes its target's place, in
// the order they were finished. Given up, they go and the targets stay. Standard output is
// written straight all the same.
TEST(OutsideFileWriter, HeldFilesTakeTheirPlacesOnlyOnceTheCommandSucceeded) {
    TempDir dir;
    const std::string picture = dir.file("page.png"), record = dir.file("new.rec");
    Write(picture, "the picture a person kept");
    std::string problem;
    for (const bool succeeded : {false, true}) {
        SCOPED_TRACE(succeeded ? "succeeded" : "failed");
        holdFinishedOutsideFiles();
        ASSERT_TRUE(writeOutsideFile(picture, "a first picture", 15, problem)) << problem;
        ASSERT_TRUE(writeOutsideFile(picture, "a second picture", 16, problem)) << problem;
        ASSERT_TRUE(writeOutsideFile(record, "a record", 8, problem)) << problem;
        EXPECT_EQ(Read(picture), "the picture a person kept");
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(Names(dir.path()).size(), 4u) << "the held files beside the targets";
        if (succeeded) {
            EXPECT_TRUE(putHeldOutsideFilesInPlace(problem)) << problem;
        } else {
            dropHeldOutsideFiles();
        }
        EXPECT_EQ(Read(picture), succeeded ? "a second picture" : "the picture a person kept");
        EXPECT_EQ(Read(record), succeeded ? "a record" : "");
        EXPECT_EQ(Names(dir.path()), succeeded ? (std::vector<std::string>{"new.rec", "page.png"})
                                               : std::vector<std::string>{"page.png"});
    }
    // Held no more: a file takes its place as it is finished.
    ASSERT_TRUE(writeOutsideFile(record, "another", 7, problem)) << problem;
    EXPECT_EQ(Read(record), "another");
    EXPECT_TRUE(putHeldOutsideFilesInPlace(problem)) << "nothing held";
}

// Two processes write into one folder: the files one holds, finished, until its command
// succeeded are its own as long as the new files it writes, and the other's sweep of what
// killed writers left takes none of them.
TEST(OutsideFileWriter, AnotherProcessesSweepLeavesHeldFilesWhole) {
    TempDir dir;
    Write(dir.file("page-1.png"), "an old picture");
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        std::string problem;
        holdFinishedOutsideFiles();
        for (const char* page : {"page-1.png", "page-2.png", "page-3.png"})
            if (!writeOutsideFile(dir.file(page), page, std::strlen(page), problem))
                ::_exit(1);
        char byte = 0;
        if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1)
            ::_exit(2);
        ::_exit(putHeldOutsideFilesInPlace(problem) ? 0 : 3);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(Names(dir.path()).size(), 4u) << "the held files beside the old one";
    // The other process writes beside them, and sweeps as it does.
    std::string problem;
    EXPECT_TRUE(writeOutsideFile(dir.file("other.png"), "other", 5, problem)) << problem;
    OwnFile other;
    int error = 0;
    EXPECT_TRUE(other.make(dir.path(), "other.png", error)) << std::strerror(error);
    other.remove();
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = -1;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the held files could not be put in place: " << status;
    for (const char* page : {"page-1.png", "page-2.png", "page-3.png"})
        EXPECT_EQ(Read(dir.file(page)), page);
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"other.png", "page-1.png", "page-2.png", "page-3.png"}));
    for (const int end : {ready[0], ready[1], go[0], go[1]})
        ::close(end);
}

// A command's held files take their places all or none: when one cannot take its place (here a
// folder came at its target's name), those put in place before it are put back as they were,
// a target that was not there goes again, and so does the folder made for them; the failure
// names the file. A file that took its place is a person's: it carries no mark of the
// program's.
TEST(OutsideFileWriter, HeldFilesTakeTheirPlacesAllOrNone) {
    TempDir dir;
    const std::string pictures = dir.file("pictures"), made = dir.file("pictures/made");
    fs::create_directory(pictures);
    ASSERT_EQ(::symlink("page-1.png", dir.file("pictures/link.png").c_str()), 0);
    Write(dir.file("pictures/page-1.png"), "an old first page");
    Write(dir.file("pictures/page-3.png"), "an old third page");
    const std::vector<std::string> before = Names(pictures);
    std::string problem;
    holdFinishedOutsideFiles();
    int error = 0;
    ASSERT_TRUE(makeOutsideFolder(made, error)) << std::strerror(error);
    for (const char* page : {"page-1.png", "page-2.png", "made/page-1.png", "link.png",
                             "page-3.png", "page-4.png", "made/page-2.png"})
        ASSERT_TRUE(writeOutsideFile(pictures + "/" + page, page, std::strlen(page), problem))
            << problem;
    fs::remove(dir.file("pictures/page-3.png"));
    fs::create_directory(dir.file("pictures/page-3.png"));
    Write(dir.file("pictures/page-3.png/inside"), "what a person put there");
    EXPECT_FALSE(putHeldOutsideFilesInPlace(problem));
    EXPECT_EQ(problem, "cannot write '" + pictures + "/page-3.png': Is a directory");
    EXPECT_EQ(Read(dir.file("pictures/page-1.png")), "an old first page");
    EXPECT_TRUE(fs::is_symlink(dir.file("pictures/link.png")));
    EXPECT_EQ(Names(pictures), before) << "nothing new is left, nothing old kept aside";
    EXPECT_EQ(Read(dir.file("pictures/page-3.png/inside")), "what a person put there");

    fs::remove_all(dir.file("pictures/page-3.png"));
    holdFinishedOutsideFiles();
    for (const char* page : {"page-1.png", "page-2.png", "page-3.png"})
        ASSERT_TRUE(writeOutsideFile(pictures + "/" + page, page, std::strlen(page), problem))
            << problem;
    EXPECT_TRUE(putHeldOutsideFilesInPlace(problem)) << problem;
    for (const char* page : {"page-1.png", "page-2.png", "page-3.png"}) {
        EXPECT_EQ(Read(pictures + "/" + page), page);
        char mark[256];
        EXPECT_LT(::listxattr((pictures + "/" + page).c_str(), mark, sizeof mark), 1) << page;
    }
    EXPECT_EQ(Names(pictures),
              (std::vector<std::string>{"link.png", "page-1.png", "page-2.png", "page-3.png"}));
}

// The files a spool makes in its folder (here its pages): a sweep takes only these.
bool SpoolPage(std::string_view name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".rpg";
}

// What a process ended outright left of its folders goes, with the files in them, at the
// next sweep of their parent, judged as an own file's leftover is: of this user's, with the
// mark of what the program made, its lock free, its maker unable to live (whoever has its id
// now). A folder in use (its lock held), one whose maker lives, one without the mark (a
// person's), another user's, one that holds a folder or any file its maker does not make,
// another stem's, names not exactly of the form, and a folder the sweeping process made itself
// stay, whole.
TEST(OwnFolder, WhatAKilledProcessLeftGoesAtTheNextSweepOfItsParent) {
    TempDir dir;
    const auto killedOwner = [&](const std::string& stem) {
        const pid_t child = ::fork();
        if (child == 0) {
            OwnFolder own;
            int error = 0;
            if (own.make(dir.path(), stem, error)) {
                Write(own.path() + "/1.rpg", "page");
                ::kill(::getpid(), SIGKILL);
            }
            ::_exit(1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        return child;
    };
    const pid_t gone = killedOwner("tarnspool");
    const pid_t otherGone = killedOwner("otherspool");
    const std::vector<std::string> killed = Names(dir.path());
    ASSERT_EQ(killed.size(), 2u);
    const std::string otherLeft = killed[0], left = killed[1];
    EXPECT_EQ(left.rfind("tarnspool-" + std::to_string(gone) + "-", 0), 0u) << left;
    EXPECT_EQ(Names(dir.file(left)), std::vector<std::string>{"1.rpg"});
    if (!KeepsMarks(dir.path()))
        GTEST_SKIP() << "the file system here keeps no marks of a folder's own";
    OwnFolder mine;
    int error = 0;
    ASSERT_TRUE(mine.make(dir.path(), "tarnspool", error)) << std::strerror(error);
    const std::string dead = std::to_string(otherGone), alive = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    enum Made { kByKilled, kByLiving, kByPerson };
    const bool root = ::geteuid() == 0;
    const struct {
        std::string name;
        std::vector<std::string> files; // a name ending in '/' is a folder
        bool goes;
        Made made = kByKilled;
        uid_t owner = 0; // another user's when not 0 (the test runs as root)
    } rows[] = {
        {"tarnspool-" + dead + "-1-AbCd12", {"1.rpg", "2.rpg"}, true},
        {"tarnspool-" + dead + "-2-AbCd12", {}, true},
        // Whoever has the id now, its maker is gone.
        {"tarnspool-" + alive + "-3-AbCd12", {"1.rpg"}, true},
        {"tarnspool-" + self + "-4-AbCd12", {}, true},
        {"tarnspool-" + self + "-5-AbCd12", {"1.rpg"}, false, kByLiving},
        {"tarnspool-" + dead + "-6-AbCd12", {"1.rpg"}, false, kByPerson},
        {"tarnspool-" + dead + "-7-AbCd12", {}, false, kByPerson},
        {"tarnspool-" + dead + "-8-AbCd12", {"1.rpg"}, false, kByKilled, 4242},
        {"tarnspool-" + dead + "-9-Dead01", {"1.rpg", "thesis.txt"}, false},
        {"tarnspool-" + dead + "-10-AbCd12", {"1.rpg", "inner/"}, false},
        {"tarnspool-" + dead + "-11-AbCd12", {"notes.rpg~"}, false},
        {"tarnspool-0" + dead + "-12-AbCd12", {"1.rpg"}, false},
        {"tarnspool-" + dead + "-013-AbCd12", {"1.rpg"}, false},
        {"tarnspool--" + dead + "-14-AbCd12", {"1.rpg"}, false},
        {"tarnspool-" + dead + "-15-AbCd", {"1.rpg"}, false},
        {"tarnspool-" + dead + "-16-AbCd1_", {"1.rpg"}, false},
        {"tarnspool-" + dead + "-17-AbCd123", {"1.rpg"}, false},
        {"tarnspool-" + dead + "-AbCd12", {"1.rpg"}, false},
        {"tarnspooler-" + dead + "-18-AbCd12", {"1.rpg"}, false},
    };
    for (const auto& row : rows) {
        if (row.owner != 0 && !root)
            continue;
        fs::create_directory(dir.file(row.name));
        for (const std::string& file : row.files)
            if (file.back() == '/')
                fs::create_directory(dir.file(row.name + "/" + file));
            else
                Write(dir.file(row.name + "/" + file), "page");
        if (row.made != kByPerson) {
            ASSERT_TRUE(
                CopyMarks(row.made == kByKilled ? dir.file(left) : mine.path(), dir.file(row.name)))
                << row.name;
        }
        if (row.owner != 0) {
            ASSERT_EQ(::chown(dir.file(row.name).c_str(), row.owner, row.owner), 0);
        }
    }
    // A folder of a process that is gone, but which someone holds still.
    const std::string held = "tarnspool-" + dead + "-20-AbCd12";
    fs::create_directory(dir.file(held));
    Write(dir.file(held) + "/1.rpg", "page");
    ASSERT_TRUE(CopyMarks(dir.file(left), dir.file(held)));
    const int holder = ::open(dir.file(held).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string aFile = "tarnspool-" + dead + "-21-AbCd12";
    Write(dir.file(aFile), "a file of the name");

    removeOwnFolderLeftovers(dir.path(), "tarnspool", SpoolPage);
    const std::vector<std::string> after = Names(dir.path());
    EXPECT_EQ(std::count(after.begin(), after.end(), left), 0) << "the leftover is gone";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.owner != 0 && !root)
            continue;
        EXPECT_EQ(fs::exists(dir.file(row.name)), !row.goes);
        for (const std::string& file : row.files)
            EXPECT_EQ(fs::exists(dir.file(row.name + "/" + file)), !row.goes) << file;
    }
    for (const std::string& stays :
         {held, aFile, otherLeft, fs::path(mine.path()).filename().string()})
        EXPECT_EQ(std::count(after.begin(), after.end(), stays), 1) << stays;
    EXPECT_TRUE(fs::exists(dir.file(held) + "/1.rpg")) << "what is in use is left whole";
    ::close(holder);
}

// A folder or file of the process's own that cannot be opened or locked (every descriptor in
// use) is not made: nothing would keep another process's sweep from it. The making fails with
// the system's reason, and leaves nothing.
TEST(OwnFolder, OneThatCannotBeOpenedAndLockedIsNotMade) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        const struct rlimit few = {64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            ::_exit(10);
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        OwnFolder folder;
        OwnFile file;
        int folderError = 0, fileError = 0;
        const bool folderMade = folder.make(dir.path(), "tarnspool", folderError);
        const bool fileMade = file.make(dir.path(), "job.prn", fileError);
        ::_exit(folderMade              ? 1
                : fileMade              ? 2
                : folderError != EMFILE ? 3
                : fileError != EMFILE   ? 4
                                        : 0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the folder was made, 2: the file, 3 and 4: another "
                                         "reason than that no descriptor is left";
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

// On a file system whose listings tell no entry's type (ext4 made without it) the sweeps ask
// for each entry's: a leftover folder that holds a folder is still left whole, and one of
// pages still goes, as does an own file a killed writer left. The disk is mounted where only
// a child process sees it.
TEST(OwnFolder, AFileSystemThatTellsNoEntryTypesIsAskedForEach) {
    TempDir dir;
    const pid_t exited = ::fork();
    if (exited == 0)
        ::_exit(0);
    ::waitpid(exited, nullptr, 0);
    const std::string gone = std::to_string(exited);
    const std::string image = dir.file("disk.img"), disk = dir.file("disk");
    fs::create_directory(disk);
    std::ofstream(image).close();
    fs::resize_file(image, 4 << 20);
    if (std::system(("mkfs.ext4 -q -F -O ^filetype,^has_journal '" + image + "' >/dev/null 2>&1")
                        .c_str()) != 0)
        GTEST_SKIP() << "no ext4 disk can be made here";
    // The marks of what the program made, taken from what a killed process left.
    fs::create_directory(dir.file("marks"));
    KilledOwnFileMaker(dir.file("marks"), "job.prn");
    ASSERT_EQ(Names(dir.file("marks")).size(), 1u);
    const std::string marked = dir.file("marks/" + Names(dir.file("marks"))[0]);
    const std::string nested = "tarnspool-" + gone + "-0-AbCd12";
    const std::string pages = "tarnspool-" + gone + "-1-AbCd12";
    const std::string written = ".job.prn." + gone + "-0~";
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            std::system(("mount -o loop '" + image + "' '" + disk + "' 2>/dev/null").c_str()) != 0)
            ::_exit(77);
        fs::create_directories(disk + "/" + nested + "/inner");
        fs::create_directory(disk + "/" + pages);
        for (const std::string& file :
             {nested + "/1.rpg", pages + "/1.rpg", pages + "/2.rpg", written})
            Write(disk + "/" + file, "page");
        for (const std::string& made : {nested, pages, written})
            if (!CopyMarks(marked, disk + "/" + made))
                ::_exit(79);
        bool typesTold = false;
        if (DIR* listing = ::opendir(disk.c_str())) {
            while (const dirent* entry = ::readdir(listing))
                typesTold = typesTold || entry->d_type != DT_UNKNOWN;
            ::closedir(listing);
        }
        removeOwnFolderLeftovers(disk, "tarnspool", SpoolPage);
        OwnFile own;
        int error = 0;
        const bool made = own.make(disk, "other.prn", error);
        own.remove();
        std::ofstream listed(dir.file("left.txt"));
        for (const auto& entry : fs::recursive_directory_iterator(disk))
            listed << fs::relative(entry.path(), disk).string() << "\n";
        listed.close();
        ::umount2(disk.c_str(), 0);
        ::_exit(typesTold ? 78 : made ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no disk of the test's own can be mounted here";
    ASSERT_NE(WEXITSTATUS(status), 78) << "the disk told the entries' types";
    if (WEXITSTATUS(status) == 79)
        GTEST_SKIP() << "the disk of the test's own keeps no marks";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no own file could be made there";
    std::vector<std::string> left;
    std::istringstream lines(Read(dir.file("left.txt")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("lost+found", 0) != 0)
            left.push_back(line);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{nested, nested + "/1.rpg", nested + "/inner"}));
}

// A file named as standard output gets the descriptor standard output was open on, and
// what the process prints after the file was prepared goes to standard error: the file's
// bytes are all that follows on standard output.
TEST(OutsideFileWriter, StandardOutputCarriesTheFilesBytesAlone) {
    TempDir dir;
    const std::string output = dir.file("output"), errors = dir.file("errors");
    for (const std::string name : {"-", "/dev/stdout", "/dev/fd/1", "output"}) {
        SCOPED_TRACE(name);
        // The child would write out what the test program had not yet flushed.
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
                ::chdir(dir.path().c_str()) != 0)
                ::_exit(3);
            std::printf("before, ");
            std::string problem;
            if (!prepareOutsideFile(name, problem))
                ::_exit(1);
            std::printf("a listing\n");
            const bool written = writeOutsideFile(name, "the job", 7, problem);
            std::printf("after\n");
            std::fflush(stdout);
            ::_exit(written ? 0 : 2);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Read(output), "before, the job");
        EXPECT_EQ(Read(errors), "a listing\nafter\n");
    }
    // A closed standard output is named as the reason, before any work.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(1);
        std::string problem;
        ::_exit(!prepareOutsideFile("-", problem) &&
                        problem == "cannot write '-': Bad file descriptor"
                    ? 0
                    : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
