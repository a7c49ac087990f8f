// The registry-agent provider: the device-query provider through which the driver has the
// registry agent (a separate program that talks to networked printers and publishes what
// it learns as the printer's data) refresh a printer's values. It finds the agent's window
// by its class "tarnnra" and tells it through the registered message
// "TarnNRA_CLIENT_REQUEST": first with lParam 6, then with 1, each with wParam 3; the agent
// answers 0 when it has done the request. The library entry registers one under
// "TarnNRA 1.0"; it stands in the registry's high-bit list only.
//
// A request is sent with a time-out: an agent that does not answer in time fails the
// request instead of holding the caller (the spooler's thread) for ever.
//
// Stored form after the device-query provider's: version word 1, then the two composites it
// carries, each as an object graph. The window and the message are not stored.
#pragma once

#include "model/GAttributeComposite.h"
#include "persist/GDeviceQueryProvider.h"

class GNRAProvider : public GDeviceQueryProvider {
    M_CLASS(GNRAProvider, GDeviceQueryProvider, 957, Trusted);
    M_STORED_FORM(GNRAProvider);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr DWORD kCapabilities = 0x10000;
    static constexpr const char16_t* kAgentWindowClass = u"tarnnra";
    static constexpr const char16_t* kRequestMessage = u"TarnNRA_CLIENT_REQUEST";
    static constexpr WPARAM kRequestWParam = 3;
    // The milliseconds a request waits for the agent's answer.
    static constexpr UINT kRequestTimeout = 30000;

    GNRAProvider();
    ~GNRAProvider() override;

    // The same class, the base, the window and message, and both composites.
    bool IsSameContents(const MPersistentObject* other) const override;

    DWORD CapabilityMask() const override;
    // For exactly 0x10000: whether the agent can be reached (connecting when not yet
    // connected). Anything else: 0, without looking for the agent.
    BOOL Supports(DWORD bits) override;
    // A query reader (GNRAQueryReader) for the driver object given as the request, with the
    // argument as its own; null when memory is short or no driver object is given.
    void* CreateQuery(void* request, const char* name, DWORD bits, void* argument) override;
    // The provider answers no low-bit query.
    void* HandleQuery(void* request, const char* name, DWORD bits, void* argument) override;

    // Registers the message and looks for the agent's window: 1 when both were had.
    BOOL Connect();
    BOOL IsConnected() const { return window_ && message_; }
    // Tell the agent (connecting first when needed): 1 when it answered 0 in time.
    BOOL SendRequest6();
    BOOL SendRequest1();
    // On the systems that drop a window's identity between requests (kind 10, family 3),
    // forgets the window and the message so that the next request looks them up again.
    // Answers 1.
    BOOL ResetConnection();

    HWND GetAgentWindow() const { return window_; }
    UINT GetRequestMessage() const { return message_; }

protected:
    GNRAProvider(const GNRAProvider& other) = default;

private:
    BOOL SendRequest(LPARAM lParam);
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    HWND window_ = nullptr;
    UINT message_ = 0;
    GAttributeComposite first_;
    GAttributeComposite second_;
};
