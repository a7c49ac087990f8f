// The named sink a job's bytes go to, with the discipline the output drivers follow: open it,
// start a document, write, end the document, and close it; abort ends whatever is open. The
// concrete channel (a file, a port, a recording in the tests) delivers the bytes and says whether
// it can be used at all; this base keeps the state and the running byte count.
//
// One owner: the pipeline element that opened the channel, or whoever made it and hands it
// down attached to the document commands. Commands and elements that did not make it only
// point at it.
//
// States: closed (0) -> Open -> open (1) -> StartDocument (or the first Write) -> inside a
// document (2, kInPage: the drivers bracket each printed side or pass with it) -> EndDocument
// -> open -> Close -> closed; Abort from any state ends in aborted (3). Results are 16-bit:
// 0 success, 1 refused.
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GJobCommandBuilder;
class KvWString;

class GOutputChannel {
public:
    enum State : uint32_t { kClosed = 0, kOpen = 1, kInPage = 2, kAborted = 3 };
    // What a document start answers when it can have no usable channel.
    static constexpr WORD kNoChannel = 601;

    // The channel the device-query providers make for a job, which the caller owns: the
    // registry is asked with the builder that issued the document start as the request, a
    // copy of the device name (a KvWString) as the argument and no capability bits, and a
    // provider that serves it answers a GOutputChannel of its making. Null when none answers,
    // and when the channel given cannot be used (that one is deleted).
    static std::unique_ptr<GOutputChannel> FromDeviceQuery(GJobCommandBuilder* builder,
                                                           const KvWString& deviceName);

    explicit GOutputChannel(const KvCString& name);
    GOutputChannel(const GOutputChannel&) = delete;
    GOutputChannel& operator=(const GOutputChannel&) = delete;
    // Ends an open document and closes the channel, as far as this base is concerned; a concrete
    // channel releases what it holds in its own destructor.
    virtual ~GOutputChannel();

    // Closed -> open and 0; in any other state 1. The base does not use the document name.
    virtual WORD Open(const KvWString& documentName);
    // Open -> inside a document and 0; 0 when already inside one; 1 otherwise.
    virtual WORD StartDocument();
    // A progress test for the drivers after a flush: 1 when the channel is neither open nor
    // inside a document, else 0.
    virtual WORD IsNotReady();
    // Hands count bytes to the concrete channel and adds what it delivered to the running
    // count; written (may be null) receives that number. Answers the channel's code, 0 for
    // success. The state is not consulted: the drivers write between StartDocument and
    // EndDocument.
    WORD WriteBytes(const void* data, DWORD count, DWORD* written);
    // Starts a document when open (answering what that refuses with), then inside a document
    // writes the text's bytes through WriteBytes and answers its code; 1 in any other state.
    virtual WORD Write(const KvCString& text, DWORD* written);
    // Inside a document -> open and 0; 0 when open; 1 otherwise.
    virtual WORD EndDocument();
    // Ends an open document first (keeping its answer), then open -> closed and answers the
    // kept answer (0 when none was open); 1 when the channel was neither open nor inside a
    // document.
    virtual WORD Close();
    // Ends an open document, closes an open channel, and ends aborted; answers 0.
    virtual WORD Abort();
    // Non-zero when the channel can be used at all.
    virtual BOOL IsUsable() = 0;

    bool IsOpen() const { return state_ == kOpen || state_ == kInPage; }
    State GetState() const { return state_; }
    // The bytes delivered so far.
    DWORD GetCount() const { return count_; }
    const KvCString& GetName() const { return name_; }

protected:
    // Delivers count bytes: written receives how many went out. Answers 0 for success.
    virtual WORD Deliver(const BYTE* data, DWORD count, DWORD& written) = 0;

private:
    DWORD count_ = 0;
    KvCString name_;
    State state_ = kClosed;
};
