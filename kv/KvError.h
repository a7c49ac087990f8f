// Error objects of the class library and the one replaceable handler they go to.
// Nothing is thrown: a raise hands the error to the handler and, when the handler
// returns, the raiser carries on along its own path.
#pragma once

#include "kv/KvMessage.h"

#include <cstdint>

class KvBinaryFile;
class KvStreamState;

class KvError {
public:
    explicit KvError(const char* text);
    explicit KvError(const KvFormattedMessage& message);
    // copy set: the error owns a copy; clear: it borrows the pointer.
    KvError(const char* text, bool copy);
    KvError(const KvError& other);
    KvError& operator=(const KvError&) = delete;
    virtual ~KvError();

    const char* text() const { return text_; }
    bool ownsText() const { return ownsText_ != 0; }

    // Hands this error to the current handler.
    void raise() const;

private:
    char* text_;
    uint32_t ownsText_;
};

class KvMemoryError : public KvError {
public:
    // The text is the [NOMEM] record's own, borrowed, not copied.
    explicit KvMemoryError(uint32_t requestedSize);
    uint32_t requestedSize() const { return requestedSize_; }

private:
    uint32_t requestedSize_;
};

class KvExternalError : public KvError {
public:
    explicit KvExternalError(const char* text) : KvError(text) {}
    explicit KvExternalError(const KvFormattedMessage& message) : KvError(message) {}
};

class KvFileError : public KvExternalError {
public:
    enum Operation : uint32_t { kSeek = 1, kRead = 2, kWrite = 3 };

    KvFileError(const char* text, KvBinaryFile* file, uint32_t operation)
        : KvExternalError(text), file_(file), operation_(operation) {}
    KvFileError(const KvFormattedMessage& message, KvBinaryFile* file, uint32_t operation)
        : KvExternalError(message), file_(file), operation_(operation) {}

    KvBinaryFile* file() const { return file_; }
    uint32_t operation() const { return operation_; }

private:
    KvBinaryFile* file_;
    uint32_t operation_;
};

class KvStreamError : public KvExternalError {
public:
    KvStreamError(const char* text, KvStreamState* stream)
        : KvExternalError(text), stream_(stream) {}
    KvStreamError(const KvFormattedMessage& message, KvStreamState* stream)
        : KvExternalError(message), stream_(stream) {}

    KvStreamState* stream() const { return stream_; }

private:
    KvStreamState* stream_;
};

class KvLogicError : public KvError {
public:
    explicit KvLogicError(const char* text) : KvError(text) {}
    explicit KvLogicError(const KvFormattedMessage& message) : KvError(message) {}
};

class KvIndexError : public KvLogicError {
public:
    explicit KvIndexError(const char* text) : KvLogicError(text) {}
    explicit KvIndexError(const KvFormattedMessage& message) : KvLogicError(message) {}
};

typedef void (*KvErrorHandler)(const KvError& error);

// Installs a handler and returns the one installed before.
KvErrorHandler KvSetErrorHandler(KvErrorHandler handler);
// Shows the error in a "Fatal Error" message box and ends the process with exit code 1.
void KvDefaultErrorHandler(const KvError& error);

// While a scope lives, the errors raised on its thread go to its handler instead of the
// process-wide one (scopes nest). Readers of outside data use it, so that damaged input
// fails the read instead of ending the process through the default handler.
class KvThreadErrorScope {
public:
    explicit KvThreadErrorScope(KvErrorHandler handler);
    ~KvThreadErrorScope();
    KvThreadErrorScope(const KvThreadErrorScope&) = delete;
    KvThreadErrorScope& operator=(const KvThreadErrorScope&) = delete;

private:
    KvErrorHandler previous_;
};

void KvRaiseError(const KvError& error);
void KvRaiseMemoryError(const KvMemoryError& error);
void KvRaiseExternalError(const KvExternalError& error);
void KvRaiseFileError(const KvFileError& error);
void KvRaiseStreamError(const KvStreamError& error);
void KvRaiseLogicError(const KvLogicError& error);
void KvRaiseIndexError(const KvIndexError& error);

// The library's two index checks, shared by every bounds-tested operation: [NPOSINDEX]
// for KV_NPOS, else [INDEXERR] with the index and the element count.
void KvRaiseIndexOutOfRange(uint32_t index, uint32_t count);
