#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Runs the app's downloaded patch scripts (JavaScript) in a closed room:
// plain ECMAScript with no file, network or process access and nothing of
// the app but the hooks the app registers by name. A script reaches them as
// `kylum.call("name", args)`; arguments and answers cross as JSON.
//
// The caller never waits for a script. evaluate() hands it to the engine's
// own thread and returns at once; the outcome arrives later as an event on
// the main queue (Scheduler::main()), never after the engine is gone.
// Scripts run one at a time, in the order they were given. A hook runs on
// the main thread, as an event of its own, while the script waits for its
// answer.
//
// A script never gets to run outside one evaluation, and an evaluation is
// cut off after a time limit as a whole: the script itself, its hook calls,
// turning what it left (its completion value, or a thrown value) into JSON
// or text, and the promise callbacks it queued, which run within the
// evaluation. Callbacks still queued at the end (a chain longer than
// kCallbackRounds, or work cut off by the limit) are dropped, never run
// later. Nothing the script queues reaches the main thread's event loop.
//
// Every failure (syntax, exception, time-out, a hook's error) is reported
// to the log handler and handed to the completion, never thrown. Main
// thread only; the engine's state lasts from one evaluation to the next.
//
// The script engine itself is a shared module of its own (it alone links
// Qt's large script library), loaded on the engine's thread when the first
// script is to run: an app that runs none never maps it. Without the module
// every evaluation fails with kUnavailable, logged, and nothing runs.
class PatchScriptEngine {
public:
    using Hook = std::function<Json(const Json& args)>;
    using LogHandler = std::function<void(const QString& message)>;
    // The script's completion value, as JSON (undefined and functions give
    // Missing), or why there is none.
    using Completion = std::function<void(const Result<Json>& outcome)>;

    // The one global object the app adds is named after the app
    // (AppIdentity's name).
    static constexpr double kDefaultTimeLimitSeconds = 2.0;
    // Rounds of promise callbacks an evaluation runs: callbacks queued by a
    // round's callbacks wait for the next round.
    static constexpr int kCallbackRounds = 64;
    // Error domain and codes of the failures handed to completions.
    static constexpr const char* kErrorDomain = "PatchScript";
    static constexpr int kScriptError = 1;
    static constexpr int kTimedOut = 2;
    static constexpr int kUnavailable = 3; // the module could not be loaded

    // The module next to the executable, else the one in the build tree.
    static QString defaultModuleFile();

    explicit PatchScriptEngine(QString moduleFile = defaultModuleFile());
    // Stops the script under way; completions still due never run.
    ~PatchScriptEngine();
    PatchScriptEngine(const PatchScriptEngine&) = delete;
    PatchScriptEngine& operator=(const PatchScriptEngine&) = delete;

    // A later registration under the same name replaces the earlier. A hook
    // may throw std::exception: the script sees an Error with its message.
    // A hook that starts a script gets kScriptError: one script at a time.
    void registerHook(const QString& name, Hook hook);
    // Default: the process log (qWarning).
    void setLogHandler(LogHandler handler);
    // Wall-clock seconds each evaluation started from now on may take,
    // hooks and callbacks included. No hook is called once the time is up.
    void setTimeLimit(double seconds);

    // Starts the script; `completion` runs once on the main queue with its
    // outcome, never before evaluate() returns.
    void evaluate(const QString& script, const QString& fileName, Completion completion);
    void evaluate(const QString& script, Completion completion) {
        evaluate(script, QStringLiteral("patch.js"), std::move(completion));
    }

private:
    struct ScriptThread;
    struct Report;

    void deliver(const Report& report);
    // On the main thread: answers the hook call the script waits for.
    void answerHook(std::uint64_t ticket);
    Json callHook(const QString& name, const QByteArray& argsJson, QString* failure);
    Error fail(int code, const QString& message);

    QString moduleFile_;
    std::unique_ptr<ScriptThread> thread_; // started with the first evaluation
    std::map<QString, Hook> hooks_;
    LogHandler log_;
    double timeLimit_ = kDefaultTimeLimitSeconds;
    std::uint64_t nextEvaluation_ = 1;
    std::map<std::uint64_t, Completion> completions_;
    bool inHook_ = false;
    // Set as the engine goes: a hook may end it.
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    // Last: nothing queued for the engine runs once it starts going.
    Lifetime lifetime_;
};

} // namespace platform
