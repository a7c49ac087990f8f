// A font file the driver reads for itself (a DIMM's font data file, a PFM or PCM file it
// imports) that is there and that the disk failed to read. What the driver made of it lacks
// what could not be read, and the dialogs have no words of their own for it (they would call
// it a file with errors in format, or show a DIMM without its fonts): it is told to whoever
// runs the driver, as a failed read of a face of the machine is (platform/gdi/FontFailure.h),
// so that what ran the dialog fails, naming the file and the system's reason.
#pragma once

#include "kv/KvFileFailure.h"

#include <string>

// Whether a system error of opening or reading a file that was asked for by its path is the
// system failing to read a file that is there (a failing disk, a file it may not read), not
// the file's missing.
bool IsFontFileReadFailure(int systemError);

// Tells of a failed read of the file at path (a POSIX path), and answers the sentence told:
// "cannot read 'PATH': REASON".
std::string NoteFontFileReadFailure(const std::string& path, int systemError);
// The same of a file's failure, when it is a read's (its opening to read among them) of a
// file that is there; nothing otherwise.
void NoteFontFileReadFailure(const KvFileFailure& failure);

// Tells of a font data file the system failed to write (a POSIX path, the system's error
// number): the person sees it in a message box with the file and the reason, as a failed
// write of the printer's settings is shown, and what ran the dialog fails naming it, as after
// a failed read. Never as a file with errors in format: the file picked is sound.
void TellFontFileWriteFailure(const std::string& path, int systemError);
