// Counts the live instances of the classes that hold one, so that a test sees what a restore
// or a release deleted: a test class takes a LiveCount member.
#pragma once

struct LiveCount {
    LiveCount() { ++live; }
    LiveCount(const LiveCount&) { ++live; }
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { --live; }
    static inline int live = 0;
};
