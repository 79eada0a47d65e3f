#pragma once

#include "shell/process_context.h"

namespace dtm {

/// The process's entry: picks one of the three modes from the arguments and runs it.
class TypingMonitorMain {
  public:
    /// The mode the arguments select: "--position-pointer" wins, then "--diagnose", otherwise
    /// monitoring.
    static platform::Purpose modeOf(const Arguments& arguments);

    /// Runs the selected mode and returns the process's exit status: 0, 1 or 2.
    static int main(const ProcessContext& context);

    /// "--position-pointer x y": moves the pointer and prints where it ended up.
    static int runPointerMode(const ProcessContext& context);
};

}  // namespace dtm
