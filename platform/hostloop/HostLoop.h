#pragma once
// The host's message loop. Every receiver of the process (the extension's receiver
// window among them) registers here; the host calls Pump from its own (Ruby)
// thread, and the messages waiting for every receiver are dispatched on that thread.

#include <chrono>

namespace vl::hostloop {

class Receiver {
public:
    virtual ~Receiver() = default;
    // Readable when messages wait; -1 when the receiver has nothing to poll.
    virtual int PollDescriptor() const = 0;
    // Messages already read and waiting for dispatch.
    virtual bool HasQueued() const = 0;
    // Delivers what waits without blocking. May unregister or destroy the receiver.
    virtual void Dispatch() = 0;
};

void Register(Receiver* receiver);
void Unregister(Receiver* receiver);

// Waits up to timeout until some receiver has something (without dispatching);
// true when something waits. Safe to call without holding the host's interpreter lock.
bool Wait(std::chrono::milliseconds timeout);
// Dispatches every receiver that has something waiting; returns how many did.
int DispatchWaiting();
// Wait, then DispatchWaiting.
int Pump(std::chrono::milliseconds timeout);

}  // namespace vl::hostloop
