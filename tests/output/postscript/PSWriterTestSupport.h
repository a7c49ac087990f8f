// A writer over a sink that records every flush, and the outside programs the PostScript
// tests check the writer's bytes with.
#pragma once

#include "output/postscript/GPSWriter.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

class RecordingPSSink final : public GPSWriterSink {
public:
    DWORD GetSinkStatus() override { return 0; }
    void WriteToChannel(const uint8_t* data, DWORD count) override {
        flushes.emplace_back(reinterpret_cast<const char*>(data), count);
        bytes.append(reinterpret_cast<const char*>(data), count);
    }

    std::vector<std::string> flushes;
    std::string bytes;
};

struct PSWriterFixture {
    RecordingPSSink sink;
    GPSWriter writer{&sink};

    // Everything written so far, the buffer flushed.
    std::string Out() {
        writer.Flush();
        return sink.bytes;
    }
    // What was written since the last call.
    std::string Take() {
        std::string all = Out();
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

private:
    size_t taken_ = 0;
};

struct CommandResult {
    int exitCode;
    std::string output; // standard output and error
};

// Runs a shell command and collects what it prints.
inline CommandResult RunCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
