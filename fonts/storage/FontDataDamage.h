// The one judgement of a font data file (".tnd") as a whole: what its own values show to be
// damaged. The font DIMM dialogs mark a DIMM whose file is damaged and refuse to add such a
// file, and the host's fonts command names the same faults, so that no file is sound to one
// and damaged to the other. The readers of the font records stay lenient (they pass over
// a record they cannot read and go on): this says whether they had to.
//
// Sound means: at least the 36 bytes of a header; a directory (its length the second word)
// that holds every font's offset and fits the file; the title and creator inside the
// directory; each font record inside the file and after the directory, with its name,
// codes and selection text inside the file; and the trailer "TND".
#pragma once

#include "kv/KvWString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One sentence for each fault ("font 0 lies outside the file"), in the order of the file;
// empty for a sound file.
std::vector<std::string> FontDataFileDamage(const uint8_t* bytes, size_t size);

// The same of the file at a Windows path, read as the host reads a font data file: one that
// cannot be read (missing, a folder, larger than a font data file can be) has that one
// fault, the reason it cannot. A file the system fails to read (a failing disk) is not known
// to be damaged: that is told (fonts/storage/FontReadFailure.h) and said in readFailure
// ("cannot read 'PATH': Input/output error"), and no fault is answered.
std::vector<std::string> FontDataFileDamageAt(const KvWString& path, std::string& readFailure);
