// Times one-shot commands side by side: every round runs each command once, in turn, so that the
// load of a shared machine falls on all of them alike. Reports, per command, the median and the
// spread of its wall time and of its processor time (user + system, from the kernel's account of
// the finished child), and the ratio of each median to the first command's.
//
//   paired_commands --rounds N --name NAME -- COMMAND... [--name NAME -- COMMAND...]...
//
// The command's standard output goes to /dev/null. Prints one JSON object.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    int failures = 0;
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double milliseconds(const timeval& value) {
    return double(value.tv_sec) * 1e3 + double(value.tv_usec) / 1e3;
}

/// Runs the command once; false when it could not start or did not exit with status 0.
bool runOnce(Command& command) {
    std::vector<char*> argv;
    for (auto& argument : command.argv)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    const double wall = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    command.wallMs.push_back(wall);
    command.cpuMs.push_back(milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime));
    return true;
}

double quantile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1)));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 30;
    std::vector<Command> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--name" && i + 1 < argc) {
            commands.push_back(Command{argv[++i], {}, {}, {}, 0});
        } else if (argument == "--" && !commands.empty()) {
            while (i + 1 < argc && std::string(argv[i + 1]) != "--name")
                commands.back().argv.emplace_back(argv[++i]);
        }
    }
    if (commands.empty() || std::any_of(commands.begin(), commands.end(),
                                        [](const Command& c) { return c.argv.empty(); })) {
        std::fprintf(stderr, "usage: %s --rounds N --name NAME -- COMMAND... [...]\n", argv[0]);
        return 2;
    }
    // One unmeasured round brings every binary and library into the page cache.
    for (auto& command : commands) {
        runOnce(command);
        command.wallMs.clear();
        command.cpuMs.clear();
    }
    for (int round = 0; round < rounds; ++round) {
        for (auto& command : commands) {
            if (!runOnce(command)) ++command.failures;
        }
    }
    const double baseWall = quantile(commands.front().wallMs, 0.5);
    const double baseCpu = quantile(commands.front().cpuMs, 0.5);
    std::printf("{\"rounds\":%d", rounds);
    for (const auto& command : commands) {
        const double wall = quantile(command.wallMs, 0.5);
        const double cpu = quantile(command.cpuMs, 0.5);
        std::printf(
            ",\"%s\":{\"wall_ms_p50\":%.3f,\"wall_ms_p10\":%.3f,\"wall_ms_p90\":%.3f,"
            "\"cpu_ms_p50\":%.3f,\"failures\":%d,\"wall_ratio\":%.2f,\"cpu_ratio\":%.2f}",
            command.name.c_str(), wall, quantile(command.wallMs, 0.1),
            quantile(command.wallMs, 0.9), cpu, command.failures,
            baseWall > 0 ? wall / baseWall : 0.0, baseCpu > 0 ? cpu / baseCpu : 0.0);
    }
    std::printf("}\n");
    return 0;
}
