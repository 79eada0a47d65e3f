#include "platform/linux/quiet_logging.h"

#include <glib.h>

#include <mutex>

namespace dtm::linux_backend {
namespace {

GLogWriterOutput discardStructured(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

void discardMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void discardPrint(const gchar*) {}

}  // namespace

void silenceLibraryLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_writer_func(discardStructured, nullptr, nullptr);
        g_log_set_default_handler(discardMessage, nullptr);
        g_set_printerr_handler(discardPrint);
        g_set_print_handler(discardPrint);
    });
}

}  // namespace dtm::linux_backend
