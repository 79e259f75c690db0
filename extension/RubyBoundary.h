#pragma once
// The one way errors cross between Ruby and C++ in the extension.
//
// Ruby raises by longjmp, which must never pass a C++ frame that owns objects,
// and C++ exceptions must never reach Ruby's frames. So every Ruby API call that
// can raise runs under rb_protect (Protect), a Ruby exception caught there
// continues as the C++ exception RubyRaised, and a method's body runs in RunBody,
// whose outcome FinishBody turns back into a Ruby raise once the C++ frames are
// gone. The interface's methods keep their shared state around that themselves
// (SUInterface.cpp), in plain values, so even a jump that escaped a Protect leaves
// it right.

#include <ruby.h>

#include <exception>
#include <string>
#include <utility>

namespace vl::ruby {

// A Ruby exception that was caught by Protect; the tag re-raises it.
struct RubyRaised {
    int tag;
};

// A Ruby exception to raise: its class and message.
struct RubyError {
    VALUE klass;
    std::string message;
};

namespace detail {
template <typename F>
VALUE Trampoline(VALUE data) {
    // Only Ruby API calls and trivially destructible values belong in fn.
    (*reinterpret_cast<F*>(data))();
    return Qnil;
}
}  // namespace detail

// Runs fn under rb_protect; a Ruby exception comes back as RubyRaised.
template <typename F>
void Protect(F&& fn) {
    int tag = 0;
    using Fn = std::remove_reference_t<F>;
    rb_protect(detail::Trampoline<Fn>, reinterpret_cast<VALUE>(&fn), &tag);
    if (tag != 0) throw RubyRaised{tag};
}

// The exception that the last rb_protect caught, as "message (Class)", and clears it.
std::string TakePendingError();

// Runs fn under rb_protect for the viewer's callbacks, whose Ruby caller is the
// host's loop or a method's wait, beyond C++ frames. An ordinary error (a
// StandardError, what a bare `rescue` takes) is reported on stderr and dropped;
// anything else (an interrupt, exit, throw, Thread#kill) is kept (KeepJump) for the
// host to see. Returns false when fn did not return.
bool ProtectCallback(const char* what, VALUE (*fn)(VALUE), VALUE data, VALUE* result);

// A jump that Ruby made where C++ frames stand between it and whoever catches it:
// kept for this thread, and made again by RaiseKeptJump once those frames are gone
// (the first one counts). What an exception carries is kept aside; a throw's or a
// kill's stays in the thread's errinfo, which no Ruby code of this thread changes
// until it is raised: while one is kept no callback runs and no wait takes a further
// interrupt. DefineKeptJumps readies the store (at load).
void DefineKeptJumps();
void KeepJump(int tag);
// After rb_protect caught tag where a callback's Ruby code ran: keeps it and answers
// true unless it is an ordinary error, which stays in errinfo for its reporter.
bool KeptUnlessOrdinary(int tag);
bool JumpKept();
[[noreturn]] void RaiseKeptJump();

// What a method body came to: its result, or what it threw, kept for raising
// once every C++ frame of the body has ended.
struct MethodOutcome {
    VALUE result = Qnil;
    int tag = 0;            // a Ruby exception caught by Protect (errinfo holds it)
    VALUE exception = Qnil; // a Ruby exception made from a C++ one
};

// Runs body (which returns a VALUE) and keeps what it returned or threw; raises nothing.
void RunBody(VALUE (*body)(void*), void* context, MethodOutcome& out) noexcept;
// Raises what out holds, or returns its result.
VALUE FinishBody(const MethodOutcome& out);

}  // namespace vl::ruby
