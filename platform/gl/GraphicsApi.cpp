/*
 * An atomic pointer, starting at a static null table, is stored with release and read with
 * acquire, so readers see an installed table fully built.
 */
#include "platform/gl/GraphicsApi.h"

#include <atomic>

namespace vl::gl {

namespace {

NullGraphicsApi g_nullApi;
std::atomic<GraphicsApi*> g_installed{&g_nullApi};

}  // namespace

GraphicsApi& Graphics() { return *g_installed.load(std::memory_order_acquire); }

void InstallGraphicsApi(GraphicsApi* api) { g_installed.store(api ? api : &g_nullApi, std::memory_order_release); }

}  // namespace vl::gl
