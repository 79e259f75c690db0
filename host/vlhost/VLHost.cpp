// VLHost: the stand-in host's message loop for Ruby. VLHost.pump(seconds) waits
// up to seconds for messages to any receiver of the process (the Vellicor
// extension's among them) and dispatches them on the calling Ruby thread;
// it returns how many receivers were served. What a callback raised past its
// own rescue (an interrupt, exit, throw) is raised by pump. VLHost::Document builds host
// documents for do_import (HostDocumentBinding.cpp).

#include <ruby.h>
#include <ruby/thread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "HostDocumentBinding.h"
#include "platform/hostloop/HostLoop.h"

namespace {

struct WaitCall {
    std::chrono::milliseconds timeout;
    bool ready = false;
};

void* WaitWithoutLock(void* data) {
    auto* call = static_cast<WaitCall*>(data);
    call->ready = vl::hostloop::Wait(call->timeout);
    return nullptr;
}

// Waits in short slices without Ruby's lock, so other Ruby threads run and a
// signal (Ctrl+C) is handled within a slice. A slice may end early (a receiver
// closed meanwhile): the wait goes on to the time asked for.
VALUE Pump(VALUE, VALUE seconds) {
    double wait = NUM2DBL(seconds);
    if (!std::isfinite(wait) || wait < 0) wait = 0;
    using Clock = std::chrono::steady_clock;
    const auto asked = std::chrono::milliseconds(static_cast<long long>(std::min(wait, 86400.0) * 1000.0));
    const auto deadline = Clock::now() + asked;
    constexpr std::chrono::milliseconds kSlice{100};
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        WaitCall call{std::clamp(left, std::chrono::milliseconds(0), kSlice)};
        rb_thread_call_without_gvl(WaitWithoutLock, &call, RUBY_UBF_IO, nullptr);
        rb_thread_check_ints();
        if (call.ready || Clock::now() >= deadline) break;
    }
    const int served = vl::hostloop::DispatchWaiting();
    // An interrupt, exit or throw inside a callback reaches the host's script from
    // here, as though the callback had been called by this method directly.
    if (const vl::hostloop::HandOver handOver = vl::hostloop::TakeHandOver()) handOver();
    return INT2NUM(served);
}

}  // namespace

extern "C" void Init_VLHost() {
    VALUE module = rb_define_module("VLHost");
    rb_define_module_function(module, "pump", Pump, 1);
    DefineHostDocument(module);
}
