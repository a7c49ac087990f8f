// The host program's subcommands. Each takes the arguments after its name and answers
// the program's exit code: 0 done, 1 failed (the reason on standard error), 2 bad usage.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Reports bad usage of a subcommand and answers kExitUsage.
int usageError(const std::string& command, const std::string& message);

// module [PATH]: loads the module (TARNUI.DLL beside the host unless a path is given),
// lists its exports and unloads it.
int moduleCommand(const Arguments& arguments);
