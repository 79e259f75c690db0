#pragma once
// The presets stream kept in the host model through the viewer's IPC server.

#include "presets/PresetsStream.h"

namespace vl {

class IpcInterfaceApp;

// Posts the stream; the host stores it asynchronously.
void SavePresetsParameter(const PresetList& presets, IpcInterfaceApp& ipc);
// Asks the host for the stored stream and reads it.
PresetsReadResult LoadPresetsParameter(IpcInterfaceApp& ipc);

}  // namespace vl
