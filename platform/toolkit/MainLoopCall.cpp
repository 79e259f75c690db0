#include "platform/toolkit/MainLoopCall.h"

#include <glib.h>

namespace vl::platform {
namespace {

using Call = std::function<void()>;

gboolean RunOnce(gpointer call) {
    (*static_cast<Call*>(call))();
    return G_SOURCE_REMOVE;
}

void Free(gpointer call) { delete static_cast<Call*>(call); }

}  // namespace

void CallInMainLoop(std::function<void()> call) {
    // The default context is the one the toolkit's loops run; adding to it wakes it.
    g_idle_add_full(G_PRIORITY_DEFAULT, RunOnce, new Call(std::move(call)), Free);
}

}  // namespace vl::platform
