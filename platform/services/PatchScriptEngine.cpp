#include "platform/services/PatchScriptEngine.h"

#include "platform/foundation/AppIdentity.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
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

// Made before any script runs, so it holds the engine's own JSON functions
// (a script may replace the globals later). Its closure keeps the bridge
// object out of the script's reach: only `call` is visible, and frozen.
constexpr const char* kMakeGlobal = R"((function (bridge, parse, stringify) {
    "use strict";
    return Object.freeze({
        call: function (name, args) {
            var text = args === undefined ? undefined : stringify(args);
            return parse(bridge.call(String(name), text === undefined ? "null" : text));
        }
    });
}))";

// Longer than any start-up could wait; keeps the deadline arithmetic finite.
constexpr double kLongestTimeLimitSeconds = 24 * 3600;

// A hook call on its way from the script's thread to the caller's, and its
// answer on the way back.
struct HookCall {
    QString name;
    QByteArray args;
    QString answer; // JSON text
    QString failure;
    bool answered = false;
};

} // namespace

// What an evaluation left, in plain text: nothing of the script's own
// objects crosses back to the caller's thread.
struct PatchScriptEngine::Outcome {
    bool failed = false;
    bool hasValue = false;
    QString text; // the completion value as JSON, or the failure's message
};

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
    HookCall* pendingCall = nullptr;
    std::thread thread;

    // Made, used and destroyed on the script's thread only; interrupting is
    // the exception, which the engine allows from any thread.
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<QJSEngine> engine;
    QJSValue stringify;
    QJSEngine* interruptible = nullptr;

    void run();
    void start(const QString& globalName);
    void stop();
    Outcome evaluate(const QString& script, const QString& fileName);
    void runCallbacks();
    // On the script's thread: hands the call to the caller and waits.
    void askCaller(HookCall& call);
};

// The one object of ours inside the engine. It forwards `call` to the
// registered hooks, with JSON text both ways.
class PatchScriptEngine::Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(ScriptThread& thread) : thread_(thread) {}

    Q_INVOKABLE QString call(const QString& name, const QString& argsJson) {
        HookCall call;
        call.name = name;
        call.args = argsJson.toUtf8();
        thread_.askCaller(call);
        if (!call.failure.isEmpty()) {
            thread_.engine->throwError(call.failure);
            return QString();
        }
        return call.answer;
    }

private:
    ScriptThread& thread_;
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

void PatchScriptEngine::ScriptThread::start(const QString& globalName) {
    bridge = std::make_unique<Bridge>(*this);
    engine = std::make_unique<QJSEngine>();
    interruptible = engine.get();
    // Nothing beyond plain ECMAScript: no console, no translation, no
    // garbage-collection hook, no QML (and so no network request object).
    QJSEngine::setObjectOwnership(bridge.get(), QJSEngine::CppOwnership);
    QJSValue global = engine->globalObject();
    QJSValue json = global.property("JSON");
    stringify = json.property("stringify");
    QJSValue make = engine->evaluate(QString::fromLatin1(kMakeGlobal));
    global.setProperty(globalName, make.call({engine->newQObject(bridge.get()), json.property("parse"), stringify}));
}

void PatchScriptEngine::ScriptThread::stop() {
    // Queued callbacks hold values of the engine: they go before it does.
    QCoreApplication::removePostedEvents(nullptr);
    stringify = QJSValue();
    // The engine goes first: it holds a wrapper of the bridge.
    engine.reset();
    bridge.reset();
}

PatchScriptEngine::Outcome PatchScriptEngine::ScriptThread::evaluate(const QString& script, const QString& fileName) {
    Outcome outcome;
    QStringList stackTrace;
    const QJSValue value = engine->evaluate(script, fileName, 1, &stackTrace);
    // Reading the values below may run the script's own code (getters,
    // toString, toJSON): it is all inside the time limit.
    // An uncaught throw comes back as the thrown value, which need not be
    // an Error object; the stack trace tells the two apart.
    if (value.isError() || !stackTrace.isEmpty()) {
        const QString where =
            value.isError() ? QStringLiteral(":%1").arg(value.property("lineNumber").toInt()) : QString();
        outcome.failed = true;
        outcome.text = QStringLiteral("%1%2: %3").arg(fileName, where, value.toString());
    } else if (const QJSValue text = stringify.call({value}); text.isString()) {
        outcome.hasValue = true;
        outcome.text = text.toString();
    }
    runCallbacks();
    return outcome;
}

void PatchScriptEngine::ScriptThread::runCallbacks() {
    // Only the engine's objects live on this thread, so these are its
    // promise callbacks. A round runs those queued before it started.
    for (int round = 0; round < kCallbackRounds && !interruptible->isInterrupted(); ++round) {
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::removePostedEvents(nullptr);
}

void PatchScriptEngine::ScriptThread::askCaller(HookCall& call) {
    std::unique_lock lock(mutex);
    pendingCall = &call;
    toCaller.notify_one();
    toScript.wait(lock, [&call] { return call.answered; });
    pendingCall = nullptr;
}

PatchScriptEngine::PatchScriptEngine() : thread_(std::make_unique<ScriptThread>()) {
    ScriptThread& thread = *thread_;
    thread.thread = std::thread([&thread] { thread.run(); });
    const QString globalName = AppIdentity::current().name;
    runOnScriptThread([&thread, globalName] { thread.start(globalName); }, std::nullopt);
}

PatchScriptEngine::~PatchScriptEngine() {
    ScriptThread& thread = *thread_;
    runOnScriptThread([&thread] { thread.stop(); }, std::nullopt);
    {
        std::lock_guard lock(thread.mutex);
        thread.quit = true;
    }
    thread.toScript.notify_one();
    thread.thread.join();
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
    evaluating_ = true;
    ScriptThread& thread = *thread_;
    const double seconds = std::isnan(timeLimit_) ? 0 : std::clamp(timeLimit_, 0.0, kLongestTimeLimitSeconds);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Outcome outcome;
    const bool timedOut =
        runOnScriptThread([&] { outcome = thread.evaluate(script, fileName); }, deadline);
    evaluating_ = false;

    if (timedOut) {
        thread.interruptible->setInterrupted(false);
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
            thread.interruptible->setInterrupted(true);
            interrupted = true;
        }
        if (thread.jobDone) {
            return interrupted;
        }
        if (callWaiting()) {
            HookCall& call = *thread.pendingCall;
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

#include "PatchScriptEngine.moc"
