#pragma once

// What the report renderer, the chapters and the background report
// operation share: the context handed to every chapter, the outcome of a
// rendering and its errors.

#include "report/ReportSettings.h"

#include <optional>

class ReportPdfContext;

namespace objectstore {
class ManagedObjectContext;
}

struct ReportRenderContext {
    // The open PDF file; its painter draws the open page (y grows
    // downwards, one unit a point).
    ReportPdfContext* cgContext = nullptr;
    // The context the chapters fetch from, on the rendering thread.
    objectstore::ManagedObjectContext* managedObjectContext = nullptr;
    ReportSettings settings;
};

enum class ReportRenderError {
    cancelled,
    pageLimitReached,
    setupRequired,
    unableToCreateCGContext,
    fileManagerFailure,
    noPersistentStore,
    unableToSplitContent
};

struct ReportRenderResult {
    // True only in the progress record published while the operation runs.
    bool renderInProgress = false;
    int pageCount = 0;
    std::optional<ReportRenderError> error;

    bool operator==(const ReportRenderResult&) const = default;
};
