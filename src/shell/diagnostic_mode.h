#pragma once

#include "shell/process_context.h"

namespace dtm {

/// "--diagnose": prints the diagnostic report (or the error report) and returns the exit status.
int runDiagnosticMode(const ProcessContext& context);

}  // namespace dtm
