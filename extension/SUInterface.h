#pragma once
// The Ruby class Vellicor_SUInterface: the functions behind its 17 methods, over
// one process-wide state (the viewer connection and what the methods share, kept
// in SUInterface.cpp). Each function takes the receiver and its arguments as Ruby
// values and answers nil, true or false.
//
// Threads: Ruby calls them from any of its threads, with its lock held. Methods of
// different threads take turns on the viewer; quit and init_renderer stop another
// thread's call instead of waiting for it, and is_alive takes no turn. In a child the
// host forks, every method answers as without a viewer.

#include <ruby.h>

namespace vl {

void DefineSUInterface();
// At the host's exit: the connection ends (its viewer told to close), while Ruby still runs.
void EndSUInterface();

}  // namespace vl

extern "C" {
VALUE InitRenderer(VALUE self, VALUE callback, VALUE unused);
VALUE InitReload(VALUE self);
VALUE PrepareRendering(VALUE self);
VALUE DoRendering(VALUE self, VALUE eye, VALUE direction, VALUE up, VALUE fieldOfView, VALUE vector);
VALUE Quit(VALUE self);
VALUE AppendMaterial(VALUE self, VALUE values);
VALUE AppendLight(VALUE self, VALUE values);
VALUE AppendLEMLight(VALUE self, VALUE values);
VALUE AppendFaces(VALUE self, VALUE vertices, VALUE indices);
VALUE StartBillboard(VALUE self);
VALUE EndBillboard(VALUE self, VALUE pivot, VALUE direction);
VALUE SetBackgroundSettings(VALUE self, VALUE values);
VALUE ShowMessage(VALUE self, VALUE text);
VALUE SetProgress(VALUE self, VALUE progress);
VALUE SetModelName(VALUE self, VALUE path);
VALUE IsAlive(VALUE self);
VALUE DoImport(VALUE self, VALUE document, VALUE path);
}
