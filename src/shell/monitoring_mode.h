#pragma once

#include "shell/process_context.h"

namespace dtm {

/// The default mode: monitors until the command input ends, then shuts down in order. Returns
/// the exit status (0).
int runMonitoringMode(const ProcessContext& context);

}  // namespace dtm
