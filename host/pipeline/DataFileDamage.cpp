/*
 * Asks the driver server what is wrong with a data file and, when it names a problem, prefixes
 * that with the file's host path.
 */
#include "host/pipeline/DataFileDamage.h"

#include "kv/KvWString.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/drvrsrvr.h"

std::string dataFileProblem(const std::u16string& dataFile) {
    const std::string problem = GDriverServer::StoreProblem(
        KvWString(dataFile.data(), static_cast<uint32_t>(dataFile.size())));
    if (problem.empty())
        return {};
    return "its driver data file '" + platform::WinPath::toPosix(dataFile) + "' " + problem;
}
