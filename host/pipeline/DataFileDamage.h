// The driver's own judgement of a driver data file, for the host program (host/DriverModule.h
// declares the same function, which this layer gives it: the rest of the host uses only the
// platform) and for the job commands (pipeline, render): a printer whose driver reads its
// model from the file is served, or refused for the reason said here, whichever command
// meets it.
#pragma once

#include <string>

// Why the driver cannot serve a printer from the data file (a Windows or host path, as the
// driver's registration names it), in a sentence that names the file by its host path: "its
// driver data file '/x/odd.dat' cannot be read: it is no regular file (a pipe)", "... is
// damaged: ...". Empty when the file serves.
std::string dataFileProblem(const std::u16string& dataFile);
