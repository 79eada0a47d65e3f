/*
 * Captures what reaches standard error while the keyboard libraries and GLib are made to log, and
 * expects an empty string. Environment variables first ask for as much output as possible, so
 * silence cannot come from quiet defaults. They are set before the capture starts and restored
 * when the test's scope ends.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/quiet_logging.h"
#include "platform/linux/xkb_layout.h"
#include "platform/linux/xkb_registry.h"

namespace dtm::linux_backend {
namespace {

/// What `action` writes to standard error (the descriptor itself, as libraries write to it).
std::string standardErrorOf(const std::function<void()>& action) {
    // The same thread writes and later reads, so a blocking pipe would hang once it was full.
    int pipe[2];
    // This text is not empty, so a failed setup cannot pass for silence.
    if (::pipe2(pipe, O_NONBLOCK) != 0) return "no pipe";
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    action();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipe[1]);
    std::string written;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    return written;
}

/// Sets environment variables for the life of the object.
class Environment {
  public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied into a string, because setenv may overwrite what getenv
            // points to.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, value, 1);
        }
    }
    // A variable that was unset before is removed again rather than left empty.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(QuietLogging, KeyboardLibrariesSayNothingWhateverTheEnvironmentAsks) {
    // One root has no keyboard data, so lookups fail; the other is the usual place for it.
    for (const char* root : {"/nonexistent", "/usr/share/X11/xkb"}) {
        // Set before makeXkbContext, because libxkbcommon reads its log settings when a context is
        // created.
        const Environment noisy{
            {"XKB_LOG_LEVEL", "debug"}, {"XKB_LOG_VERBOSITY", "10"}, {"XKB_CONFIG_ROOT", root}};
        EXPECT_EQ(standardErrorOf([] {
                      const auto context = makeXkbContext();
                      ASSERT_TRUE(context);
                      compileKeymap(context.get(), SourceName{"us", ""});
                      compileKeymap(context.get(), SourceName{"nonexistent", "nothing"});
                      XkbRegistry registry;
                      registry.description(SourceName{"de", ""});
                  }),
                  "")
            << root;
    }
}

TEST(QuietLogging, GlibLogsGoNowhere) {
    const Environment noisy{{"G_MESSAGES_DEBUG", "all"}};
    silenceLibraryLogging();
    EXPECT_EQ(standardErrorOf([] {
                  g_debug("debug %d", 1);
                  g_message("message");
                  g_warning("warning");
                  // g_printerr does not pass through the log handlers, and g_log_structured goes
                  // to the log writer instead of the default handler, so each needs silencing of
                  // its own.
                  g_printerr("printed\n");
                  g_log_structured("Library", G_LOG_LEVEL_WARNING, "MESSAGE", "structured");
              }),
              "");
}

}  // namespace
}  // namespace dtm::linux_backend
