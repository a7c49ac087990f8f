/*
 * Implements the channel's state machine and byte count, so a concrete channel only delivers bytes
 * and says whether it is usable. Write starts a document on demand, and Close ends one first.
 * Abort takes whatever is open down through the same transitions and then marks the channel
 * aborted.
 */
#include "graphics/GOutputChannel.h"

#include "kv/KvWString.h"
#include "winnt40/services/GDeviceQueryRegistry.h"

std::unique_ptr<GOutputChannel> GOutputChannel::FromDeviceQuery(GJobCommandBuilder* builder,
                                                                const KvWString& deviceName) {
    KvWString name(deviceName);
    std::unique_ptr<GOutputChannel> channel(
        static_cast<GOutputChannel*>(GDeviceQueryRegistry::Instance().Query(builder, &name, 0)));
    // An unusable channel is deleted here, so the caller gets null rather than a channel it would
    // have to test.
    if (channel && !channel->IsUsable())
        channel.reset();
    return channel;
}

GOutputChannel::GOutputChannel(const KvCString& name) : name_(name) {}

GOutputChannel::~GOutputChannel() {
    // The qualified calls run this base's transitions; starting inside a document, both steps
    // leave the channel closed.
    GOutputChannel::EndDocument();
    GOutputChannel::Close();
}

WORD GOutputChannel::Open(const KvWString&) {
    if (state_ != kClosed)
        return 1;
    state_ = kOpen;
    return 0;
}

WORD GOutputChannel::StartDocument() {
    switch (state_) {
    case kOpen:
        state_ = kInPage;
        return 0;
    case kInPage:
        return 0;
    default:
        return 1;
    }
}

WORD GOutputChannel::IsNotReady() { return IsOpen() ? 0 : 1; }

WORD GOutputChannel::WriteBytes(const void* data, DWORD count, DWORD* written) {
    DWORD delivered = 0;
    const WORD result =
        count == 0 ? WORD(0) : Deliver(static_cast<const BYTE*>(data), count, delivered);
    count_ += delivered;
    if (written)
        *written = delivered;
    return result;
}

WORD GOutputChannel::Write(const KvCString& text, DWORD* written) {
    if (written)
        *written = 0;
    if (state_ == kOpen) {
        if (const WORD refused = StartDocument())
            return refused;
    }
    if (state_ != kInPage)
        return 1;
    return WriteBytes(text.data(), text.length(), written);
}

WORD GOutputChannel::EndDocument() {
    switch (state_) {
    case kInPage:
        state_ = kOpen;
        return 0;
    case kOpen:
        return 0;
    default:
        return 1;
    }
}

WORD GOutputChannel::Close() {
    WORD result = 0;
    if (state_ == kInPage)
        result = EndDocument();
    if (state_ != kOpen)
        return 1;
    state_ = kClosed;
    return result;
}

WORD GOutputChannel::Abort() {
    if (state_ == kInPage)
        EndDocument();
    if (state_ == kOpen)
        Close();
    state_ = kAborted;
    return 0;
}
