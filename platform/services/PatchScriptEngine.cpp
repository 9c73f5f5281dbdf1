#include "platform/services/PatchScriptEngine.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppIdentity.h"

#include "platform/services/PatchScriptRuntime.h"

#include <QLibrary>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

// Longer than any start-up could wait; keeps the deadline arithmetic finite.
constexpr double kLongestTimeLimitSeconds = 24 * 3600;

// The module is loaded once per process and stays: its engine's types are
// registered with Qt for as long as the process lives.
struct LoadedModule {
    std::shared_ptr<QLibrary> library;
    PatchScriptRuntimeFactory factory = nullptr;
    QString failure;
};

LoadedModule loadModule(const QString& file) {
    static std::map<QString, LoadedModule> loaded; // never unloaded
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

// The thread the script engine lives on. It runs one job at a time for the
// caller, who waits and answers hook calls meanwhile. Promise callbacks are
// posted to the engine's thread, so on this thread they queue up where no
// event loop ever runs them: they run only when an evaluation asks, within
// its time limit, and the rest are dropped.
struct PatchScriptEngine::ScriptThread {
    std::mutex mutex;
    std::condition_variable toScript; // a job, an answer, or the end
    std::condition_variable toCaller; // a finished job, or a hook call
    std::function<void()> job;
    bool jobDone = true;
    bool quit = false;
    PatchScriptHookCall* pendingCall = nullptr;
    std::thread thread;

    // Made, used and destroyed on the script's thread only; interrupting is
    // the exception, which the engine allows from any thread.
    std::unique_ptr<PatchScriptRuntime> runtime;

    void run();
    // On the script's thread: hands the call to the caller and waits.
    void askCaller(PatchScriptHookCall& call);
};

void PatchScriptEngine::ScriptThread::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        toScript.wait(lock, [this] { return job || quit; });
        if (!job) {
            return;
        }
        const std::function<void()> work = std::exchange(job, nullptr);
        lock.unlock();
        work();
        lock.lock();
        jobDone = true;
        toCaller.notify_one();
    }
}

void PatchScriptEngine::ScriptThread::askCaller(PatchScriptHookCall& call) {
    std::unique_lock lock(mutex);
    pendingCall = &call;
    toCaller.notify_one();
    toScript.wait(lock, [&call] { return call.answered; });
    pendingCall = nullptr;
}

QString PatchScriptEngine::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_PATCH_SCRIPT_MODULE_NAME),
                               QStringLiteral(KYLUM_PATCH_SCRIPT_MODULE_BUILT));
}

PatchScriptEngine::PatchScriptEngine(QString moduleFile) : moduleFile_(std::move(moduleFile)) {}

PatchScriptEngine::~PatchScriptEngine() {
    if (!thread_) {
        return;
    }
    ScriptThread& thread = *thread_;
    runOnScriptThread([&thread] { thread.runtime.reset(); }, std::nullopt);
    {
        std::lock_guard lock(thread.mutex);
        thread.quit = true;
    }
    thread.toScript.notify_one();
    thread.thread.join();
}

std::optional<Error> PatchScriptEngine::startRuntime() {
    if (thread_) {
        return std::nullopt;
    }
    const LoadedModule module = loadModule(moduleFile_);
    if (!module.factory) {
        return fail(kUnavailable, QStringLiteral("the script engine could not be loaded, so no script runs: %1")
                                      .arg(module.failure));
    }
    thread_ = std::make_unique<ScriptThread>();
    ScriptThread& thread = *thread_;
    thread.thread = std::thread([&thread] { thread.run(); });
    const QString globalName = AppIdentity::current().name;
    runOnScriptThread(
        [&thread, globalName, factory = module.factory] {
            thread.runtime.reset(factory(globalName, [&thread](PatchScriptHookCall& call) { thread.askCaller(call); }));
        },
        std::nullopt);
    return std::nullopt;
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

Result<Json> PatchScriptEngine::evaluate(const QString& script, const QString& fileName) {
    if (evaluating_) {
        return fail(kScriptError, QStringLiteral("a patch script cannot start another"));
    }
    // The engine is made for the first script that is to run.
    if (auto unavailable = startRuntime()) {
        return *unavailable;
    }
    evaluating_ = true;
    ScriptThread& thread = *thread_;
    const double seconds = std::isnan(timeLimit_) ? 0 : std::clamp(timeLimit_, 0.0, kLongestTimeLimitSeconds);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    PatchScriptRuntime::Outcome outcome;
    const bool timedOut = runOnScriptThread(
        [&] { outcome = thread.runtime->evaluate(script, fileName, kCallbackRounds); }, deadline);
    evaluating_ = false;

    if (timedOut) {
        thread.runtime->setInterrupted(false);
        return fail(kTimedOut, QStringLiteral("%1: stopped after %2 s").arg(fileName).arg(timeLimit_));
    }
    if (outcome.failed) {
        return fail(kScriptError, outcome.text);
    }
    if (!outcome.hasValue) {
        return Json();
    }
    auto parsed = Json::parse(outcome.text.toUtf8());
    return parsed.ok() ? parsed.value() : Json();
}

bool PatchScriptEngine::runOnScriptThread(std::function<void()> job, std::optional<Clock::time_point> deadline) {
    ScriptThread& thread = *thread_;
    std::unique_lock lock(thread.mutex);
    thread.job = std::move(job);
    thread.jobDone = false;
    thread.toScript.notify_one();

    bool interrupted = false;
    const auto callWaiting = [&thread] { return thread.pendingCall && !thread.pendingCall->answered; };
    for (;;) {
        // Checked on every turn, not only when a wait times out: a script
        // calling hooks without pause never lets the wait time out.
        if (deadline && !interrupted && Clock::now() >= *deadline) {
            thread.runtime->setInterrupted(true);
            interrupted = true;
        }
        if (thread.jobDone) {
            return interrupted;
        }
        if (callWaiting()) {
            PatchScriptHookCall& call = *thread.pendingCall;
            if (interrupted) {
                call.failure = QStringLiteral("out of time");
            } else {
                lock.unlock();
                const Json answer = callHook(call.name, call.args, &call.failure);
                call.answer = QString::fromUtf8(answer.dump());
                lock.lock();
            }
            call.answered = true;
            thread.toScript.notify_one();
            continue;
        }
        const auto ready = [&] { return thread.jobDone || callWaiting(); };
        if (deadline && !interrupted) {
            thread.toCaller.wait_until(lock, *deadline, ready);
        } else {
            thread.toCaller.wait(lock, ready);
        }
    }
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

