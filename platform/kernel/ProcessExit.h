// The process's exit as Windows runs it: every thread but the one that exits is stopped
// before the libraries' static objects go, so no thread runs a library's code (its timers,
// its keep-alive rounds, its own unload) while the exiting thread takes that library down.
// On Linux the other threads run on through exit(); they stop instead at their next wait,
// sleep or library load or free once the exit has begun.
#pragma once

namespace platform {

// Marks the start of the exit on the calling thread, unless another thread began it.
// Registered with atexit after each library is loaded and again after its DllMain attached
// it, so it runs before that library's static objects are destroyed, those its attach made
// too.
void beginProcessExit();

// Never returns on a thread other than the exiting one once the process exits; returns at
// once otherwise. The caller must hold no lock that the exit may need.
void stopIfProcessExiting();

// Whether a thread other than the caller has begun the process's exit. A wait that would
// take something (a semaphore's count) asks first, so that a thread stopped by the exit
// holds nothing the exiting thread may still wait for.
bool processExitingElsewhere();

} // namespace platform
