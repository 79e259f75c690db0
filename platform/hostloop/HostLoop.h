#pragma once
// The host's message loop. Every receiver of the process (the extension's receiver
// window among them) registers here; the host calls Pump from its own (Ruby)
// thread, and the messages waiting for every receiver are dispatched on that thread.
//
// Threads: Wait may run on any thread, without the host's interpreter lock, while
// the host's thread registers, dispatches and destroys receivers. A wait touches a
// receiver (HasQueued, PollDescriptor) only while it holds its registration;
// Unregister wakes the waits and returns once none holds it any more, so an
// unregistered receiver may be freed and its descriptor closed at once. Dispatch
// runs only on the host's thread, the one that destroys receivers.
//
// A fork's child starts with an empty loop: its parent's receivers are not its own,
// and the child's pump never serves them (their messages stay for the parent).

#include <chrono>

namespace vl::hostloop {

class Receiver {
public:
    virtual ~Receiver() = default;
    // Readable when messages wait; -1 when the receiver has nothing to poll.
    // Called from waiting threads: it must not take a lock the host's thread holds
    // while it unregisters.
    virtual int PollDescriptor() const = 0;
    // Messages already read and waiting for dispatch. Called from waiting threads.
    virtual bool HasQueued() const = 0;
    // Delivers what waits without blocking. May unregister or destroy the receiver.
    virtual void Dispatch() = 0;
};

void Register(Receiver* receiver);
// Returns once no wait touches the receiver; waits it wakes go on with the others.
// Never called from inside HasQueued or PollDescriptor.
void Unregister(Receiver* receiver);

// Waits up to timeout until some receiver has something (without dispatching);
// true when something waits. An unregister ends the wait early. Safe to call
// without holding the host's interpreter lock.
bool Wait(std::chrono::milliseconds timeout);
// Dispatches every receiver that has something waiting; returns how many did.
// Host thread only.
int DispatchWaiting();
// Wait, then DispatchWaiting.
int Pump(std::chrono::milliseconds timeout);

// What a receiver's dispatch must get to the host's caller though the loop's frames
// cannot carry it (in a Ruby host: an interrupt, exit or throw inside a callback,
// made again once no C++ frame stands in its way). The loop dispatches nothing more
// on this thread once one is left; the host's pump takes it and runs it after its
// own frames are done. Per thread; the first one left counts.
using HandOver = void (*)();
void HandToCaller(HandOver handOver);
// The hand-over left on this thread, if any (and forgets it).
HandOver TakeHandOver();

}  // namespace vl::hostloop
