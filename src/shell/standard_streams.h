#pragma once

namespace dtm {

/// Opens each of the standard descriptors 0, 1 and 2 that is closed on "/dev/null". Called first
/// thing at start-up: otherwise the next descriptor the process opens (an event descriptor of
/// the main loop, a display connection) would take the number, and the command reader would read
/// it or the output would be written into it.
void openClosedStandardDescriptors();

/// Points standard error at "/dev/null". The program writes nothing there, and libraries that
/// print on their own (a warning a library writes directly, a log level asked for through the
/// environment) must not break that promise. In a build with sanitizers their reports still go
/// to the original standard error.
void silenceStandardError();

}  // namespace dtm
