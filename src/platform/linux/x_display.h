#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x_display_opener.h"
#include "platform/linux/x_reply_watchdog.h"

namespace dtm::linux_backend {

/// The connection to the X display, opened on first use. A lost connection never ends the
/// process: it is closed, its users are told, and a new connection is tried on later use, at
/// most about once a second. Events are read by a source on the main context and handed to the
/// registered listeners. X protocol errors (a window that vanished, ...) are swallowed; callers
/// see them as failed requests.
///
/// A mute server (stopped, or a socket that accepts and never answers) counts as no server:
/// connecting gives up after `connectDeadline`, and a wait for a reply under `awaitReplies()`
/// after `replyDeadline`, which drops the connection as lost.
class XDisplay {
  public:
    static constexpr std::chrono::milliseconds connectDeadline{1500};
    static constexpr std::chrono::milliseconds replyDeadline{1000};

    struct Listener {
        /// Called after each (re)connection, to select events and load state.
        std::function<void(Display*)> connected;
        /// Called for every event read from the connection.
        std::function<void(XEvent&)> event;
        /// Called once when the connection was lost (the display is already closed).
        std::function<void()> lost;
    };

    explicit XDisplay(GMainContext* context);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    /// The open display, connecting if needed and made ready for events (extensions queried,
    /// listeners told); null while there is none.
    Display* display();
    /// The open display, connecting if needed, for one-shot requests (moving the pointer): no
    /// extension is queried and no listener is told until `display()` is first called.
    Display* connection();
    /// Whether a connection is open, without trying to connect.
    bool isConnected();
    /// Starts connecting on the helper thread without waiting, so that the first use finds the
    /// connection made, or nearly. The reply watchdog's thread starts too: a thread started
    /// while another one loads a library waits until the library is loaded.
    void connectAhead() {
        if (display_) return;
        opener_.start();
        watchdog_.start();
    }

    /// Whether the server offers XInput 2 (raw events); false while disconnected.
    bool hasXInput2();
    /// The XInput extension's major opcode, for recognising its events.
    int xinputOpcode() const noexcept { return xinputOpcode_; }
    /// The XKB extension's event base; -1 when the server has no XKB.
    int xkbEventBase() const noexcept { return xkbEventBase_; }

    /// An atom of this connection (cached).
    Atom atom(const char* name);
    /// Adds `mask` to the core events selected on the root window. The server keeps one
    /// selection per client and window, each replacing the last, so every user of the root's
    /// events selects through here.
    void selectRootEvents(long mask);

    /// Registers a listener; if connected, its `connected` callback runs at once.
    int addListener(Listener listener);
    void removeListener(int id);

    /// Reads the pending events now (used after requests that may have queued events).
    void dispatchPending();

    /// Hold the returned watch around every use of the display that waits for the server (a
    /// request with a reply, a flush, a sync): a server that does not answer within the reply
    /// deadline loses its connection, and the waiting call fails.
    [[nodiscard]] XReplyWatchdog::Watch awaitReplies() { return watchdog_.watch(); }

  private:
    static gboolean sourceCheck(GSource* source);
    static gboolean sourcePrepare(GSource* source, gint* timeout);
    static gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer);

    bool connect();
    void prepare();
    /// Follows a last request that had a reply with one that has none (see the definition).
    void settleLastReply();
    void dropIfLost();
    void close();

    GMainContext* context_;
    XDisplayOpener opener_;
    XReplyWatchdog watchdog_{replyDeadline};
    /// The watchdog's own descriptor of the connection's socket.
    int watchedSocket_ = -1;
    Display* display_ = nullptr;
    bool lost_ = false;
    bool prepared_ = false;
    bool xinput2_ = false;
    int xinputOpcode_ = -1;
    long rootEventMask_ = 0;
    int xkbEventBase_ = -1;
    gint64 lastAttempt_ = 0;
    bool attempted_ = false;
    GSource* source_ = nullptr;
    gpointer fdTag_ = nullptr;
    std::map<std::string, Atom> atoms_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    bool dispatching_ = false;
    /// The request last followed by one without reply (`settleLastReply`).
    unsigned long settledRequest_ = 0;
};

/// Reads a window property as 32-bit items (windows, atoms, cardinals); absent on any failure.
std::optional<std::vector<unsigned long>> readCardinals(Display* display, Window window,
                                                        Atom property, Atom type);
/// Reads a window property as bytes (strings, string lists); absent on any failure.
std::optional<std::string> readBytes(Display* display, Window window, Atom property);

}  // namespace dtm::linux_backend
