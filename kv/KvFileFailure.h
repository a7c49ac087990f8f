// What a file met when a system call on it failed: the file's name, the system's error number
// (errno) and whether the call read. A file keeps the first such failure; the stores and
// spools that own files hand it on, so that whoever asked for the work can say which file
// could not be read or written and why, in the system's words.
#pragma once

#include <string>

struct KvFileFailure {
    // The file's name as it was opened (a file system name).
    std::string file;
    // 0 while no system call failed.
    int systemError = 0;
    // The call read the file; otherwise it opened, wrote, closed or removed it.
    bool reading = false;
    // The call made a folder in the file, itself a folder (a job's spool in the printer's
    // temporary folder).
    bool makingFolder = false;
    // What stands at the file's name is not the file the program made there: a link, or
    // another file put in its place (systemError says what the check met: EEXIST when the
    // file was to be made, ELOOP for a symbolic link, ESTALE for another file).
    bool notOwn = false;

    bool known() const { return systemError != 0; }
};
