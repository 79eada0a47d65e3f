#include "shell/monitoring_mode.h"

namespace dtm {

int runMonitoringMode(const ProcessContext&) {
    return 0;
}  // PLACEHOLDER: built with the monitor

}  // namespace dtm
