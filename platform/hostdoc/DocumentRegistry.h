#pragma once
// The documents of this process that do_import may open, by handle. The stand-in
// host registers what it builds; the extension finds a document by the Integer
// it is given. One registry per process: it lives in this shared library, which
// the extension and the stand-in host both load, so both see the same table.
// Handles are never addresses and never reused; an unknown handle finds nothing.
// Safe to call from any thread.

#include "platform/hostdoc/HostDocument.h"

#include <cstdint>
#include <memory>

namespace vl::hostdoc {

using DocumentHandle = std::int64_t;

DocumentHandle RegisterDocument(std::shared_ptr<host::IHostDocument> document);
// false when handle names no document.
bool UnregisterDocument(DocumentHandle handle);
// Null when handle names no document. The caller's reference keeps the document
// alive while it reads, even if it is unregistered meanwhile.
std::shared_ptr<host::IHostDocument> FindDocument(DocumentHandle handle);

}  // namespace vl::hostdoc
