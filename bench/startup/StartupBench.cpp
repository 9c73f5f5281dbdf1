// Start to the first painted frame: the app against a bare Qt program that
// draws one line of the same Chinese text, both started as child processes,
// one after the other, many times in one run. Each side ends the moment its
// first frame is painted (the app through KYLUM_BENCH_FIRST_FRAME, which
// also lays the same line over its first screen; see app/main.cpp).
//
// Reports p50 and p99 of wall time (fork to exit), user-space instructions
// (a hardware counter opened on the child, enabled at its exec; where the
// machine has none, an optional run under callgrind counts them) and peak
// memory (max RSS from wait4), for each side and as ratios. A third side is
// the app with Qt Multimedia linked in and so mapped from the start, as it
// would be without the media module that the first player loads.
//
//     kylum_startup_bench [--runs N] [--callgrind-runs N] [--text T]
//                         [--gap-runs N] [--gap-seconds S]
//
// The app starts as a fresh user each time: a new, empty home folder, so
// that every start is a first start (its first-run work included). A
// fourth side is the signed-in mother's start: each run gets a copy of a
// home folder her last run left (kylum_home_cache_seed), so the first frame
// is her home screen from its cache.
//
// Then the main thread's stalls after the first frame (--gap-runs times,
// 20 by default; 0 skips them): each start runs a 1 ms timer on its main
// thread from its first frame for --gap-seconds (4 by default) and reports
// the longest gap between two ticks (KYLUM_BENCH_TIMER_GAPS). The signed-in
// start covers the embedded service's start, the home refresh and its
// pictures; the fresh user's covers the intro's video, which loads the
// media module. The reference is the bare program's idle timer over the
// same time. Sleepers in this process, one on each CPU, see when the
// machine itself stood still (support/MachineStalls.h): each start's
// longest gap is reported as it was and with those stalls taken out, as
// p50, p99 and max over the runs (a frame is 16 ms). The gap in which
// the web engine's profile starts (the app starts the engine once its
// window is still after its first frame) counts with the others and is
// also reported on a line of its own; the longest gaps are reported once
// more with it left out. Each start, the app's and the bare
// program's alike, gets a tap 2.1 s after its first frame, posted from a
// thread of its own as input comes in: the time until the main thread
// took it is reported as the tap's wait. Last,
// one signed-in and one first start run under strace, which counts fsync
// and rename calls by thread: the main thread must make none (the
// benchmark fails otherwise).
//
// With --exit-runs N, it measures exits instead, and nothing else: N
// starts of each side that quit the ordinary way right after their first
// frame (the app through KYLUM_BENCH_EXIT_AFTER_FIRST_FRAME, with what that
// frame set off still under way: a headless start's picture being saved on
// the background pool, the signed-in mother's service starting and her
// home's pictures loading; the bare program through Qt's loop, taking down
// all Qt built), each timed from its word that it quits to the end of its
// process. A start still there --exit-bound seconds later (10 by default)
// hung, and is killed. Reports p50, p99 and the longest exit of each side,
// and how many took over a second or hung; any such start fails the
// benchmark. Headless unless QT_QPA_PLATFORM names another platform (xcb,
// with a DISPLAY, for a real window).
#include "support/FrameStats.h"
#include "support/MachineStalls.h"

#include <linux/perf_event.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDefaultText = "今天的任务：陪宝宝读绘本二十分钟";
constexpr int kDefaultRuns = 40;
constexpr int kWarmUpRuns = 2;
constexpr int kDefaultGapRuns = 20;
constexpr double kDefaultGapSeconds = 4;
// When the app and the bare program tap themselves after their first frame
// (app/main.cpp, BareFirstFrame.cpp).
constexpr double kTapSeconds = 2.1;
// Stalls of the machine as long as this are counted in the report.
constexpr std::int64_t kMachineStallReportNs = 10000000;

struct Side {
    std::string name;
    std::vector<std::string> command;
    bool freshHome = false;   // the app: a new home for every start
    std::string templateHome; // copied into that home first, when set
    std::vector<double> millis, instructions, maxRssMb;
};

struct Run {
    bool ok = false;
    double millis = 0;
    std::optional<double> instructions;
    double maxRssMb = 0;
};

std::string makeHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kylum-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return pattern;
}

// Extra environment of a run, set in the child before exec.
using Environment = std::vector<std::pair<std::string, std::string>>;

// In the child, before exec: its environment.
void prepareChild(const Side& side, const std::string& home, const std::string& text, const Environment& extra = {}) {
    if (!getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (side.freshHome) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        const std::string runtime = home + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("KYLUM_SETTINGS");
        setenv("KYLUM_BENCH_FIRST_FRAME", text.c_str(), 1);
    }
    for (const auto& [name, value] : extra) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
}

int openCounter(pid_t child) {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.enable_on_exec = 1;
    attr.inherit = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    return int(syscall(SYS_perf_event_open, &attr, child, -1, -1, 0));
}

std::vector<char*> argvOf(std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (auto& part : command) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    return argv;
}

Run runOnce(Side& side, const std::string& text, std::vector<std::string> command) {
    const std::string home = side.freshHome ? makeHome() : std::string();
    if (!side.templateHome.empty()) {
        std::filesystem::copy(side.templateHome, home,
                              std::filesystem::copy_options::recursive
                                  | std::filesystem::copy_options::overwrite_existing);
    }
    int go[2];
    if (pipe(go) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        char byte;
        // Waits until the parent has its counter on this process.
        if (read(go[0], &byte, 1) != 1) {
            _exit(126);
        }
        close(go[0]);
        prepareChild(side, home, text);
        auto argv = argvOf(command);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(go[0]);
    const int counter = openCounter(child);
    const char byte = 1;
    (void)!write(go[1], &byte, 1);
    close(go[1]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();

    Run run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.millis = std::chrono::duration<double, std::milli>(end - start).count();
    run.maxRssMb = double(usage.ru_maxrss) / 1024.0;
    if (counter >= 0) {
        uint64_t value = 0;
        if (read(counter, &value, sizeof value) == sizeof value) {
            run.instructions = double(value);
        }
        close(counter);
    }
    if (!home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return run;
}

// Instructions counted by callgrind, for machines without a hardware counter.
std::optional<double> callgrindInstructions(Side& side, const std::string& text) {
    const std::string log = makeHome() + "/callgrind.log";
    std::vector<std::string> command = {"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                        "--log-file=" + log};
    command.insert(command.end(), side.command.begin(), side.command.end());
    const Run run = runOnce(side, text, command);
    std::ifstream in(log);
    std::stringstream contents;
    contents << in.rdbuf();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(log).parent_path(), ignored);
    std::smatch match;
    const std::string textOfLog = contents.str();
    if (!run.ok || !std::regex_search(textOfLog, match, std::regex("Collected : ([0-9]+)"))) {
        return std::nullopt;
    }
    return std::stod(match[1].str());
}

// A home folder as the signed-in mother's last run left it.
std::string seedTemplateHome() {
    Side seed{"seed", {KYLUM_HOME_CACHE_SEED}, true, {}, {}, {}, {}};
    const std::string home = makeHome();
    const pid_t child = fork();
    if (child == 0) {
        prepareChild(seed, home, std::string());
        unsetenv("KYLUM_BENCH_FIRST_FRAME");
        auto argv = argvOf(seed.command);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the home folder could not be seeded\n");
        std::exit(1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home + "/runtime", ignored);
    return home;
}

std::string freshHomeFor(const Side& side) {
    const std::string home = side.freshHome ? makeHome() : std::string();
    if (!side.templateHome.empty()) {
        std::filesystem::copy(side.templateHome, home,
                              std::filesystem::copy_options::recursive
                                  | std::filesystem::copy_options::overwrite_existing);
    }
    return home;
}

// Runs the command as the side's child with stdout captured; what it wrote,
// or nothing when it did not exit cleanly.
std::optional<std::string> runCaptured(const Side& side, const std::string& text, std::vector<std::string> command,
                                       const Environment& extra) {
    const std::string home = freshHomeFor(side);
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        prepareChild(side, home, text, extra);
        auto argv = argvOf(command);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

// The longest gap a run's 1 ms timer saw after the first frame, the
// longest with the machine's own stalls in it taken out, and the most of
// the main thread's own CPU time in one gap.
struct Gap {
    double ms = 0;
    double ownMs = 0;
    double cpuMs = 0;
    // The gap in which the web engine started, also counted above (0: it
    // did not start).
    double engineMs = 0;
    // How long the tap 2.1 s after the first frame waited for the main
    // thread (negative: it never got there).
    double tapWaitMs = -1;
    // The longest gap but the web engine's start: wall time, with the
    // machine's stalls taken out, and the thread's own CPU time (0: none
    // over the probe's listing threshold).
    double otherMs = 0;
    double otherOwnMs = 0;
    double otherCpuMs = 0;
};

// The process lists its gaps over a few milliseconds as CLOCK_MONOTONIC
// spans, each with the CPUs the thread was seen on before and after it.
// Only those are looked into: an own figure under a listed gap's length
// reads as no long gap of the app's own.
double longestOwnGapMs(const std::string& output, double longestMs, const bench::MachineStalls& machine) {
    const auto spans = bench::listedSpans(output, "timer-gap-spans");
    if (!spans || spans->empty()) {
        return longestMs;
    }
    double own = 0;
    for (const bench::ListedSpan& span : *spans) {
        own = std::max(own, span.ownMs(machine));
    }
    return own;
}

// The longest of the listed gaps but the expected pause (the web engine's
// start, marked "!"): wall, own and CPU, each the most over those gaps.
void longestOtherGap(const std::string& output, const bench::MachineStalls& machine, Gap* gap) {
    for (const bench::ListedSpan& span :
         bench::listedSpans(output, "timer-gap-spans").value_or(std::vector<bench::ListedSpan>{})) {
        if (span.expected) {
            continue;
        }
        gap->otherMs = std::max(gap->otherMs, span.ms());
        gap->otherOwnMs = std::max(gap->otherOwnMs, span.ownMs(machine));
        gap->otherCpuMs = std::max(gap->otherCpuMs, span.cpuNs / 1e6);
    }
}

std::optional<Gap> longestGap(const Side& side, const std::string& text, double seconds,
                              const bench::MachineStalls& machine) {
    std::vector<std::string> command = side.command;
    Environment extra;
    if (side.freshHome) {
        // The app: the probe instead of the exit at the first frame.
        extra = {{"KYLUM_BENCH_FIRST_FRAME", ""}, {"KYLUM_BENCH_TIMER_GAPS", std::to_string(seconds)}};
    } else {
        command.push_back("--timer-gaps");
        command.push_back(std::to_string(seconds));
    }
    const auto output = runCaptured(side, text, command, extra);
    std::smatch match;
    if (!output
        || !std::regex_search(*output, match,
                              std::regex("timer-gaps: max_ms=([0-9.]+) at_ms=[0-9.]+ max_cpu_ms=([0-9.]+)"))) {
        return std::nullopt;
    }
    const double longest = std::stod(match[1].str());
    Gap gap{longest, longestOwnGapMs(*output, longest, machine), std::stod(match[2].str())};
    if (std::smatch engine; std::regex_search(*output, engine, std::regex("engine_start_ms=([0-9.]+)"))) {
        gap.engineMs = std::stod(engine[1].str());
    }
    if (std::smatch tap; std::regex_search(*output, tap, std::regex("tap_wait_ms=(-?[0-9.]+)"))) {
        gap.tapWaitMs = std::stod(tap[1].str());
    }
    longestOtherGap(*output, machine, &gap);
    return gap;
}

// fsync and rename calls of one start, counted under strace: by the main
// thread, and by all others.
struct SyncCalls {
    int mainThread = 0;
    int otherThreads = 0;
    std::vector<std::string> mainThreadLines;
};

std::optional<SyncCalls> syncCallsOf(const Side& side, const std::string& text, double seconds) {
    const std::string folder = makeHome();
    const std::string log = folder + "/strace.log";
    std::vector<std::string> command = {
        "/usr/bin/strace", "-f", "-qq", "-o", log, "-e", "trace=execve,fsync,fdatasync,rename,renameat,renameat2"};
    command.insert(command.end(), side.command.begin(), side.command.end());
    const Environment extra = {{"KYLUM_BENCH_FIRST_FRAME", ""}, {"KYLUM_BENCH_TIMER_GAPS", std::to_string(seconds)}};
    const bool ran = runCaptured(side, text, command, extra).has_value();
    std::ifstream in(log);
    std::optional<SyncCalls> calls;
    if (ran) {
        calls.emplace();
        // The main thread is the one that started the app: the thread of
        // its execve.
        std::string mainThread;
        const std::regex line("^([0-9]+) +([a-z0-9_]+)\\(");
        for (std::string text; std::getline(in, text);) {
            std::smatch match;
            if (!std::regex_search(text, match, line)) {
                continue;
            }
            const std::string call = match[2].str();
            if (call == "execve") {
                if (mainThread.empty() && text.find("= 0") != std::string::npos) {
                    mainThread = match[1].str();
                }
                continue;
            }
            if (match[1].str() == mainThread) {
                ++calls->mainThread;
                calls->mainThreadLines.push_back(text);
            } else {
                ++calls->otherThreads;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return calls;
}

double p(const std::vector<double>& values, double fraction) {
    return bench::FrameStats::percentile(values, fraction);
}

void printRow(const char* label, double a, double b, const char* unit) {
    std::printf("  %-22s %10.2f %10.2f   %s\n", label, a, b, unit);
}

constexpr double kDefaultExitBoundSeconds = 10;
// What each side says on standard output as it quits.
constexpr const char* kQuittingLine = "quitting after the first frame";

struct Exit {
    bool quit = false;  // it said it quits
    bool hung = false;  // still there at the bound, and killed
    bool clean = false; // ended with status 0
    double millis = 0;  // from its word to the end of its process
};

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One start that quits after its first frame; the time from its word that
// it quits to the end of its process.
Exit exitOnce(const Side& side, const std::string& text, std::vector<std::string> command, const Environment& extra,
              double boundSeconds) {
    const std::string home = freshHomeFor(side);
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        prepareChild(side, home, text, extra);
        auto argv = argvOf(command);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(out[1]);
    // Readable once the child has ended.
    const int ended = int(syscall(SYS_pidfd_open, child, 0));
    if (ended < 0) {
        std::perror("pidfd_open");
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const double boundMillis = boundSeconds * 1000;
    Exit result;
    std::string output;
    std::chrono::steady_clock::time_point quitAt;
    bool gone = false;
    bool outputOpen = true;
    while (!gone) {
        const double waited = millisSince(result.quit ? quitAt : start);
        if (waited >= boundMillis) {
            break;
        }
        pollfd fds[2] = {{ended, POLLIN, 0}, {outputOpen ? out[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, int(boundMillis - waited) + 1) < 0 && errno != EINTR) {
            std::perror("poll");
            std::exit(2);
        }
        if (fds[1].revents != 0) {
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, size_t(n));
                if (!result.quit && output.find(kQuittingLine) != std::string::npos) {
                    result.quit = true;
                    quitAt = std::chrono::steady_clock::now();
                }
            } else {
                outputOpen = false;
            }
        }
        if (fds[0].revents != 0) {
            gone = true;
            result.millis = result.quit ? millisSince(quitAt) : 0;
        }
    }
    if (!gone) {
        result.hung = true;
        result.millis = millisSince(result.quit ? quitAt : start);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(ended);
    close(out[0]);
    result.clean = !result.hung && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return result;
}

// The exits of every side, runs of them in turn; 0 when none hung or took
// a second or more.
int measureExits(const std::vector<Side*>& sides, const std::string& text, int runs, double boundSeconds) {
    struct Exits {
        std::vector<double> millis;
        int slow = 0;
        int hung = 0;
        int unclean = 0;
    };
    std::vector<Exits> exits(sides.size());
    for (int i = 0; i < kWarmUpRuns + runs; ++i) {
        for (size_t s = 0; s < sides.size(); ++s) {
            Side& side = *sides[s];
            std::vector<std::string> command = side.command;
            Environment extra;
            if (side.freshHome) {
                // The app: the ordinary exit after the first frame instead
                // of the benchmark's at once.
                extra = {{"KYLUM_BENCH_FIRST_FRAME", ""}, {"KYLUM_BENCH_EXIT_AFTER_FIRST_FRAME", "1"}};
            } else {
                command.push_back("--quit");
            }
            const Exit ended = exitOnce(side, text, command, extra, boundSeconds);
            if (!ended.quit && !ended.hung) {
                std::fprintf(stderr, "%s ended without quitting after its first frame\n", side.name.c_str());
                return 1;
            }
            if (i < kWarmUpRuns) {
                continue;
            }
            Exits& e = exits[s];
            e.millis.push_back(ended.millis);
            e.slow += ended.millis >= 1000 ? 1 : 0;
            e.hung += ended.hung ? 1 : 0;
            e.unclean += (ended.clean || ended.hung) ? 0 : 1;
        }
    }
    std::printf("From the word that it quits, right after its first frame, to the end of the process; %d runs each,\n"
                "alternating (a start still there %.0f s later hung and was killed)\n",
                runs, boundSeconds);
    std::printf("  %-40s %10s %10s %10s %8s %8s %8s\n", "", "p50", "p99", "max", ">=1 s", "hung", "status");
    bool ok = true;
    for (size_t s = 0; s < sides.size(); ++s) {
        const Exits& e = exits[s];
        std::printf("  %-40s %10.2f %10.2f %10.2f %8d %8d %8d   ms\n", sides[s]->name.c_str(), p(e.millis, 0.5),
                    p(e.millis, 0.99), *std::max_element(e.millis.begin(), e.millis.end()), e.slow, e.hung, e.unclean);
        // The reference is Qt's own exit: what it takes is no failure of the app's.
        if (sides[s]->freshHome) {
            ok = ok && e.slow == 0 && e.hung == 0 && e.unclean == 0;
        }
    }
    const Exits& bare = exits.back();
    for (size_t s = 0; s + 1 < sides.size(); ++s) {
        const Exits& e = exits[s];
        std::printf("%s / bare\n", sides[s]->name.c_str());
        printRow("exit", p(e.millis, 0.5) / p(bare.millis, 0.5), p(e.millis, 0.99) / p(bare.millis, 0.99), "x");
    }
    if (!ok) {
        std::fprintf(stderr, "a start of the app hung, took a second or more to exit, or exited with a failure\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int runs = kDefaultRuns;
    int callgrindRuns = -1; // by default only where no hardware counter counts
    int gapRuns = kDefaultGapRuns;
    double gapSeconds = kDefaultGapSeconds;
    int exitRuns = 0;
    double exitBound = kDefaultExitBoundSeconds;
    std::string text = kDefaultText;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--callgrind-runs") {
            callgrindRuns = std::max(0, std::atoi(argv[i + 1]));
        } else if (flag == "--text") {
            text = argv[i + 1];
        } else if (flag == "--gap-runs") {
            gapRuns = std::max(0, std::atoi(argv[i + 1]));
        } else if (flag == "--gap-seconds") {
            gapSeconds = std::max(0.5, std::atof(argv[i + 1]));
        } else if (flag == "--exit-runs") {
            exitRuns = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--exit-bound") {
            exitBound = std::max(1.0, std::atof(argv[i + 1]));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--callgrind-runs N] [--text T] [--gap-runs N] [--gap-seconds S]\n"
                         "       %s --exit-runs N [--exit-bound S] [--text T]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }

    Side app{"kylum (fresh user)", {KYLUM_APP_BINARY}, true, {}, {}, {}, {}};
    Side bare{"bare Qt", {KYLUM_BARE_BINARY, text}, false, {}, {}, {}, {}};
    Side mediaLinked{"kylum, media linked in (fresh user)", {KYLUM_MEDIA_LINKED_BINARY}, true, {}, {}, {}, {}};
    Side cached{"kylum (signed in, home from cache)", {KYLUM_APP_BINARY}, true, seedTemplateHome(), {}, {}, {}};
    if (exitRuns > 0) {
        return measureExits({&app, &cached, &bare}, text, exitRuns, exitBound);
    }
    bool counted = true;
    for (int i = 0; i < kWarmUpRuns + runs; ++i) {
        for (Side* side : {&app, &bare, &mediaLinked, &cached}) {
            const Run run = runOnce(*side, text, side->command);
            if (!run.ok) {
                std::fprintf(stderr, "%s did not start and exit cleanly\n", side->name.c_str());
                return 1;
            }
            if (i < kWarmUpRuns) {
                continue;
            }
            side->millis.push_back(run.millis);
            side->maxRssMb.push_back(run.maxRssMb);
            if (run.instructions) {
                side->instructions.push_back(*run.instructions);
            } else {
                counted = false;
            }
        }
    }
    if (callgrindRuns < 0) {
        callgrindRuns = counted ? 0 : 1;
    }
    std::vector<double> appCallgrind, bareCallgrind, cachedCallgrind;
    for (int i = 0; i < callgrindRuns; ++i) {
        if (auto n = callgrindInstructions(app, text)) {
            appCallgrind.push_back(*n);
        }
        if (auto n = callgrindInstructions(bare, text)) {
            bareCallgrind.push_back(*n);
        }
        if (auto n = callgrindInstructions(cached, text)) {
            cachedCallgrind.push_back(*n);
        }
    }

    std::printf("Start to the first painted frame, %d runs each, alternating (text: %s)\n", runs, text.c_str());
    std::printf("  %-22s %10s %10s\n", "", "p50", "p99");
    for (Side* side : {&app, &bare, &mediaLinked, &cached}) {
        std::printf("%s\n", side->name.c_str());
        printRow("wall time", p(side->millis, 0.5), p(side->millis, 0.99), "ms");
        if (counted) {
            printRow("instructions (user)", p(side->instructions, 0.5) / 1e6, p(side->instructions, 0.99) / 1e6, "M");
        }
        printRow("max RSS", p(side->maxRssMb, 0.5), p(side->maxRssMb, 0.99), "MB");
    }
    std::printf("app / bare\n");
    printRow("wall time", p(app.millis, 0.5) / p(bare.millis, 0.5), p(app.millis, 0.99) / p(bare.millis, 0.99), "x");
    if (counted) {
        printRow("instructions (user)", p(app.instructions, 0.5) / p(bare.instructions, 0.5),
                 p(app.instructions, 0.99) / p(bare.instructions, 0.99), "x");
    } else {
        std::printf("  instructions: no hardware counter on this machine\n");
    }
    printRow("max RSS", p(app.maxRssMb, 0.5) / p(bare.maxRssMb, 0.5), p(app.maxRssMb, 0.99) / p(bare.maxRssMb, 0.99),
             "x");
    std::printf("signed in, home from cache / bare\n");
    printRow("wall time", p(cached.millis, 0.5) / p(bare.millis, 0.5), p(cached.millis, 0.99) / p(bare.millis, 0.99),
             "x");
    if (counted) {
        printRow("instructions (user)", p(cached.instructions, 0.5) / p(bare.instructions, 0.5),
                 p(cached.instructions, 0.99) / p(bare.instructions, 0.99), "x");
    }
    printRow("max RSS", p(cached.maxRssMb, 0.5) / p(bare.maxRssMb, 0.5),
             p(cached.maxRssMb, 0.99) / p(bare.maxRssMb, 0.99), "x");
    std::printf("media linked in / app\n");
    printRow("wall time", p(mediaLinked.millis, 0.5) / p(app.millis, 0.5),
             p(mediaLinked.millis, 0.99) / p(app.millis, 0.99), "x");
    if (counted) {
        printRow("instructions (user)", p(mediaLinked.instructions, 0.5) / p(app.instructions, 0.5),
                 p(mediaLinked.instructions, 0.99) / p(app.instructions, 0.99), "x");
    }
    printRow("max RSS", p(mediaLinked.maxRssMb, 0.5) / p(app.maxRssMb, 0.5),
             p(mediaLinked.maxRssMb, 0.99) / p(app.maxRssMb, 0.99), "x");
    if (!appCallgrind.empty() && !bareCallgrind.empty()) {
        const double a = p(appCallgrind, 0.5), b = p(bareCallgrind, 0.5);
        std::printf("instructions under callgrind (%d run(s) each, p50): app %.1f M, bare %.1f M, ratio %.2fx\n",
                    callgrindRuns, a / 1e6, b / 1e6, a / b);
        if (!cachedCallgrind.empty()) {
            const double c = p(cachedCallgrind, 0.5);
            std::printf("  signed in, home from cache: %.1f M, ratio %.2fx\n", c / 1e6, c / b);
        }
    }
    if (gapRuns == 0) {
        return 0;
    }

    // The main thread's longest stall after the first frame, per start.
    struct Gaps {
        std::vector<double> ms, ownMs, cpuMs;
        std::vector<double> otherMs, otherOwnMs, otherCpuMs; // the engine's start left out
        std::vector<double> engineMs;                        // of the runs where the engine started
        std::vector<double> tapWaitMs;
        int tapsLost = 0;
    } signedInGaps, introGaps, bareGaps;
    const bench::MachineStalls machine;
    const std::int64_t gapsFrom = bench::MachineStalls::monotonicNs();
    for (int i = 0; i < gapRuns; ++i) {
        const auto signedIn = longestGap(cached, text, gapSeconds, machine);
        const auto intro = longestGap(app, text, gapSeconds, machine);
        const auto idle = longestGap(bare, text, gapSeconds, machine);
        if (!signedIn || !intro || !idle) {
            std::fprintf(stderr, "a start with the timer probe did not run to its end\n");
            return 1;
        }
        for (auto [gaps, gap] : {std::pair{&signedInGaps, *signedIn}, {&introGaps, *intro}, {&bareGaps, *idle}}) {
            gaps->ms.push_back(gap.ms);
            gaps->ownMs.push_back(gap.ownMs);
            gaps->cpuMs.push_back(gap.cpuMs);
            gaps->otherMs.push_back(gap.otherMs);
            gaps->otherOwnMs.push_back(gap.otherOwnMs);
            gaps->otherCpuMs.push_back(gap.otherCpuMs);
            if (gap.engineMs > 0) {
                gaps->engineMs.push_back(gap.engineMs);
            }
            if (gap.tapWaitMs >= 0) {
                gaps->tapWaitMs.push_back(gap.tapWaitMs);
            } else {
                ++gaps->tapsLost;
            }
        }
    }
    const auto stalls = machine.stalls(kMachineStallReportNs);
    const auto stallsInRuns = std::count_if(stalls.begin(), stalls.end(), [&](const bench::MachineStalls::Span& stall) {
        return stall.fromNs >= gapsFrom;
    });
    std::printf("Longest gap of a 1 ms timer on the main thread in the %.1f s after the first frame, %d runs each\n"
                "(wall time; the same with the machine's own stalls taken out, when the sleeper of the CPU the\n"
                "thread was on or at least half of all sleepers woke late: half of them were, %lld times for\n"
                "%.0f ms or more, during these runs; and the most of the main thread's own CPU time in one gap)\n",
                gapSeconds, gapRuns, static_cast<long long>(stallsInRuns), kMachineStallReportNs / 1e6);
    std::printf("  %-40s %9s %9s %9s %9s %9s %9s %9s %9s\n", "", "p50", "p99", "max", "own p50", "own p99", "own max",
                "cpu p50", "cpu p99");
    const auto gapRow = [](const char* label, const Gaps& gaps) {
        std::printf("  %-40s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f   ms\n", label, p(gaps.ms, 0.5),
                    p(gaps.ms, 0.99), p(gaps.ms, 1.0), p(gaps.ownMs, 0.5), p(gaps.ownMs, 0.99), p(gaps.ownMs, 1.0),
                    p(gaps.cpuMs, 0.5), p(gaps.cpuMs, 0.99));
    };
    gapRow("signed in, home from cache", signedInGaps);
    gapRow("fresh user, the intro's video starts", introGaps);
    gapRow("bare Qt, idle (reference)", bareGaps);
    std::printf("The same, the gap in which the web engine's profile started left out (the gaps too short for the\n"
                "probe to list, a few ms, count as 0)\n");
    std::printf("  %-40s %9s %9s %9s %9s %9s %9s %9s %9s\n", "", "p50", "p99", "max", "own p50", "own p99", "own max",
                "cpu p50", "cpu p99");
    const auto otherRow = [](const char* label, const Gaps& gaps) {
        std::printf("  %-40s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f   ms\n", label, p(gaps.otherMs, 0.5),
                    p(gaps.otherMs, 0.99), p(gaps.otherMs, 1.0), p(gaps.otherOwnMs, 0.5), p(gaps.otherOwnMs, 0.99),
                    p(gaps.otherOwnMs, 1.0), p(gaps.otherCpuMs, 0.5), p(gaps.otherCpuMs, 0.99));
    };
    otherRow("signed in, home from cache", signedInGaps);
    otherRow("fresh user, the intro's video starts", introGaps);
    otherRow("bare Qt, idle (reference)", bareGaps);
    std::printf("The gap in which the web engine's profile started (counted above too; the app starts the engine\n"
                "once its window is still after the first frame): the runs in which it started, and its gap\n");
    for (const auto& [label, gaps] : {std::pair{"signed in, home from cache", &signedInGaps},
                                      {"fresh user, the intro's video starts", &introGaps}}) {
        if (gaps->engineMs.empty()) {
            std::printf("  %-40s %3d of %d runs\n", label, 0, gapRuns);
        } else {
            std::printf("  %-40s %3zu of %d runs, p50 %.2f, p99 %.2f, max %.2f ms\n", label, gaps->engineMs.size(),
                        gapRuns, p(gaps->engineMs, 0.5), p(gaps->engineMs, 0.99), p(gaps->engineMs, 1.0));
        }
    }
    std::printf("The wait of a tap %.1f s after the first frame, until the main thread took it\n", kTapSeconds);
    std::printf("  %-40s %9s %9s %9s\n", "", "p50", "p99", "max");
    for (const auto& [label, gaps] : {std::pair{"signed in, home from cache", &signedInGaps},
                                      {"fresh user, the intro's video starts", &introGaps},
                                      {"bare Qt, idle (reference)", &bareGaps}}) {
        if (gaps->tapWaitMs.empty()) {
            std::printf("  %-40s no tap arrived\n", label);
            continue;
        }
        std::printf("  %-40s %9.2f %9.2f %9.2f   ms", label, p(gaps->tapWaitMs, 0.5), p(gaps->tapWaitMs, 0.99),
                    p(gaps->tapWaitMs, 1.0));
        if (gaps->tapsLost > 0) {
            std::printf(" (%d of %d taps never arrived)", gaps->tapsLost, gapRuns);
        }
        std::printf("\n");
    }

    // Durable writes and renames by thread.
    bool clean = true;
    for (Side* side : {&cached, &app}) {
        const auto calls = syncCallsOf(*side, text, gapSeconds);
        if (!calls) {
            std::fprintf(stderr, "%s did not run under strace\n", side->name.c_str());
            return 1;
        }
        std::printf("%s: fsync/fdatasync/rename calls: main thread %d, other threads %d\n", side->name.c_str(),
                    calls->mainThread, calls->otherThreads);
        for (const std::string& line : calls->mainThreadLines) {
            std::printf("    main thread: %s\n", line.c_str());
        }
        clean = clean && calls->mainThread == 0;
    }
    if (!clean) {
        std::fprintf(stderr, "the main thread made durable writes or renames\n");
        return 1;
    }
    return 0;
}
