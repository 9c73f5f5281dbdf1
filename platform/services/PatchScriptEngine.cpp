#include "platform/services/PatchScriptEngine.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Scheduler.h"

#include "platform/services/PatchScriptRuntime.h"

#include <QLibrary>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than any start-up could wait; keeps the deadline arithmetic finite.
constexpr double kLongestTimeLimitSeconds = 24 * 3600;

const char* const kOutOfTime = "out of time";

// The module is loaded once per process and stays: its engine's types are
// registered with Qt for as long as the process lives.
struct LoadedModule {
    std::shared_ptr<QLibrary> library;
    PatchScriptRuntimeFactory factory = nullptr;
    QString failure;
};

// Any thread: each engine loads it on its own script thread.
LoadedModule loadModule(const QString& file) {
    static std::mutex mutex;
    static std::map<QString, LoadedModule> loaded; // never unloaded
    std::lock_guard lock(mutex);
    const auto found = loaded.find(file);
    if (found != loaded.end()) {
        return found->second;
    }
    LoadedModule module;
    module.library = std::make_shared<QLibrary>(file);
    if (!module.library->load()) {
        module.failure = module.library->errorString();
    } else if (auto factory = reinterpret_cast<PatchScriptRuntimeFactory>(
                   module.library->resolve(kPatchScriptRuntimeFactoryName))) {
        module.factory = factory;
    } else {
        module.failure = QStringLiteral("%1 has no %2").arg(file, QString::fromLatin1(kPatchScriptRuntimeFactoryName));
    }
    loaded.emplace(file, module);
    return module;
}

} // namespace

// What one evaluation came to, handed from the script's thread to the main
// thread as plain values.
struct PatchScriptEngine::Report {
    std::uint64_t id = 0;
    std::optional<int> failure; // an error code
    QString text;               // the completion value as JSON, or the failure's message
    bool hasValue = false;
};

// The thread the script engine lives on, and a watchdog beside it that
// interrupts an evaluation when its time is up. Promise callbacks are
// posted to the script's thread, where no event loop ever runs them: they
// run only when an evaluation asks, within its time limit, and the rest are
// dropped.
struct PatchScriptEngine::ScriptThread {
    struct Job {
        std::uint64_t id = 0;
        QString script;
        QString fileName;
        double seconds = 0;
    };

    ScriptThread(QString moduleFile, QString globalName, Owner owner, PatchScriptEngine* engine)
        : moduleFile(std::move(moduleFile)), globalName(std::move(globalName)), owner(std::move(owner)),
          engine(engine) {}

    const QString moduleFile;
    const QString globalName;
    // The engine's: whatever the threads hand to the main queue is dropped
    // once the engine is gone.
    const Owner owner;
    PatchScriptEngine* const engine;

    std::mutex mutex;
    std::condition_variable toScript;   // a job, a hook's answer, or the end
    std::condition_variable toWatchdog; // a deadline, or the end
    std::deque<Job> jobs;
    bool quit = false;
    // The evaluation under way, its deadline, and whether the watchdog
    // stopped it.
    std::uint64_t running = 0;
    std::optional<Clock::time_point> deadline;
    bool interrupted = false;
    // The hook call the script waits for: taken once the main thread runs
    // the hook, answered once the script may go on.
    PatchScriptHookCall* call = nullptr;
    std::uint64_t callTicket = 0;
    bool callTaken = false;
    // Made, used and destroyed on the script's thread; interrupting is the
    // exception, which the engine allows from any thread (under the mutex).
    std::unique_ptr<PatchScriptRuntime> runtime;
    std::thread script;
    std::thread watchdog;

    void start() {
        script = std::thread([this] { runScripts(); });
        watchdog = std::thread([this] { watch(); });
    }

    // On the main thread: stops what runs, lets go of a waiting script and
    // joins both threads.
    void stop() {
        {
            std::lock_guard lock(mutex);
            quit = true;
            jobs.clear();
            if (runtime) {
                runtime->setInterrupted(true);
            }
            // A hook that ends the engine never hands its answer back.
            callTaken = false;
            answerCall(QStringLiteral("the script engine is gone"));
        }
        toScript.notify_all();
        toWatchdog.notify_all();
        script.join();
        watchdog.join();
    }

    // With the mutex held: lets the waiting script go on with a failure,
    // unless the main thread has taken its call already.
    void answerCall(const QString& failure) {
        if (call && !callTaken && !call->answered) {
            call->failure = failure;
            call->answered = true;
            toScript.notify_all();
        }
    }

    void runScripts();
    Report runJob(const Job& job);
    void askCaller(PatchScriptHookCall& call);
    void watch();
};

void PatchScriptEngine::ScriptThread::runScripts() {
    const LoadedModule module = loadModule(moduleFile);
    if (module.factory) {
        std::unique_ptr<PatchScriptRuntime> made(
            module.factory(globalName, [this](PatchScriptHookCall& call) { askCaller(call); }));
        std::lock_guard lock(mutex);
        runtime = std::move(made);
    }
    std::unique_lock lock(mutex);
    for (;;) {
        toScript.wait(lock, [this] { return quit || !jobs.empty(); });
        if (quit) {
            break;
        }
        const Job job = std::move(jobs.front());
        jobs.pop_front();
        Report report;
        if (!runtime) {
            report.failure = kUnavailable;
            report.text =
                QStringLiteral("the script engine could not be loaded, so no script runs: %1").arg(module.failure);
        } else {
            lock.unlock();
            report = runJob(job);
            lock.lock();
        }
        report.id = job.id;
        lock.unlock();
        Scheduler::main().async(owner, [engine = engine, report] { engine->deliver(report); });
        lock.lock();
    }
    // The engine's values belong to this thread: they go here.
    std::unique_ptr<PatchScriptRuntime> ending = std::move(runtime);
    lock.unlock();
    ending.reset();
}

PatchScriptEngine::Report PatchScriptEngine::ScriptThread::runJob(const Job& job) {
    {
        std::lock_guard lock(mutex);
        running = job.id;
        interrupted = false;
        deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(job.seconds));
    }
    toWatchdog.notify_all();
    const PatchScriptRuntime::Outcome outcome = runtime->evaluate(job.script, job.fileName, kCallbackRounds);
    bool timedOut = false;
    {
        std::lock_guard lock(mutex);
        timedOut = interrupted;
        running = 0;
        deadline.reset();
        interrupted = false;
        runtime->setInterrupted(false);
    }
    toWatchdog.notify_all();
    Report report;
    if (timedOut) {
        report.failure = kTimedOut;
        report.text = QStringLiteral("%1: stopped after %2 s").arg(job.fileName).arg(job.seconds);
    } else if (outcome.failed) {
        report.failure = kScriptError;
        report.text = outcome.text;
    } else {
        report.hasValue = outcome.hasValue;
        report.text = outcome.text;
    }
    return report;
}

void PatchScriptEngine::ScriptThread::askCaller(PatchScriptHookCall& asked) {
    std::unique_lock lock(mutex);
    if (quit || interrupted) {
        asked.failure = QString::fromLatin1(kOutOfTime);
        asked.answered = true;
        return;
    }
    call = &asked;
    callTaken = false;
    const std::uint64_t ticket = ++callTicket;
    lock.unlock();
    Scheduler::main().async(owner, [engine = engine, ticket] { engine->answerHook(ticket); });
    lock.lock();
    toScript.wait(lock, [&asked, this] { return asked.answered || (quit && !callTaken); });
    if (!asked.answered) {
        asked.failure = QStringLiteral("the script engine is gone");
        asked.answered = true;
    }
    call = nullptr;
}

void PatchScriptEngine::ScriptThread::watch() {
    std::unique_lock lock(mutex);
    for (;;) {
        if (quit) {
            return;
        }
        if (!deadline || interrupted) {
            toWatchdog.wait(lock);
            continue;
        }
        const Clock::time_point due = *deadline;
        const std::uint64_t watched = running;
        if (toWatchdog.wait_until(lock, due, [&] { return quit || running != watched; })) {
            continue;
        }
        interrupted = true;
        runtime->setInterrupted(true);
        // A script waiting for a hook the main thread has not started goes
        // on at once, with the failure.
        answerCall(QString::fromLatin1(kOutOfTime));
    }
}

QString PatchScriptEngine::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_PATCH_SCRIPT_MODULE_NAME),
                               QStringLiteral(KYLUM_PATCH_SCRIPT_MODULE_BUILT));
}

PatchScriptEngine::PatchScriptEngine(QString moduleFile) : moduleFile_(std::move(moduleFile)) {}

PatchScriptEngine::~PatchScriptEngine() {
    *gone_ = true;
    // Nothing the threads queued for the main thread runs from now on.
    lifetime_.destroy();
    if (thread_) {
        thread_->stop();
    }
}

void PatchScriptEngine::registerHook(const QString& name, Hook hook) {
    hooks_[name] = std::move(hook);
}

void PatchScriptEngine::setLogHandler(LogHandler handler) {
    log_ = std::move(handler);
}

void PatchScriptEngine::setTimeLimit(double seconds) {
    timeLimit_ = seconds;
}

void PatchScriptEngine::evaluate(const QString& script, const QString& fileName, Completion completion) {
    const std::uint64_t id = nextEvaluation_++;
    completions_.emplace(id, std::move(completion));
    if (inHook_) {
        Report refused;
        refused.id = id;
        refused.failure = kScriptError;
        refused.text = QStringLiteral("a patch script cannot start another");
        Scheduler::main().async(lifetime_.owner(), [this, refused] { deliver(refused); });
        return;
    }
    // The thread (and with it the module) is made for the first script.
    if (!thread_) {
        thread_ = std::make_unique<ScriptThread>(moduleFile_, AppIdentity::current().name, lifetime_.owner(), this);
        thread_->start();
    }
    const double seconds = std::isnan(timeLimit_) ? 0 : std::clamp(timeLimit_, 0.0, kLongestTimeLimitSeconds);
    {
        std::lock_guard lock(thread_->mutex);
        thread_->jobs.push_back({id, script, fileName, seconds});
    }
    thread_->toScript.notify_all();
}

void PatchScriptEngine::deliver(const Report& report) {
    const auto found = completions_.find(report.id);
    if (found == completions_.end()) {
        return;
    }
    const Completion completion = std::move(found->second);
    completions_.erase(found);
    if (report.failure) {
        const Error error = fail(*report.failure, report.text);
        if (completion) {
            completion(error);
        }
        return;
    }
    Json value;
    if (report.hasValue) {
        auto parsed = Json::parse(report.text.toUtf8());
        value = parsed.ok() ? parsed.value() : Json();
    }
    if (completion) {
        completion(value);
    }
}

void PatchScriptEngine::answerHook(std::uint64_t ticket) {
    ScriptThread& thread = *thread_;
    QString name;
    QByteArray args;
    {
        std::lock_guard lock(thread.mutex);
        if (!thread.call || thread.callTicket != ticket || thread.call->answered) {
            return; // answered already: the time was up
        }
        thread.callTaken = true;
        name = thread.call->name;
        args = thread.call->args;
    }
    QString failure;
    Json answer;
    const std::shared_ptr<bool> gone = gone_;
    inHook_ = true;
    answer = callHook(name, args, &failure);
    if (*gone) {
        return; // the hook ended the engine, which let the script go
    }
    inHook_ = false;
    {
        std::lock_guard lock(thread.mutex);
        thread.call->answer = QString::fromUtf8(answer.dump());
        thread.call->failure = failure;
        thread.call->answered = true;
        thread.callTaken = false;
    }
    thread.toScript.notify_all();
}

Json PatchScriptEngine::callHook(const QString& name, const QByteArray& argsJson, QString* failure) {
    auto found = hooks_.find(name);
    if (found == hooks_.end()) {
        *failure = QStringLiteral("no hook named \"%1\"").arg(name);
        return Json();
    }
    auto args = Json::parse(argsJson);
    if (!args.ok()) {
        *failure = QStringLiteral("the arguments of \"%1\" are not JSON").arg(name);
        return Json();
    }
    // Copied, so a hook may register or replace hooks while it runs.
    const Hook hook = found->second;
    try {
        return hook(args.value());
    } catch (const std::exception& error) {
        *failure = QStringLiteral("hook \"%1\" failed: %2").arg(name, QString::fromUtf8(error.what()));
        return Json();
    }
}

Error PatchScriptEngine::fail(int code, const QString& message) {
    if (log_) {
        log_(message);
    } else {
        qWarning("patch script: %s", qPrintable(message));
    }
    return Error{QString::fromLatin1(kErrorDomain), code, message};
}

} // namespace platform
