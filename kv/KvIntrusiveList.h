// Intrusive lists: they chain records that carry their own link fields, allocate
// nothing and own nothing. A record of a singly linked list starts with its next
// pointer (derive it from KvSLink); a record of a doubly linked list starts with next
// and then previous (derive it from KvDLink). The typed lists and queues of the program
// are built on these.
//
// Each list holds a head and a tail sentinel inside itself, so a list is never copied or
// moved. Bounds-checked operations raise [NPOSINDEX] for KV_NPOS and [INDEXERR] for any
// other index out of range; when a replaced error handler returns, they change nothing
// and answer null.
#pragma once

#include <cstdint>

struct KvSLink {
    KvSLink* next = nullptr;
};

struct KvDLink {
    KvDLink* next = nullptr;
    KvDLink* prev = nullptr;
};

class KvIntrusiveSList {
public:
    KvIntrusiveSList() { reset(); }
    // A list holding that one link.
    explicit KvIntrusiveSList(KvSLink* link);
    // Leaves the links as they are.
    ~KvIntrusiveSList() { reset(); }
    KvIntrusiveSList(const KvIntrusiveSList&) = delete;
    KvIntrusiveSList& operator=(const KvIntrusiveSList&) = delete;

    uint32_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // The first and last real links, null when the list is empty.
    KvSLink* first() const { return isEmpty() ? nullptr : head_.next; }
    KvSLink* last() const { return isEmpty() ? nullptr : last_; }
    // The sentinels: link after head() to insert at the front. The tail's next is the
    // tail itself.
    KvSLink* head() { return &head_; }
    const KvSLink* tail() const { return &tail_; }
    // The last real link, or the head sentinel when the list is empty.
    KvSLink* lastLink() { return last_; }

    KvSLink* linkAt(uint32_t i) const;
    bool contains(const KvSLink* link) const;
    // Inserts link after previous (a link of this list or the head sentinel).
    void linkAfter(KvSLink* previous, KvSLink* link);
    // Removes and returns the link after previous; null when previous is null or last.
    KvSLink* unlinkAfter(KvSLink* previous);
    // i may equal the count (append). Answers the link, or null when i was refused.
    KvSLink* insertAt(uint32_t i, KvSLink* link);
    KvSLink* removeAt(uint32_t i);
    // Removes the link (found by address) and answers it; null when it is absent.
    KvSLink* remove(KvSLink* link);
    // The link or head sentinel whose next is link; null when link is absent or null.
    KvSLink* predecessorOf(const KvSLink* link) const;
    // Forgets every link (their next fields are left as they are).
    void reset();

private:
    friend class KvIntrusiveSListCursor;
    // The link before position i (the head sentinel for 0); i must not pass the count.
    KvSLink* before(uint32_t i) const;

    KvSLink head_;
    KvSLink tail_;
    KvSLink* last_;
    uint32_t count_;
};

// Stands on a link of a list; a fresh or attached cursor stands on the head sentinel.
class KvIntrusiveSListCursor {
public:
    explicit KvIntrusiveSListCursor(KvIntrusiveSList& list) { attach(list); }

    void attach(KvIntrusiveSList& list);
    // Moves n links forward; the current link, or null on a sentinel.
    KvSLink* advance(uint32_t n = 1);
    // The current link, null on a sentinel.
    KvSLink* current() const;
    bool atFirst() const;
    bool atLast() const;
    // The first (last) link, or the tail sentinel when the list is empty.
    KvSLink* toFirst();
    KvSLink* toLast();
    // Standing on the tail sentinel, the link goes to the end.
    void insertAfterCurrent(KvSLink* link);
    // Null on a sentinel; else the cursor moves to the predecessor.
    KvSLink* removeCurrent();

private:
    bool onSentinel() const { return current_ == &list_->head_ || current_ == &list_->tail_; }

    KvIntrusiveSList* list_;
    KvSLink* current_;
};

class KvIntrusiveDList {
public:
    KvIntrusiveDList() { reset(); }
    explicit KvIntrusiveDList(KvDLink* link);
    ~KvIntrusiveDList() { reset(); }
    KvIntrusiveDList(const KvIntrusiveDList&) = delete;
    KvIntrusiveDList& operator=(const KvIntrusiveDList&) = delete;

    uint32_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    KvDLink* first() const { return isEmpty() ? nullptr : head_.next; }
    KvDLink* last() const { return isEmpty() ? nullptr : tail_.prev; }
    KvDLink* head() { return &head_; }
    KvDLink* tail() { return &tail_; }

    KvDLink* linkAt(uint32_t i) const;
    bool contains(const KvDLink* link) const;
    // Inserts link after previous (a link of this list or the head sentinel).
    void linkAfter(KvDLink* previous, KvDLink* link);
    // Removes link and answers it; null stays null (as do the sentinels).
    KvDLink* unlink(KvDLink* link);
    KvDLink* insertAt(uint32_t i, KvDLink* link);
    KvDLink* removeAt(uint32_t i);
    KvDLink* remove(KvDLink* link);
    KvDLink* predecessorOf(const KvDLink* link) const;
    void reset();

private:
    friend class KvIntrusiveDListCursor;
    KvDLink* before(uint32_t i) const;

    KvDLink head_;
    KvDLink tail_;
    uint32_t count_;
};

class KvIntrusiveDListCursor {
public:
    explicit KvIntrusiveDListCursor(KvIntrusiveDList& list) { attach(list); }

    void attach(KvIntrusiveDList& list);
    // n links forward; the current link, or null at the tail sentinel.
    KvDLink* stepForward(uint32_t n = 1);
    // n links back; the current link, or null at the head sentinel.
    KvDLink* stepBack(uint32_t n = 1);
    KvDLink* current() const;
    bool atFirst() const;
    bool atLast() const;
    KvDLink* toFirst();
    KvDLink* toLast();
    // Standing on the tail sentinel, the link goes to the end.
    void insertAfterCurrent(KvDLink* link);
    // Null on a sentinel; else the cursor moves to the previous link.
    KvDLink* removeCurrent();

private:
    bool onSentinel() const { return current_ == &list_->head_ || current_ == &list_->tail_; }

    KvIntrusiveDList* list_;
    KvDLink* current_;
};
