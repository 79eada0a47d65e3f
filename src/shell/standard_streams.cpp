#include "shell/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#define DTM_WITH_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define DTM_WITH_SANITIZERS 1
#endif
#endif

#ifdef DTM_WITH_SANITIZERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace dtm {
namespace {

constexpr const char* nullDevice = "/dev/null";

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        // The lowest free number is taken, which is this one: those below it are open by now.
        const int opened = ::open(nullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void silenceStandardError() {
#ifdef DTM_WITH_SANITIZERS
    // The sanitizers report through a copy of the original standard error (closed on exec).
    const int reports = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (reports >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<long>(reports)));
#endif
    const int quiet = ::open(nullDevice, O_WRONLY | O_CLOEXEC);
    if (quiet < 0) return;
    ::dup2(quiet, STDERR_FILENO);
    ::close(quiet);
}

}  // namespace dtm
