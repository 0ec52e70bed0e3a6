#pragma once

// What the systems' deferred output files share (DeferredFiles.cpp). Not part of the platform's
// interface.

#include "DeferredFiles.h"

#include <memory>

namespace DeferredFilesInternal {

// The system's file for `fileName`, which tells `owner` when it takes its name.
std::unique_ptr<TOutputFile> makeDeferredFile(TDeferredFlushFiles &owner, const QString &fileName);

} // namespace DeferredFilesInternal
