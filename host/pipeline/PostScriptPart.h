// The PostScript part of a PostScript printer's job file, as Ghostscript reads it: what
// follows the job-control line that enters PostScript, up to the job-control footer (a job
// without job control is PostScript from its first byte). The bytes that are the printer's
// channel's and no PostScript are left out: the end-of-job byte (Ctrl-D, 0x04) before and
// after the job and the switch to the binary protocol (0x01 0x4D); under that protocol the
// quoted bytes are given back their plain form (0x01 0x44 is 0x04 again), and since the
// image data then stand in the file as raw bytes, the header says so ("%%DocumentData:
// Binary" for the driver's "Clean8Bit", which only quoting made true).
#pragma once

#include <cstdint>
#include <string>

class OutsideFileWriter;

namespace hostjob {

struct PostScriptPart {
    uint64_t bytes = 0;          // written
    bool binaryProtocol = false; // the job spoke the binary protocol
    bool endOfJobBytes = false;  // the job had a Ctrl-D before or after it
};

// The command's own file of the whole job, as its channel wrote it: read back through the
// descriptor that wrote it, never by its name, and only while it holds what was written.
struct JobFileWritten {
    int descriptor = -1; // open to read as well
    std::string path;    // for the messages
    uint64_t bytes = 0;  // the bytes the channel wrote
    uint32_t crc = 0;    // and their CRC-32 (KvCrc32)
};

// Writes the PostScript part of the job file through out; false with the reason. A file that
// does not hold what the channel wrote (cut, emptied or changed by its name since) fails,
// naming it, before anything of it is written.
bool WritePostScriptPart(const JobFileWritten& job, OutsideFileWriter& out, PostScriptPart& part,
                         std::string& problem);

// The plain form of bytes quoted by the binary protocol: 0x01 and the next byte become that
// byte with bit 6 flipped. quoted carries a 0x01 that ended the bytes before.
void UnquoteBinaryProtocol(const char* bytes, size_t count, bool& quoted, std::string& out);

} // namespace hostjob
