// Messages: sending runs the target's procedure at once; posting queues for the thread
// that owns the window; timers produce WM_TIMER from the message loop once the platform
// clock has reached them, one at a time as Windows does however late the loop is.
#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <condition_variable>
#include <deque>

namespace platform::ui {
namespace {

// Kept in the queue of the thread that owns the timer's window. due is a Clock::now() value. When
// the timer is taken, due becomes now + elapse, so a late loop gets one WM_TIMER rather than one
// for each period it missed.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    uint64_t due;
};

// One thread's queue; lock guards every field. posted is signalled by each post, each quit request
// and each new timer, which wakes a waiting GetMessageW. quit and quitCode hold a pending
// PostQuitMessage as a flag, not as a queued message.
struct Queue {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<MSG> messages;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
};

// State shared by the whole process. It holds the queues made on demand for each thread, the
// counter for thread-timer ids, the time of the last message taken and the optional log of sent
// messages. lock guards the map, the counter and the log.
struct Queues {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<Queue>> byThread;
    UINT_PTR nextTimerId = 0x7FFF0000;
    DWORD lastMessageTime = 0;
    bool logging = false;
    std::vector<desktop::MessageRecord> log;
};

// Created on first use and never destroyed, so it is still there for code that runs while other
// statics are destroyed.
Queues& queues() {
    static Queues* q = new Queues;
    return *q;
}

// Finds or creates the queue of a thread. The shared_ptr keeps a queue alive for a caller even
// after forgetQueues has emptied the map.
std::shared_ptr<Queue> queueOf(DWORD thread) {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    auto& queue = q.byThread[thread];
    if (!queue)
        queue = std::make_shared<Queue>();
    return queue;
}

// A handle that is not a known window counts as belonging to the calling thread.
DWORD threadOf(HWND window) {
    auto w = WindowManager::instance().findQuiet(window);
    return w ? w->thread : GetCurrentThreadId();
}

// The filter has two parts. A window filter admits that window and its children; first = last = 0
// admits every message, otherwise first..last is inclusive. For example, (nullptr, WM_TIMER,
// WM_TIMER) admits only timers of any window.
bool matches(HWND filter, UINT first, UINT last, const MSG& m) {
    if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd))
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// Records only while logging is on. The id and code come from LOWORD and HIWORD of wParam for
// WM_COMMAND, and from the NMHDR in lParam for WM_NOTIFY; notificationsTo reads them later.
void record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    if (!q.logging)
        return;
    desktop::MessageRecord r{window, message, wParam, lParam, 0, 0};
    if (message == WM_COMMAND) {
        r.code = HIWORD(wParam);
        r.id = LOWORD(wParam);
    } else if (message == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        r.code = header->code;
        r.id = header->idFrom;
    }
    q.log.push_back(r);
}

// The next message of the calling thread's queue that the filter lets through, or a
// timer that is due; removed when asked.
bool takeMessage(MSG& out, HWND filter, UINT first, UINT last, bool remove) {
    std::shared_ptr<Queue> queue = queueOf(GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue->lock);
    // Posted messages come first, oldest first. The first one that matches is taken even when
    // older messages that do not match sit before it.
    for (auto it = queue->messages.begin(); it != queue->messages.end(); ++it) {
        if (!matches(filter, first, last, *it))
            continue;
        out = *it;
        if (remove)
            queue->messages.erase(it);
        return true;
    }
    // A pending quit comes only after the posted messages, only with no window filter, and only if
    // the range is open (first 0) or contains WM_QUIT. Taking it clears the flag, so the quit is
    // delivered once.
    if (queue->quit && (first == 0 || (WM_QUIT >= first && WM_QUIT <= last)) && !filter) {
        out = MSG{nullptr, WM_QUIT,        static_cast<WPARAM>(queue->quitCode),
                  0,       GetTickCount(), WindowManager::instance().cursorPosition};
        if (remove)
            queue->quit = false;
        return true;
    }
    // Timers come last. Among the due timers that pass the filter, the one due earliest wins. Its
    // procedure rides in lParam for DispatchMessageW.
    uint64_t now = Clock::now();
    Timer* due = nullptr;
    for (Timer& t : queue->timers) {
        MSG probe{t.window, WM_TIMER, t.id, 0, 0, {}};
        if (t.due <= now && matches(filter, first, last, probe) && (!due || t.due < due->due))
            due = &t;
    }
    if (!due)
        return false;
    out = MSG{due->window,
              WM_TIMER,
              due->id,
              reinterpret_cast<LPARAM>(due->procedure),
              static_cast<DWORD>(now),
              WindowManager::instance().cursorPosition};
    // The next due time counts from now, not from the old due time. Example: elapse 100, due 1000,
    // taken at 1350; the timer is next due at 1450. A peek without PM_REMOVE leaves due unchanged,
    // so the same WM_TIMER is seen again.
    if (remove)
        due->due = now + due->elapse;
    return true;
}

} // namespace

// Runs the window procedure at once on the caller's thread, whichever thread owns the window. An
// unknown window answers 0 and is not logged. The record is made before the call, so nested sends
// appear in the log in the order they were made.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().find(window);
    if (!w)
        return 0;
    record(window, message, wParam, lParam);
    WNDPROC procedure = w->procedure;
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// The queues are collected under the global lock and then locked one by one, so the two locks are
// never held together. The window's timers and posted messages are dropped from every thread's
// queue.
void killTimersOf(HWND window) {
    Queues& q = queues();
    std::vector<std::shared_ptr<Queue>> all;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        for (auto& [thread, queue] : q.byThread)
            all.push_back(queue);
    }
    for (auto& queue : all) {
        std::lock_guard<std::mutex> guard(queue->lock);
        std::erase_if(queue->timers, [window](const Timer& t) { return t.window == window; });
        std::erase_if(queue->messages, [window](const MSG& m) { return m.hwnd == window; });
    }
}

// Queues that callers still hold live on, but they are no longer found. The timer-id counter and
// lastMessageTime are kept.
void forgetQueues() {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    q.byThread.clear();
    q.logging = false;
    q.log.clear();
}

// Gives the earliest due time among the calling thread's timers, whether due yet or not, and
// ignores any filter. Returns false and leaves due untouched when the thread has no timers.
bool nextTimer(uint64_t& due) {
    std::shared_ptr<Queue> queue = queueOf(GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue->lock);
    if (queue->timers.empty())
        return false;
    due = std::min_element(queue->timers.begin(), queue->timers.end(),
                           [](const Timer& a, const Timer& b) { return a.due < b.due; })
              ->due;
    return true;
}

} // namespace platform::ui

namespace desktop {

// Starts a fresh log; records from earlier runs are cleared.
void startMessageLog() {
    auto& q = platform::ui::queues();
    std::lock_guard<std::mutex> guard(q.lock);
    q.logging = true;
    q.log.clear();
}

// Stops recording but keeps the records for messageLog.
void stopMessageLog() {
    auto& q = platform::ui::queues();
    std::lock_guard<std::mutex> guard(q.lock);
    q.logging = false;
}

// Returns a copy taken under the lock, safe to read while other threads keep sending.
std::vector<MessageRecord> messageLog() {
    auto& q = platform::ui::queues();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.log;
}

// (id, code) pairs of each WM_COMMAND and WM_NOTIFY sent to parent while logging was on, in the
// order they were sent.
std::vector<std::pair<UINT_PTR, UINT>> notificationsTo(HWND parent) {
    std::vector<std::pair<UINT_PTR, UINT>> found;
    for (const MessageRecord& r : messageLog())
        if (r.window == parent && (r.message == WM_COMMAND || r.message == WM_NOTIFY))
            found.emplace_back(r.id, r.code);
    return found;
}

// Handles everything that is ready and returns without waiting. A WM_QUIT taken here is posted
// again, so the caller's own GetMessageW loop still sees it and ends.
void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace desktop

using platform::Clock;
using platform::ui::queueOf;
using platform::ui::WindowManager;

extern "C" {

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::ui::send(window, message, wParam, lParam);
}

// The procedure always runs to completion. The timeout is judged afterwards on the platform clock:
// a call that took longer than timeout returns 0 with ERROR_TIMEOUT, and its answer is dropped.
// The flags are ignored.
LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                                   UINT timeout, PDWORD_PTR result) {
    if (!WindowManager::instance().find(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const uint64_t start = Clock::now();
    const LRESULT answer = platform::ui::send(window, message, wParam, lParam);
    if (Clock::now() - start > timeout) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result)
        *result = DWORD_PTR(answer);
    return 1;
}

// With a null window the message goes to the calling thread's own queue as a thread message.
// Otherwise it goes to the queue of the thread that owns the window. An unknown window fails.
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !WindowManager::instance().find(window))
        return FALSE;
    auto queue = queueOf(window ? platform::ui::threadOf(window) : GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->messages.push_back(MSG{window, message, wParam, lParam, GetTickCount(),
                                  WindowManager::instance().cursorPosition});
    queue->posted.notify_all();
    return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    // The target thread's queue is created if it does not exist yet, so a message posted before
    // that thread first looks for messages is kept.
    auto queue = queueOf(threadId);
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->messages.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), {}});
    queue->posted.notify_all();
    return TRUE;
}

// Sets a flag rather than queueing, so repeated calls leave one quit carrying the last code.
void WINAPI PostQuitMessage(int exitCode) {
    auto queue = queueOf(GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->quit = true;
    queue->quitCode = exitCode;
    queue->posted.notify_all();
}

BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    if (!message)
        return FALSE;
    if (!platform::ui::takeMessage(*message, window, first, last, (remove & PM_REMOVE) != 0))
        return FALSE;
    // Updated whenever a message is taken, including by a peek that does not remove it.
    platform::ui::queues().lastMessageTime = message->time;
    return TRUE;
}

// Loops until a message is taken and returns FALSE for WM_QUIT. If only timers are pending, it
// waits for the earliest one. With no timers at all, it blocks until a post or a quit arrives.
BOOL WINAPI GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    if (!message)
        return -1;
    for (;;) {
        if (PeekMessageW(message, window, first, last, PM_REMOVE))
            return message->message == WM_QUIT ? FALSE : TRUE;
        uint64_t due = 0;
        if (platform::ui::nextTimer(due)) {
            auto queue = queueOf(GetCurrentThreadId());
            std::unique_lock<std::mutex> guard(queue->lock);
            uint64_t now = Clock::now();
            // When Clock::movedByCallingThread() holds and nothing is queued, the lock is dropped
            // and the clock is passed straight to the due time instead of waiting for it.
            if (due > now && Clock::movedByCallingThread() && queue->messages.empty()) {
                guard.unlock();
                Clock::passUntil(due);
            } else if (due > now) {
                size_t count = queue->messages.size();
                Clock::wait(guard, queue->posted, static_cast<DWORD>(due - now),
                            [&] { return queue->messages.size() != count || queue->quit; });
            }
            continue;
        }
        // There are no timers, so the thread sleeps until a message is queued or a quit is set.
        auto queue = queueOf(GetCurrentThreadId());
        std::unique_lock<std::mutex> guard(queue->lock);
        queue->posted.wait(guard, [&] { return !queue->messages.empty() || queue->quit; });
    }
}

// Only five keys produce a WM_CHAR: Backspace (8), Tab (9), Enter (13), Escape (27) and Space. Any
// other key-down translates to nothing and returns FALSE. The WM_CHAR is posted, so it arrives
// after the messages already queued.
BOOL WINAPI TranslateMessage(const MSG* message) {
    if (!message || message->message != WM_KEYDOWN)
        return FALSE;
    WPARAM character = 0;
    switch (message->wParam) {
    case VK_BACK:
        character = 8;
        break;
    case VK_TAB:
        character = 9;
        break;
    case VK_RETURN:
        character = 13;
        break;
    case VK_ESCAPE:
        character = 27;
        break;
    case VK_SPACE:
        character = u' ';
        break;
    default:
        return FALSE;
    }
    PostMessageW(message->hwnd, WM_CHAR, character, message->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* message) {
    if (!message)
        return 0;
    // A WM_TIMER whose lParam carries a SetTimer procedure calls that procedure with the current
    // tick count and bypasses the window procedure.
    if (message->message == WM_TIMER && message->lParam) {
        auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        return 0;
    }
    // Thread messages, which have no window, are dropped here.
    if (!message->hwnd)
        return 0;
    return platform::ui::send(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// Names compare without regard to case, through the upper-cased key. The same name always gets the
// same id, and new names count up from 0xC000 in the order they first appear; for example, the
// third distinct name gets 0xC002. A null or empty name fails.
UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowManager& m = WindowManager::instance();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    std::u16string key = platform::Unicode::upper(name);
    auto it = m.registeredMessages.find(key);
    if (it != m.registeredMessages.end())
        return it->second;
    UINT id = 0xC000 + static_cast<UINT>(m.registeredMessages.size());
    m.registeredMessages.emplace(key, id);
    return id;
}

// The value is shared by the whole process: the time of the last message any thread took by peek
// or get.
DWORD WINAPI GetMessageTime(void) { return platform::ui::queues().lastMessageTime; }

// Thread timers, those with a null window, ignore the given id and take the next one from the
// counter. A window timer replaces any timer with the same window and id, which restarts its
// period. The return value is the id, or 1 for a window timer whose id is 0.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    if (window && !WindowManager::instance().find(window))
        return 0;
    // Clamped to 10..0x7FFFFFFF, so 0 becomes 10.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    auto& q = platform::ui::queues();
    if (!window) {
        std::lock_guard<std::mutex> guard(q.lock);
        id = q.nextTimerId++;
    }
    auto queue = queueOf(window ? platform::ui::threadOf(window) : GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue->lock);
    std::erase_if(queue->timers,
                  [&](const platform::ui::Timer& t) { return t.window == window && t.id == id; });
    queue->timers.push_back({window, id, elapse, procedure, Clock::now() + elapse});
    // Wakes a waiting GetMessageW so it works out its wait again with this timer included.
    queue->posted.notify_all();
    return window && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    // Searches only the queue of the window's owner thread, or the caller's queue for a null
    // window. Returns FALSE when no timer has that window and id.
    auto queue = queueOf(window ? platform::ui::threadOf(window) : GetCurrentThreadId());
    std::lock_guard<std::mutex> guard(queue->lock);
    size_t removed = std::erase_if(queue->timers, [&](const platform::ui::Timer& t) {
        return t.window == window && t.id == id;
    });
    return removed ? TRUE : FALSE;
}

// Text and font live in the window's own record. An unknown window answers 0 to everything.
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A template may name a resource instead of a text (0xFFFF, then the id).
        if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName) &&
            create->lpszName[0] != 0xFFFF)
            w->text = create->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        w->text = platform::ui::textOf(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // Copies at most wParam - 1 characters plus a terminator and returns the count without the
        // terminator. Example: wParam 5 with text "Hello, world" yields "Hell" and returns 4.
        size_t n = std::min<size_t>(wParam - 1, w->text.size());
        std::copy_n(w->text.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_SETCURSOR:
        // The parent is asked first, and a TRUE from it ends the search. Otherwise the class
        // cursor is set, but only when the hit is over the client area.
        if (w->parent && platform::ui::send(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) == HTCLIENT && w->windowClass->cursor) {
            SetCursor(w->windowClass->cursor);
            return TRUE;
        }
        return FALSE;
    // These bubble up to the parent until some procedure handles them; a window without a parent
    // answers 0.
    case WM_CONTEXTMENU:
    case WM_HELP:
        if (w->parent)
            return platform::ui::send(w->parent, message, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        // Client coordinates become screen coordinates, and the window sends WM_CONTEXTMENU to
        // itself; its default handling passes that on to the parent.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window, &p);
        platform::ui::send(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                           MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    // The whole window counts as client area.
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

} // extern "C"
