#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dtm::linux_backend {

/// The connection to the X display, opened on first use. A lost connection never ends the
/// process: it is closed, its users are told, and a new connection is tried on later use, at
/// most about once a second. Events are read by a source on the main context and handed to the
/// registered listeners. X protocol errors (a window that vanished, ...) are swallowed; callers
/// see them as failed requests.
class XDisplay {
  public:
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

    /// Whether the server offers XInput 2 (raw events); false while disconnected.
    bool hasXInput2();
    /// The XInput extension's major opcode, for recognising its events.
    int xinputOpcode() const noexcept { return xinputOpcode_; }
    /// The XKB extension's event base; -1 when the server has no XKB.
    int xkbEventBase() const noexcept { return xkbEventBase_; }

    /// An atom of this connection (cached).
    Atom atom(const char* name);

    /// Registers a listener; if connected, its `connected` callback runs at once.
    int addListener(Listener listener);
    void removeListener(int id);

    /// Reads the pending events now (used after requests that may have queued events).
    void dispatchPending();

  private:
    static gboolean sourceCheck(GSource* source);
    static gboolean sourcePrepare(GSource* source, gint* timeout);
    static gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer);

    bool connect();
    void prepare();
    void dropIfLost();
    void close();

    GMainContext* context_;
    Display* display_ = nullptr;
    bool lost_ = false;
    bool prepared_ = false;
    bool xinput2_ = false;
    int xinputOpcode_ = -1;
    int xkbEventBase_ = -1;
    gint64 lastAttempt_ = 0;
    bool attempted_ = false;
    GSource* source_ = nullptr;
    gpointer fdTag_ = nullptr;
    std::map<std::string, Atom> atoms_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    bool dispatching_ = false;
};

/// Reads a window property as 32-bit items (windows, atoms, cardinals); absent on any failure.
std::optional<std::vector<unsigned long>> readCardinals(Display* display, Window window,
                                                        Atom property, Atom type);
/// Reads a window property as bytes (strings, string lists); absent on any failure.
std::optional<std::string> readBytes(Display* display, Window window, Atom property);

}  // namespace dtm::linux_backend
