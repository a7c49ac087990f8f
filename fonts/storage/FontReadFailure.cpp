/*
 * Classifies system error numbers from opening or reading font files and reports failures: reads
 * go to the platform's font failure record with the system's reason, and failed writes are also
 * shown in a message box through the font UI services.
 */
#include "fonts/storage/FontReadFailure.h"

#include "fonts/storage/GFontUIServices.h"
#include "kv/KvWString.h"
#include "platform/gdi/FontFailure.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"

#include <cerrno>
#include <cstring>

bool IsFontFileReadFailure(int systemError) {
    // Zero, a missing file and a missing directory are the only values not counted, so permission
    // and I/O errors count.
    return systemError != 0 && systemError != ENOENT && systemError != ENOTDIR;
}

std::string NoteFontFileReadFailure(const std::string& path, int systemError) {
    platform::noteFontFileReadFailure(path, systemError);
    return "cannot read '" + path + "': " + std::strerror(systemError);
}

void NoteFontFileReadFailure(const KvFileFailure& failure) {
    if (failure.reading && IsFontFileReadFailure(failure.systemError))
        platform::noteFontFileReadFailure(failure.file, failure.systemError);
}

void TellFontFileWriteFailure(const std::string& path, int systemError) {
    platform::noteFontFileWriteFailure(path, systemError);
    const std::u16string text = u"Не удалось сохранить файл шрифтов '" +
                                platform::Unicode::fromUtf8(path) + u"': " +
                                platform::Unicode::fromUtf8(std::strerror(systemError));
    GFontUIServices::Instance().ShowMessageBox(
        nullptr, KvWString(text.c_str()), KvWString(u"Конфигурация DIMM шрифтов"), MB_ICONERROR);
}
