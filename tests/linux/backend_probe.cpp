// Exercises the Linux backend through the platform seam, one request per line on standard input
// and one JSON answer per line on standard output, so that desktop tests can compare what the
// backend reports with what the test application and the X server say.
//
//   permissions                 the two permissions, secure input and the keyboard type
//   focus                       the focused application and element, as the core reads them
//   layout SOURCE|current MODS  captions of every key code 0..127 (MODS: the modifier byte)
//   windows                     the window list
//   frontmost                   the frontmost process and its bundle identifier
//   warp X Y                    moves the pointer and reads it back
//   keystate CODE               whether a key is down, and the flag word
//   listen COUNT MILLISECONDS   taps all events and reports the first COUNT (or all in time)
//   observe MILLISECONDS        observes focus changes of the frontmost application
//   activations MILLISECONDS    counts activations of other applications
//   pump MILLISECONDS           runs the main loop
//   lockgroup INDEX             switches the server's keyboard group (as a layout switch key
//                               would; not through the backend)
#include <X11/XKBlib.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/unicode.h"

namespace {

using nlohmann::json;
using namespace dtm::platform;

// Blocks in the main loop until the timer fires or a callback stops the loop sooner, as onEvent
// does. The timer repeats, so it has to be invalidated before returning, or it would also stop a
// later run.
void runFor(Platform& platform, double seconds) {
    auto& loop = platform.mainLoop();
    auto timer = loop.scheduleRepeatingTimer(seconds, [&loop] { loop.stop(); });
    loop.run();
    timer->invalidate();
}

json rectJson(const Rect& rect) {
    return {{"x", rect.origin.x},
            {"y", rect.origin.y},
            {"width", rect.size.width},
            {"height", rect.size.height}};
}

// A missing value becomes null, so a failed read stays visible in the answer. An element is
// reduced to the word "element", since a handle means nothing to the reader of the output.
json valueJson(const std::optional<AttributeValue>& value) {
    if (!value) return nullptr;
    if (auto* text = std::get_if<std::string>(&*value)) return *text;
    if (auto* flag = std::get_if<bool>(&*value)) return *flag;
    if (auto* point = std::get_if<Point>(&*value)) return {{"x", point->x}, {"y", point->y}};
    if (auto* size = std::get_if<Size>(&*value))
        return {{"width", size->width}, {"height", size->height}};
    if (auto* rect = std::get_if<Rect>(&*value)) return rectJson(*rect);
    if (auto* range = std::get_if<Range>(&*value))
        return {{"location", range->location}, {"length", range->length}};
    if (std::holds_alternative<Element>(*value)) return "element";
    return "other";
}

// A missing value and a value of another type both give an empty Element, which tests as false.
// Callers therefore need a single check before they go on.
Element elementOf(const std::optional<AttributeValue>& value) {
    if (!value) return {};
    if (auto* element = std::get_if<Element>(&*value)) return *element;
    return {};
}

// Walks from the system-wide element to the focused application and on to its focused element, and
// returns early with a null at the first step that gives nothing.
json focus(Platform& platform) {
    auto& ax = platform.accessibility();
    json answer;
    const auto system = ax.createSystemWide();
    const auto application = elementOf(ax.copyAttributeValue(system, "AXFocusedApplication"));
    if (!application) return {{"application", nullptr}};
    answer["pid"] = ax.getPid(application).value_or(0);
    // The timeout is set before the first read from the application, and again on the element
    // below, so that the reads which follow on each of them are covered.
    ax.setMessagingTimeout(application, 0.12f);
    const auto element = elementOf(ax.copyAttributeValue(application, "AXFocusedUIElement"));
    if (!element) {
        answer["element"] = nullptr;
        return answer;
    }
    ax.setMessagingTimeout(element, 0.12f);
    for (const char* name : {"AXRole", "AXSubrole", "AXEditable", "AXEnabled", "AXProtectedContent",
                             "AXPosition", "AXSize", "AXSelectedTextRange", "AXValue"}) {
        answer[name] = valueJson(ax.copyAttributeValue(element, name));
    }
    answer["settable"] = ax.isAttributeSettable(element, "AXValue");
    const auto parent = elementOf(ax.copyAttributeValue(element, "AXParent"));
    answer["hasParent"] = static_cast<bool>(parent);
    // The focused element is fetched a second time to see whether two separately obtained handles
    // compare equal. If the focus moves between the two reads, the answer is false for that
    // reason.
    const auto again = elementOf(ax.copyAttributeValue(application, "AXFocusedUIElement"));
    answer["sameElementTwice"] = again == element;
    if (auto range = ax.copyAttributeValue(element, "AXSelectedTextRange")) {
        if (auto* r = std::get_if<Range>(&*range)) {
            // The caret is asked for as an empty range at the start of the selection: a selection
            // at 4 with length 3 asks for the bounds of location 4, length 0. Without a readable
            // range the "caret" key is left out.
            answer["caret"] = valueJson(ax.copyParameterizedAttributeValue(
                element, "AXBoundsForRange", AttributeValue(Range{r->location, 0})));
        }
    }
    const auto window = elementOf(ax.copyAttributeValue(application, "AXFocusedWindow"));
    answer["window"] =
        window ? json(valueJson(ax.copyAttributeValue(window, "AXRole"))) : json(nullptr);
    // This step writes to the application, so the focus request is not a pure read. It comes last,
    // after the other values in the answer have been collected.
    answer["manualAccessibility"] =
        ax.setAttributeValue(application, "AXManualAccessibility", AttributeValue(true));
    return answer;
}

json layout(Platform& platform, const std::string& sourceID, unsigned modifiers) {
    auto& keyboard = platform.keyboard();
    InputSource source;
    if (sourceID == "current") {
        source = keyboard.copyCurrentKeyboardInputSource();
    } else if (auto list = keyboard.createInputSourceList(sourceID, true); list && !list->empty()) {
        source = list->front();
    }
    if (!source) return {{"error", "no source"}};
    json answer;
    answer["id"] = keyboard.inputSourceID(source).value_or("");
    answer["name"] = keyboard.localizedName(source).value_or("");
    const auto data = keyboard.unicodeKeyLayoutData(source);
    answer["hasLayout"] = keyboard.hasLayoutBytes(data);
    const auto type = keyboard.currentKeyboardType();
    json keys = json::object();
    for (std::uint16_t code = 0; code < 128; ++code) {
        // The dead key state starts from zero for each code, so a dead key cannot alter the
        // caption of the code after it.
        std::uint32_t dead = 0;
        char16_t buffer[16] = {};
        std::size_t length = 0;
        const int status = keyboard.keyTranslate(data, code, KeyAction::display, modifiers, type,
                                                 keyTranslateNoDeadKeysMask, dead, buffer, length);
        // Codes that fail to translate are left out of keys, whereas a code that succeeds with no
        // characters appears with an empty string. When all fail, keys is an empty object.
        if (status == 0)
            keys[std::to_string(code)] = utf8FromUtf16(std::u16string_view(buffer, length));
    }
    answer["keys"] = keys;
    return answer;
}

json windows(Platform& platform) {
    const auto list = platform.events().copyWindowList();
    // No list at all gives null, which differs from the empty array given when the list holds no
    // windows.
    if (!list) return nullptr;
    json answer = json::array();
    for (const auto& window : *list) {
        json entry;
        // Integers and doubles are kept apart in the output, so a reader can see which form the
        // backend delivered. The return type is spelled out because the three returns have
        // different types.
        auto number = [](const std::optional<WindowNumber>& n) -> json {
            if (!n) return nullptr;
            if (auto* i = std::get_if<std::int64_t>(&*n)) return *i;
            return std::get<double>(*n);
        };
        entry["pid"] = number(window.ownerPID);
        entry["layer"] = number(window.layer);
        entry["bounds"] = window.bounds ? rectJson(*window.bounds) : json(nullptr);
        answer.push_back(entry);
    }
    return answer;
}

// State that listen() hands to onEvent through the untyped context pointer. It lives on the stack
// of listen(), so it has to stay in place until the tap is gone. The loop is borrowed, not owned.
struct Listening {
    json events = json::array();
    std::size_t wanted = 0;
    MainLoop* loop = nullptr;
};

void onEvent(std::uint32_t type, const Event& event, void* context) {
    auto* listening = static_cast<Listening*>(context);
    listening->events.push_back({{"type", type},
                                 {"keyCode", event.keyCode},
                                 {"keyboardType", event.keyboardType},
                                 {"flags", event.flags},
                                 {"timestamp", event.timestamp}});
    // More events may be delivered after stop() and before the loop returns, so the count can pass
    // the wanted number. With a wanted number of zero the first event already ends the run.
    if (listening->events.size() >= listening->wanted) listening->loop->stop();
}

json listen(Platform& platform, std::size_t count, double seconds) {
    Listening listening;
    listening.wanted = count;
    listening.loop = &platform.mainLoop();
    auto& events = platform.events();
    const std::uint64_t all = 0x0A401CEA;
    auto tap = events.tapCreate(all, onEvent, &listening);
    if (!tap) return {{"error", "no tap"}};
    auto source = events.tapRunLoopSource(tap);
    platform.mainLoop().addSource(source);
    events.tapEnable(tap, true);
    // Written once the tap is enabled and flushed at once, so that a test can wait for this line
    // before it produces input. The listen request therefore writes two lines: this one and the
    // answer.
    std::cout << json{{"listening", true}}.dump() << std::endl;
    runFor(platform, seconds);
    // The source leaves the loop and the tap is invalidated before listening goes out of scope,
    // because the tap still holds its address.
    platform.mainLoop().removeSource(source);
    events.tapInvalidate(tap);
    return {{"events", listening.events}};
}

void onFocusChanged(const Element&, std::string_view, void* context) {
    ++*static_cast<int*>(context);
}

json observe(Platform& platform, double seconds) {
    auto& ax = platform.accessibility();
    const auto application =
        elementOf(ax.copyAttributeValue(ax.createSystemWide(), "AXFocusedApplication"));
    const auto pid = application ? ax.getPid(application) : std::nullopt;
    if (!pid) return {{"error", "no application"}};
    auto observer = ax.createObserver(*pid, onFocusChanged);
    int count = 0;
    // The address of count is the context that onFocusChanged increments. When there is no
    // observer, the second condition is not evaluated, so no notification is requested from an
    // empty handle.
    if (!observer ||
        !ax.addNotification(observer, application, "AXFocusedUIElementChanged", &count)) {
        return {{"error", "no observer"}};
    }
    auto source = ax.observerRunLoopSource(observer);
    platform.mainLoop().addSource(source);
    // As in listen(), this line tells the test that changes made from now on will be counted.
    std::cout << json{{"observing", *pid}}.dump() << std::endl;
    runFor(platform, seconds);
    platform.mainLoop().removeSource(source);
    return {{"notifications", count}};
}

}  // namespace

// One platform serves every request until the input ends, so effects such as a moved pointer carry
// over from one request to the next.
int main() {
    auto platform = makePlatform(Purpose::monitor);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        // A blank line leaves command empty and is answered as an unknown request, which keeps one
        // final answer for each line read.
        words >> command;
        json answer;
        if (command == "permissions") {
            const auto type = platform->keyboard().currentKeyboardType();
            answer = {{"accessibility", platform->accessibility().isProcessTrusted()},
                      {"inputMonitoring", platform->events().preflightListenEventAccess()},
                      {"secure", platform->events().isSecureEventInputEnabled()},
                      {"keyboardType", type},
                      {"iso", platform->keyboard().layoutType(type) == isoLayoutType}};
        } else if (command == "focus") {
            answer = focus(*platform);
        } else if (command == "layout") {
            std::string source;
            unsigned modifiers = 0;
            // Missing arguments leave an empty source and modifiers at 0. The modifiers are read
            // as a decimal number.
            words >> source >> modifiers;
            answer = layout(*platform, source, modifiers);
        } else if (command == "windows") {
            answer = {{"windows", windows(*platform)}};
        } else if (command == "frontmost") {
            const auto pid = platform->workspace().frontmostApplicationPID();
            answer = {{"pid", pid ? json(*pid) : json(nullptr)}};
            // The bundleID key is absent when there is no frontmost process, and null when the
            // process has no identifier.
            if (pid) {
                const auto id = platform->workspace().bundleIdentifier(*pid);
                answer["bundleID"] = id ? json(*id) : json(nullptr);
            }
        } else if (command == "warp") {
            double x = 0, y = 0;
            words >> x >> y;
            const int status = platform->events().warpMouseCursorPosition({x, y});
            // The position is read back because the status alone does not show where the pointer
            // ended up.
            const auto at = platform->events().pointerLocation();
            answer = {{"status", status},
                      {"x", at ? json(at->x) : json(nullptr)},
                      {"y", at ? json(at->y) : json(nullptr)}};
        } else if (command == "keystate") {
            unsigned code = 0;
            words >> code;
            // The code is narrowed to 16 bits, so 65536 would be looked up as 0.
            answer = {{"down", platform->events().keyState(static_cast<std::uint16_t>(code))},
                      {"flags", platform->events().flagsState()}};
        } else if (command == "listen") {
            std::size_t count = 0;
            double milliseconds = 0;
            words >> count >> milliseconds;
            answer = listen(*platform, count, milliseconds / 1000.0);
        } else if (command == "observe") {
            double milliseconds = 0;
            words >> milliseconds;
            answer = observe(*platform, milliseconds / 1000.0);
        } else if (command == "lockgroup") {
            unsigned group = 0;
            words >> group;
            // A separate connection to the X server makes the switch look like one from outside
            // the backend. Closing it also flushes the request, which Xlib may still hold in its
            // buffer.
            Display* display = XOpenDisplay(nullptr);
            const bool locked = display && XkbLockGroup(display, XkbUseCoreKbd, group);
            if (display) XCloseDisplay(display);
            answer = {{"locked", locked}};
        } else if (command == "activations") {
            double milliseconds = 0;
            words >> milliseconds;
            int count = 0;
            auto& workspace = platform->workspace();
            // The observer writes to count by reference, so it is removed before count goes out of
            // scope.
            auto observation = workspace.addActivationObserver([&count] { ++count; });
            std::cout << json{{"counting", true}}.dump() << std::endl;
            runFor(*platform, milliseconds / 1000.0);
            workspace.removeActivationObserver(observation);
            answer = {{"activations", count}};
        } else if (command == "pump") {
            double milliseconds = 0;
            words >> milliseconds;
            runFor(*platform, milliseconds / 1000.0);
            answer = {{"pumped", true}};
        } else {
            answer = {{"error", "unknown request"}};
        }
        // std::endl flushes each answer, without which a client that waits for it before sending
        // the next request could hang.
        std::cout << answer.dump() << std::endl;
    }
    return 0;
}
