#pragma once

namespace dtm::linux_backend {

/// Makes the GLib log (which libraries below this backend write warnings to) go nowhere: the
/// program never writes to standard error. Safe to call more than once.
void silenceLibraryLogging();

}  // namespace dtm::linux_backend
