/*
 * Ties the presets stream's save and load to parameters stored by the host, handing each named
 * data block to the IPC interface and reading blocks back by name.
 */
#include "viewer/PresetsParameter.h"

#include "viewer/IpcInterfaceApp.h"

namespace vl {

void SavePresetsParameter(const PresetList& presets, IpcInterfaceApp& ipc) {
    SavePresets(presets, [&ipc](const char* name, const void* data, unsigned byteCount) {
        ipc.SaveParameter(name, data, byteCount);
    });
}

PresetsReadResult LoadPresetsParameter(IpcInterfaceApp& ipc) {
    return LoadPresets([&ipc](const char* name) { return ipc.LoadStoredParameter(name); });
}

}  // namespace vl
