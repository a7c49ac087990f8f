/*
 * Holds error texts and sends each raise to one handler, chosen for the calling thread or for the
 * whole process. An error copies its text into malloc'd storage unless it is built to borrow the
 * text, and a flag records which, so the destructor frees only copies. Raising tries the thread's
 * handler first, which a scope object sets and restores. It then falls back to the process-wide
 * handler, whose default shows a message box and exits.
 */
#include "kv/KvError.h"

#include "platform/kernel/MessageBox.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Returns null for null input, or if malloc fails; the copy includes the terminator.
char* duplicate(const char* text) {
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Set once before errors can occur; atomic so a raise on another thread reads a whole
// pointer, without a lock.
std::atomic<KvErrorHandler> gHandler{KvDefaultErrorHandler};
// Null means no per-thread override, so the global handler is used.
thread_local KvErrorHandler tThreadHandler = nullptr;

} // namespace

KvError::KvError(const char* text) : text_(duplicate(text)), ownsText_(1) {}

KvError::KvError(const KvFormattedMessage& message)
    : text_(duplicate(message.text())), ownsText_(1) {}

// With copy false the text is borrowed and must outlive this error and any copy of it.
KvError::KvError(const char* text, bool copy)
    : text_(copy ? duplicate(text) : const_cast<char*>(text)), ownsText_(copy ? 1 : 0) {}

KvError::KvError(const KvError& other)
    : text_(other.ownsText_ ? duplicate(other.text_) : other.text_), ownsText_(other.ownsText_) {}

KvError::~KvError() {
    if (ownsText_)
        std::free(text_);
}

void KvError::raise() const { KvRaiseError(*this); }

KvMemoryError::KvMemoryError(uint32_t requestedSize)
    : KvError(KvCoreMessages::NoMem().text, false), requestedSize_(requestedSize) {}

KvErrorHandler KvSetErrorHandler(KvErrorHandler handler) {
    // Returns the previous handler so a caller can restore it later.
    return gHandler.exchange(handler, std::memory_order_relaxed);
}

void KvDefaultErrorHandler(const KvError& error) {
    MessageBoxA(nullptr, error.text() ? error.text() : "", "Fatal Error",
                MB_TASKMODAL | MB_ICONSTOP);
    std::exit(1);
}

// Saves the current thread handler, so nested scopes restore in reverse order.
KvThreadErrorScope::KvThreadErrorScope(KvErrorHandler handler) : previous_(tThreadHandler) {
    tThreadHandler = handler;
}

KvThreadErrorScope::~KvThreadErrorScope() { tThreadHandler = previous_; }

void KvRaiseError(const KvError& error) {
    KvErrorHandler handler =
        tThreadHandler ? tThreadHandler : gHandler.load(std::memory_order_relaxed);
    if (handler)
        handler(error);
}

void KvRaiseMemoryError(const KvMemoryError& error) { KvRaiseError(error); }
void KvRaiseExternalError(const KvExternalError& error) { KvRaiseError(error); }
void KvRaiseFileError(const KvFileError& error) { KvRaiseError(error); }
void KvRaiseStreamError(const KvStreamError& error) { KvRaiseError(error); }
void KvRaiseLogicError(const KvLogicError& error) { KvRaiseError(error); }
void KvRaiseIndexError(const KvIndexError& error) { KvRaiseError(error); }

void KvRaiseIndexOutOfRange(uint32_t index, uint32_t count) {
    // The all-ones index gets a message of its own that carries no index or count.
    if (index == 0xFFFFFFFFu) {
        KvFormattedMessage message(KvToolsMessages::NposIndex());
        KvRaiseIndexError(KvIndexError(message));
    } else {
        KvFormattedMessage message(KvToolsMessages::IndexErr(), index, count);
        KvRaiseIndexError(KvIndexError(message));
    }
}
