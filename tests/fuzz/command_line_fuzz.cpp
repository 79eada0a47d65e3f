// The command line of all three modes, run for real on the simulated world: the bytes are the
// arguments (separated by NUL bytes), the first byte picks the world's oddities. Whatever the
// arguments, the process ends with 0, 1 or 2, and every line it writes follows the protocol;
// pointer mode with status 2 writes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "output_rules.h"
#include "platform/sim/sim_platform.h"
#include "shell/typing_monitor_main.h"
#include "support/string_sink.h"

namespace {

constexpr const char* sceneWords[] = {
    "warp-fails",   "pointer-unreadable", "no-accessibility", "no-input-monitoring",
    "secure-input", "iso-keyboard",       "german",           "romaji"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::uint8_t oddities = data[0];
    std::vector<std::string> arguments{"DorvanTypingMonitor"};
    std::string current;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 1) arguments.push_back(current);

    dtm::sim::SimPlatform sim;
    dtm::sim::buildDefaultWorld(sim);
    std::string scene;
    for (std::size_t bit = 0; bit < std::size(sceneWords); ++bit)
        if (oddities & (1u << bit)) scene += std::string(sceneWords[bit]) + ",";
    dtm::sim::applyScene(sim, scene);

    // Monitoring mode reads its commands from here: the input has already ended.
    static const int endedInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    dtm::testing::StringSink sink;
    dtm::MessageChannel channel(sink);
    const dtm::Arguments parsed(arguments);
    const dtm::ProcessContext context{parsed, sim, channel, endedInput};
    const int status = dtm::TypingMonitorMain::main(context);

    FUZZ_CHECK(status == 0 || status == 1 || status == 2);
    const auto lines = dtm::fuzzing::outputLines(sink.text);
    for (const auto line : lines)
        dtm::fuzzing::checkOutputLine(line);
    if (parsed.has("--position-pointer")) {
        FUZZ_CHECK(status == 2 ? lines.empty() : lines.size() == 1);
    } else if (parsed.has("--diagnose")) {
        FUZZ_CHECK(lines.size() == 1 && status != 2);
    } else {
        FUZZ_CHECK(status == 0 && !lines.empty());
    }
    return 0;
}
