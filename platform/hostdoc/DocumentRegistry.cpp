/*
 * Keeps one process-wide map from handle to document, with every access under a single mutex.
 * Handles come from a counter that starts at 1 and only grows, so 0 is never handed out and serves
 * as the answer for a null document. A lookup returns a copy of the shared pointer taken under the
 * lock.
 */
#include "platform/hostdoc/DocumentRegistry.h"

#include <map>
#include <mutex>

namespace vl::hostdoc {
namespace {

std::mutex mutex;
std::map<DocumentHandle, std::shared_ptr<host::IHostDocument>> documents;
// Small numbers that look nothing like an address.
DocumentHandle next = 1;

}  // namespace

DocumentHandle RegisterDocument(std::shared_ptr<host::IHostDocument> document) {
    if (!document) return 0;
    std::lock_guard lock(mutex);
    const DocumentHandle handle = next++;
    documents.emplace(handle, std::move(document));
    return handle;
}

bool UnregisterDocument(DocumentHandle handle) {
    std::lock_guard lock(mutex);
    return documents.erase(handle) > 0;
}

std::shared_ptr<host::IHostDocument> FindDocument(DocumentHandle handle) {
    std::lock_guard lock(mutex);
    auto it = documents.find(handle);
    return it == documents.end() ? nullptr : it->second;
}

}  // namespace vl::hostdoc
