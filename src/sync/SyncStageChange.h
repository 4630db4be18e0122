#pragma once

// What a stage of the synchronisation pass asks of the pass when it ends:
// run the same stage again (`noChange`), go on with the next one (`forward`),
// start the whole pass over (`restart`) or go to the last stage, which ends
// the pass with the error the stage gave (`end`). Stage completions are
// always called on the main queue, exactly once.

#include "platform/cloud/CloudError.h"

#include <functional>

enum class StageChange { noChange, forward, restart, end };

using StageCompletionHandler = std::function<void(StageChange, const cloud::OptionalError&)>;

// The cloud error of internal failures: code internal error (1), no user info.
inline cloud::CloudError internalCloudError() {
    return cloud::CloudError(cloud::CloudErrorCode::internalError);
}
