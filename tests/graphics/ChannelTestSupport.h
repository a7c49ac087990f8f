// Output channels for the tests of whatever writes a job: a channel that keeps what it is
// given, each write as a block of its own so that a test sees where the writer flushed, and
// tells what became of it, and a device-query provider that hands such channels to
// a document start, registered with the process-wide registry while it lives.
#pragma once

#include "graphics/GJobCommandBuilder.h"
#include "graphics/GOutputChannel.h"
#include "kv/KvWString.h"
#include "persist/GDeviceQueryProvider.h"
#include "winnt40/services/GDeviceQueryRegistry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordingChannel : public GOutputChannel {
public:
    explicit RecordingChannel(const char* name = "LPT1:") : GOutputChannel(name) {}
    ~RecordingChannel() override {
        Note("deleted");
        if (deleted)
            *deleted = true;
    }

    BOOL IsUsable() override { return ready; }
    WORD IsNotReady() override {
        ++progressCalls;
        return GOutputChannel::IsNotReady();
    }
    WORD Open(const KvWString& name) override {
        Note("Open");
        documentName = name;
        return openAnswer ? openAnswer : GOutputChannel::Open(name);
    }
    WORD Close() override {
        Note("Close");
        ++closes;
        const WORD answer = GOutputChannel::Close();
        return closeAnswer ? closeAnswer : answer;
    }
    WORD Abort() override {
        Note("Abort");
        ++aborts;
        return GOutputChannel::Abort();
    }
    WORD StartDocument() override {
        if (pages)
            pages->push_back("begin");
        return GOutputChannel::StartDocument();
    }
    WORD EndDocument() override {
        if (pages)
            pages->push_back("end");
        return GOutputChannel::EndDocument();
    }

    // What was delivered, all together and write by write.
    std::string bytes;
    std::vector<std::string> blocks;
    // What IsUsable answers, what Open and Close answer instead of the base when not 0, and
    // whether deliveries fail (after half the bytes, with 5).
    BOOL ready = 1;
    WORD openAnswer = 0;
    WORD closeAnswer = 0;
    bool refuse = false;
    // The write (counted from 1) that fails, delivering nothing, with failCode.
    int failWrite = 0;
    WORD failCode = 0;
    int writes = 0;
    // The progress tests asked for.
    int progressCalls = 0;
    KvWString documentName;
    int closes = 0;
    int aborts = 0;
    // Set to true when the channel goes.
    bool* deleted = nullptr;
    // Where Open, Close, Abort and the deletion are noted, when set.
    std::vector<std::string>* events = nullptr;
    // Where each page's beginning and end are noted ("begin", "end"), when set.
    std::vector<std::string>* pages = nullptr;

protected:
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override {
        if (++writes == failWrite) {
            written = 0;
            return failCode;
        }
        written = refuse ? count / 2 : count;
        bytes.append(reinterpret_cast<const char*>(data), written);
        blocks.emplace_back(reinterpret_cast<const char*>(data), written);
        return refuse ? 5 : 0;
    }

private:
    void Note(const char* event) {
        if (events)
            events->push_back(event);
    }
};

// Answers every job-output query with what `make` gives (null: no answer), and keeps the
// builder and device name it was asked with.
class ChannelProvider : public GDeviceQueryProvider {
public:
    static constexpr const char* kName = "test channels";

    explicit ChannelProvider(std::function<GOutputChannel*()> make) : make_(std::move(make)) {
        GDeviceQueryRegistry::Instance().Register(this, kName);
    }
    ~ChannelProvider() override { GDeviceQueryRegistry::Instance().Unregister(kName); }
    ChannelProvider* createSameKind() const override { return nullptr; }
    ChannelProvider* duplicate() const override { return nullptr; }
    DWORD CapabilityMask() const override { return 0x1; }

    void* HandleQuery(void* request, const char*, DWORD, void* argument) override {
        ++queries;
        builder = static_cast<GJobCommandBuilder*>(request);
        deviceName = *static_cast<const KvWString*>(argument);
        return make_ ? static_cast<void*>(make_()) : nullptr;
    }

    int queries = 0;
    GJobCommandBuilder* builder = nullptr;
    KvWString deviceName;

private:
    std::function<GOutputChannel*()> make_;
};
