// Measures, in one run on a desktop with a focused text field, how long a key injected through
// XTest takes to show up as a line on a listener's standard output, and what the listener spends
// on it: the monitor (one state message per key change) and a bare XInput 2 listener (the floor).
// The keys are typed in rounds, each listener started afresh for its share of every round and the
// order turned each round, so that a host whose speed drifts during the run, or a start that
// happens to place a listener badly among the processors, weighs on all of them alike. Also how
// long each takes from its start to its first line (the median of several starts, taken in turns
// as well), the monitor's resident memory and its processor use while idle, and what the rest of
// the desktop (the processes named with --desktop: the application, the buses, the X server)
// spends on the same keys while each listener runs.
//
//   keystroke_latency --monitor BINARY --floor RAW_EVENT_PRINTER [--keys N] [--idle SECONDS]
//                     [--rounds N] [--desktop NAME=PID,...] [--compare BINARY]
//
// --compare measures a second monitor binary too, alongside the monitor and the floor.
// Prints one JSON object with the figures.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/// Processor time a process used so far, in seconds, summed over its threads (the scheduler's
/// nanosecond count, not the coarse clock-tick accounting); 0 for no process.
double processCpuSeconds(pid_t pid) {
    double total = 0;
    if (pid <= 0) return total;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double nanoseconds = 0;
            if (stat >> nanoseconds) total += nanoseconds / 1e9;
        }
        closedir(dir);
    }
    return total;
}

/// The other processes of the desktop, by name, whose processor time is counted alongside.
using Desktop = std::map<std::string, pid_t>;

Desktop parseDesktop(const std::string& text) {
    Desktop desktop;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        const auto equals = item.find('=');
        if (equals == std::string::npos) continue;
        const pid_t pid = std::atoi(item.c_str() + equals + 1);
        if (pid > 0) desktop[item.substr(0, equals)] = pid;
    }
    return desktop;
}

std::map<std::string, double> desktopCpu(const Desktop& desktop) {
    std::map<std::string, double> seconds;
    for (const auto& [name, pid] : desktop)
        seconds[name] = processCpuSeconds(pid);
    return seconds;
}

/// A child process whose standard output is read line by line.
class Child {
  public:
    explicit Child(const std::string& program) {
        int output[2], input[2];
        if (pipe(output) != 0 || pipe(input) != 0) std::exit(3);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        startedAt_ = now();
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0)
            std::exit(3);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        close(input[0]);
        out_ = output[0];
        in_ = input[1];
    }

    ~Child() {
        close(in_);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        close(out_);
    }

    /// The next line and when it was read; empty on timeout.
    std::string nextLine(double timeout, double* at = nullptr) {
        const double deadline = now() + timeout;
        while (true) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (at) *at = now();
                return line;
            }
            const double left = deadline - now();
            if (left <= 0) return "";
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, int(left * 1000) + 1) <= 0) continue;
            char chunk[65536];
            const ssize_t count = read(out_, chunk, sizeof chunk);
            if (count <= 0) return "";
            buffer_.append(chunk, size_t(count));
        }
    }

    /// Drops what arrives within `seconds`.
    void drain(double seconds) {
        const double deadline = now() + seconds;
        while (now() < deadline)
            nextLine(deadline - now());
    }

    double cpuSeconds() const { return processCpuSeconds(pid_); }
    double startedAt() const { return startedAt_; }

    /// A /proc/PID/status entry in kilobytes (VmRSS, VmHWM).
    long statusKilobytes(const char* key) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
        }
        return -1;
    }

  private:
    pid_t pid_ = 0;
    double startedAt_ = 0;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
};

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    double cpuPerThousand = 0;  // milliseconds of processor time per 1000 keystrokes
    int missed = 0;
    double startupMs = 0;  // from the start of the process to its first line, the median
    /// Per other desktop process, milliseconds of processor time per 1000 keystrokes.
    std::map<std::string, double> desktopPerThousand;
    double desktopTotal() const {
        double total = cpuPerThousand;
        for (const auto& [name, value] : desktopPerThousand)
            total += value;
        return total;
    }
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

/// What a listener's rounds add up to.
struct Tally {
    std::vector<double> latencies;  // milliseconds, one per press
    double cpuSeconds = 0;
    std::map<std::string, double> desktopSeconds;
    int keys = 0;
    int missed = 0;

    Figures figures() const {
        Figures figures;
        const double perThousand = keys > 0 ? 1000.0 * 1000.0 / keys : 0;
        figures.cpuPerThousand = cpuSeconds * perThousand;
        for (const auto& [name, seconds] : desktopSeconds)
            figures.desktopPerThousand[name] = seconds * perThousand;
        figures.missed = missed;
        figures.p50 = percentile(latencies, 0.50);
        figures.p99 = percentile(latencies, 0.99);
        figures.max = percentile(latencies, 1.0);
        return figures;
    }
};

/// Types `keys` keystrokes (press and release of "a", one at a time), times each press until the
/// listener's next line, and adds it all to `tally`.
void typeKeys(Display* display, Child& listener, int keys, const Desktop& desktop, Tally& tally) {
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym("a"));
    const auto desktopBefore = desktopCpu(desktop);
    const double cpuBefore = listener.cpuSeconds();
    for (int i = 0; i < keys; ++i) {
        for (bool press : {true, false}) {
            const double sent = now();
            XTestFakeKeyEvent(display, key, press, CurrentTime);
            XFlush(display);
            double at = 0;
            if (listener.nextLine(0.5, &at).empty()) {
                ++tally.missed;
                continue;
            }
            if (press) tally.latencies.push_back((at - sent) * 1000.0);
            // Whatever else the key caused (a second message) is let through before the next.
            listener.drain(0.002);
        }
    }
    tally.cpuSeconds += listener.cpuSeconds() - cpuBefore;
    for (const auto& [name, seconds] : desktopCpu(desktop))
        tally.desktopSeconds[name] += seconds - desktopBefore.at(name);
    tally.keys += keys;
}

/// Starts a listener and waits for its first line; false when none came.
bool start(Child& listener, Figures& figures) {
    double at = 0;
    if (listener.nextLine(10, &at).empty()) return false;
    figures.startupMs = (at - listener.startedAt()) * 1000.0;
    return true;
}

/// How many times each listener is started for its start-up figure. A single start swings by half
/// on a shared host; the median of starts taken in turns does not.
constexpr int startupRounds = 9;

/// How long the desktop is left alone after a listener ended before the next starts. A monitor
/// leaving the accessibility bus is news to every application on it, and with many open their
/// work would land on whichever listener starts next.
constexpr auto settleBetweenStarts = std::chrono::milliseconds(250);

/// The median start-up of each listener, started in turns: the first line's arrival after the
/// start, in milliseconds.
std::vector<double> medianStartups(const std::vector<std::string>& paths) {
    std::vector<std::vector<double>> samples(paths.size());
    for (int round = 0; round < startupRounds; ++round) {
        for (std::size_t index = 0; index < paths.size(); ++index) {
            {
                Figures figures;
                Child listener(paths[index]);
                if (start(listener, figures)) samples[index].push_back(figures.startupMs);
            }
            std::this_thread::sleep_for(settleBetweenStarts);
        }
    }
    std::vector<double> medians;
    for (auto& values : samples)
        medians.push_back(percentile(values, 0.5));
    return medians;
}

/// Empties the focused entry (select all, delete), so that every binary measured types into the
/// same short text: a toolkit's work per key grows with the length of the line.
void clearField(Display* display) {
    const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
    const KeyCode all = XKeysymToKeycode(display, XStringToKeysym("a"));
    const KeyCode erase = XKeysymToKeycode(display, XStringToKeysym("BackSpace"));
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, all, True, CurrentTime);
    XTestFakeKeyEvent(display, all, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XTestFakeKeyEvent(display, erase, True, CurrentTime);
    XTestFakeKeyEvent(display, erase, False, CurrentTime);
    XSync(display, False);
    usleep(200'000);
}

/// One listener measured in rounds.
struct Listener {
    Listener(std::string path, bool monitor) : path(std::move(path)), monitor(monitor) {}
    std::string path;
    bool monitor = false;  // a monitor settles after its start, and its memory and idle are read
    Tally tally;
    long rss = 0, peak = 0;
    double idlePercent = 0;
};

/// Ends typing (Return) and reads what the monitor holds in memory and what it spends while
/// nothing happens: only the once-a-second heartbeat runs.
void measureResting(Display* display, Child& monitor, double idleSeconds, Listener& listener) {
    listener.rss = monitor.statusKilobytes("VmRSS:");
    listener.peak = monitor.statusKilobytes("VmHWM:");
    const KeyCode enter = XKeysymToKeycode(display, XStringToKeysym("Return"));
    XTestFakeKeyEvent(display, enter, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, False, CurrentTime);
    XFlush(display);
    monitor.drain(1.5);
    const double idleStart = monitor.cpuSeconds();
    monitor.drain(idleSeconds);
    listener.idlePercent = (monitor.cpuSeconds() - idleStart) / idleSeconds * 100.0;
}

/// Types the keys in `rounds` rounds; in each, every listener is started afresh and types its
/// share, in an order turned by one each round. The monitors' memory and idle use are read at
/// the end of their last share. False when a listener wrote nothing.
bool measureInRounds(Display* display, std::vector<Listener>& listeners, int keys, int rounds,
                     double idleSeconds, const Desktop& desktop) {
    for (int round = 0; round < rounds; ++round) {
        const int share = keys / rounds + (round < keys % rounds ? 1 : 0);
        for (std::size_t turn = 0; turn < listeners.size(); ++turn) {
            Listener& listener = listeners[(turn + std::size_t(round)) % listeners.size()];
            clearField(display);
            Child child(listener.path);
            Figures started;
            if (!start(child, started)) return false;
            if (listener.monitor) child.drain(1.5);
            typeKeys(display, child, share, desktop, listener.tally);
            if (listener.monitor && round == rounds - 1)
                measureResting(display, child, idleSeconds, listener);
        }
    }
    return true;
}

std::string json(const Figures& figures) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f,\"cpu_ms_per_1000_keys\":%.1f,"
                  "\"missed\":%d,\"startup_ms\":%.1f,\"desktop_cpu_ms_per_1000_keys\":%.1f",
                  figures.p50, figures.p99, figures.max, figures.cpuPerThousand, figures.missed,
                  figures.startupMs, figures.desktopTotal());
    std::string result = text;
    result += ",\"desktop_parts\":{";
    bool first = true;
    for (const auto& [name, value] : figures.desktopPerThousand) {
        std::snprintf(text, sizeof text, "%s\"%s\":%.1f", first ? "" : ",", name.c_str(), value);
        result += text;
        first = false;
    }
    return result + "}";
}

double ratio(double value, double base) {
    return base > 0 ? value / base : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string monitorPath, floorPath, comparePath;
    Desktop desktop;
    int keys = 1000;
    double idleSeconds = 20;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--monitor") monitorPath = argv[i + 1];
        if (option == "--floor") floorPath = argv[i + 1];
        if (option == "--compare") comparePath = argv[i + 1];
        if (option == "--desktop") desktop = parseDesktop(argv[i + 1]);
        if (option == "--keys") keys = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--idle") idleSeconds = std::atof(argv[i + 1]);
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    rounds = std::min(rounds, keys);
    Display* display = XOpenDisplay(nullptr);
    if (!display || monitorPath.empty() || floorPath.empty()) {
        std::fprintf(stderr,
                     "usage: %s --monitor BINARY --floor PRINTER [--keys N] [--idle S] "
                     "[--rounds N] [--desktop NAME=PID,...] [--compare BINARY]\n",
                     argv[0]);
        return 2;
    }

    std::vector<Listener> listeners{Listener(monitorPath, true), Listener(floorPath, false)};
    if (!comparePath.empty()) listeners.emplace_back(comparePath, true);
    if (!measureInRounds(display, listeners, keys, rounds, idleSeconds, desktop)) return 4;
    Figures monitorFigures = listeners[0].tally.figures();
    Figures floorFigures = listeners[1].tally.figures();
    Figures compareFigures = comparePath.empty() ? Figures{} : listeners[2].tally.figures();
    const long rss = listeners[0].rss, peak = listeners[0].peak;
    const double idlePercent = listeners[0].idlePercent;
    {
        std::vector<std::string> paths{monitorPath, floorPath};
        if (!comparePath.empty()) paths.push_back(comparePath);
        const auto startups = medianStartups(paths);
        monitorFigures.startupMs = startups[0];
        floorFigures.startupMs = startups[1];
        if (!comparePath.empty()) compareFigures.startupMs = startups[2];
    }
    XCloseDisplay(display);

    std::string compare;
    if (!comparePath.empty()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      ",\"rss_kb\":%ld,\"peak_rss_kb\":%ld,\"idle_cpu_percent\":%.4f},"
                      "\"compare_cpu_ratio\":%.2f",
                      listeners[2].rss, listeners[2].peak, listeners[2].idlePercent,
                      ratio(compareFigures.cpuPerThousand, monitorFigures.cpuPerThousand));
        compare = ",\"compare\":{" + json(compareFigures) + text;
    }
    std::printf(
        "{\"keys\":%d,\"rounds\":%d,\"monitor\":{%s,\"rss_kb\":%ld,\"peak_rss_kb\":%ld,"
        "\"idle_cpu_percent\":%.4f},\"floor\":{%s}%s,\"cpu_ratio\":%.2f,"
        "\"desktop_cpu_ratio\":%.2f,\"startup_ratio\":%.2f}\n",
        keys, rounds, json(monitorFigures).c_str(), rss, peak, idlePercent,
        json(floorFigures).c_str(), compare.c_str(),
        ratio(monitorFigures.cpuPerThousand, floorFigures.cpuPerThousand),
        ratio(monitorFigures.desktopTotal(), floorFigures.desktopTotal()),
        ratio(monitorFigures.startupMs, floorFigures.startupMs));
    return 0;
}
