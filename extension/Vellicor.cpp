// The extension's entry: Ruby calls Init_Vellicor when the host's script requires
// "Vellicor.so".

#include <ruby.h>

#include "extension/SUInterface.h"
#include "extension/VellicorApp.h"

namespace {

void StopApp(VALUE) {
    vl::EndSUInterface();
    vl::StopVellicorApp();
}

}  // namespace

extern "C" void Init_Vellicor() {
    if (!vl::StartVellicorApp()) rb_raise(rb_eLoadError, "Vellicor: the wxWidgets library could not start");
    rb_set_end_proc(StopApp, Qnil);
    vl::DefineSUInterface();
}
