#include "shell/diagnostic_mode.h"

namespace dtm {

int runDiagnosticMode(const ProcessContext&) {
    return 0;
}  // PLACEHOLDER: built with the layout

}  // namespace dtm
