#pragma once
// VLHost::Document and VLHost.unregister: building and registering host documents from Ruby.

#include <ruby.h>

void DefineHostDocument(VALUE module);
