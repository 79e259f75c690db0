/*
 * Carries errors between Ruby and C++. RunBody catches what a method body throws into a
 * MethodOutcome, which FinishBody raises once the body's frames have ended. ProtectCallback prints
 * an ordinary error from a callback and hands anything else to KeepJump. KeepJump stores the tag
 * per thread and the exception in keptErrors until RaiseKeptJump jumps again. DefineKeptJumps must
 * run first, since both use keptErrors.
 */
#include "extension/RubyBoundary.h"

#include <cstdio>
#include <new>

namespace vl::ruby {

// Keeps every C++ object of the method body in frames that have ended before
// the caller raises.
void RunBody(VALUE (*body)(void*), void* context, MethodOutcome& out) noexcept {
    try {
        out.result = body(context);
    } catch (const RubyRaised& raised) {
        out.tag = raised.tag;
    } catch (const RubyError& error) {
        out.exception = rb_exc_new(error.klass, error.message.data(), static_cast<long>(error.message.size()));
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which bad_alloc derives, so it raises NoMemoryError
        // rather than RuntimeError.
        out.exception = rb_exc_new_cstr(rb_eNoMemError, "failed to allocate memory");
    } catch (const std::exception& e) {
        out.exception = rb_exc_new_cstr(rb_eRuntimeError, e.what());
    } catch (...) {
        out.exception = rb_exc_new_cstr(rb_eRuntimeError, "unexpected error in the Vellicor extension");
    }
}

VALUE FinishBody(const MethodOutcome& out) {
    // A tag means errinfo still holds the exception Protect caught, so rb_jump_tag raises that
    // one.
    if (out.tag != 0) rb_jump_tag(out.tag);
    if (!NIL_P(out.exception)) rb_exc_raise(out.exception);
    return out.result;
}

namespace {

VALUE DescribeError(VALUE exception) {
    return rb_sprintf("%" PRIsVALUE " (%" PRIsVALUE ")", rb_funcall(exception, rb_intern("message"), 0),
                      rb_obj_class(exception));
}

}  // namespace

std::string TakePendingError() {
    VALUE exception = rb_errinfo();
    rb_set_errinfo(Qnil);
    if (NIL_P(exception)) return "an exception";
    int tag = 0;
    // Calling message runs Ruby code that may itself raise; then that exception is cleared too and
    // the generic text stands in.
    VALUE text = rb_protect(DescribeError, exception, &tag);
    if (tag != 0) {
        rb_set_errinfo(Qnil);
        return "an exception";
    }
    return std::string(RSTRING_PTR(text), static_cast<std::size_t>(RSTRING_LEN(text)));
}

bool ProtectCallback(const char* what, VALUE (*fn)(VALUE), VALUE data, VALUE* result) {
    int tag = 0;
    VALUE value = rb_protect(fn, data, &tag);
    if (tag == 0) {
        if (result) *result = value;
        return true;
    }
    if (KeptUnlessOrdinary(tag)) return false;
    const std::string error = TakePendingError();
    std::fprintf(stderr, "Vellicor: %s raised %s\n", what, error.c_str());
    return false;
}

namespace {

thread_local int keptTag = 0;
// The exceptions kept, by thread (compared by identity: no Ruby code runs).
VALUE keptErrors = Qnil;

VALUE HoldError(VALUE error) {
    rb_hash_aset(keptErrors, rb_thread_current(), error);
    return Qnil;
}

}  // namespace

void DefineKeptJumps() {
    // Registered so the GC keeps the hash this global holds.
    rb_gc_register_address(&keptErrors);
    keptErrors = rb_hash_new();
    rb_funcall(keptErrors, rb_intern("compare_by_identity"), 0);
}

void KeepJump(int tag) {
    if (tag == 0 || keptTag != 0) return;
    keptTag = tag;
    const VALUE error = rb_errinfo();
    // A throw or kill leaves no Exception in errinfo; only its tag is kept, and errinfo stays as
    // it is.
    if (!rb_obj_is_kind_of(error, rb_eException)) return;
    int failed = 0;
    rb_protect(HoldError, error, &failed);
    // Without the memory to hold it, the error that says so is raised in its place.
    if (!failed) rb_set_errinfo(Qnil);
}

bool KeptUnlessOrdinary(int tag) {
    if (rb_obj_is_kind_of(rb_errinfo(), rb_eStandardError)) return false;
    KeepJump(tag);
    return true;
}

bool JumpKept() {
    return keptTag != 0;
}

void RaiseKeptJump() {
    const int tag = keptTag;
    // Cleared first, since rb_jump_tag never returns; rb_hash_delete answers nil when nothing was
    // held, which leaves errinfo as it stands.
    keptTag = 0;
    const VALUE error = rb_hash_delete(keptErrors, rb_thread_current());
    if (rb_obj_is_kind_of(error, rb_eException)) rb_set_errinfo(error);
    rb_jump_tag(tag);
}

}  // namespace vl::ruby
