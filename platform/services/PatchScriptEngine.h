#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {

// Runs the app's downloaded patch scripts (JavaScript) in a closed room:
// plain ECMAScript with no file, network or process access and nothing of
// the app but the hooks the app registers by name. A script reaches them as
// `kylum.call("name", args)`; arguments and answers cross as JSON.
//
// A script never gets to run outside one evaluation, and an evaluation is
// cut off after a time limit as a whole: the script itself, turning what it
// left (its completion value, or a thrown value) into JSON or text, and the
// promise callbacks it queued, which run before evaluate() returns. Callbacks
// still queued at the end (a chain longer than kCallbackRounds, or work cut
// off by the limit) are dropped, never run later.
//
// The script runs on a thread of the engine's own so that nothing it queues
// can reach the caller's event loop; hooks still run on the caller's thread,
// while the script waits. Every failure (syntax, exception, time-out, a
// hook's error) is reported to the log handler and handed back, never
// thrown. Main thread only; the engine's state lasts from one evaluation to
// the next.
//
// The script engine itself is a shared module of its own (it alone links
// Qt's large script library), loaded when the first script is to run: an
// app that runs none never maps it. Without the module every evaluation
// fails with kUnavailable, logged, and nothing runs.
class PatchScriptEngine {
public:
    using Hook = std::function<Json(const Json& args)>;
    using LogHandler = std::function<void(const QString& message)>;

    // The one global object the app adds is named after the app
    // (AppIdentity's name).
    static constexpr double kDefaultTimeLimitSeconds = 2.0;
    // Rounds of promise callbacks an evaluation runs: callbacks queued by a
    // round's callbacks wait for the next round.
    static constexpr int kCallbackRounds = 64;
    // Error domain and codes of evaluate()'s failures.
    static constexpr const char* kErrorDomain = "PatchScript";
    static constexpr int kScriptError = 1;
    static constexpr int kTimedOut = 2;
    static constexpr int kUnavailable = 3; // the module could not be loaded

    // The module next to the executable, else the one in the build tree.
    static QString defaultModuleFile();

    explicit PatchScriptEngine(QString moduleFile = defaultModuleFile());
    ~PatchScriptEngine();
    PatchScriptEngine(const PatchScriptEngine&) = delete;
    PatchScriptEngine& operator=(const PatchScriptEngine&) = delete;

    // A later registration under the same name replaces the earlier. A hook
    // may throw std::exception: the script sees an Error with its message.
    // A hook that calls evaluate() gets an error: one script at a time.
    void registerHook(const QString& name, Hook hook);
    // Default: the process log (qWarning).
    void setLogHandler(LogHandler handler);
    // Wall-clock seconds an evaluation may take, hooks and callbacks
    // included. No hook is called once the time is up.
    void setTimeLimit(double seconds);

    // The script's completion value, as JSON (undefined and functions give
    // Missing).
    Result<Json> evaluate(const QString& script, const QString& fileName = QStringLiteral("patch.js"));

private:
    using Clock = std::chrono::steady_clock;
    struct ScriptThread;

    // Loads the module and starts the script's thread, once; the failure
    // (already logged) when the module cannot be loaded.
    std::optional<Error> startRuntime();
    bool runOnScriptThread(std::function<void()> job, std::optional<Clock::time_point> deadline);
    Json callHook(const QString& name, const QByteArray& argsJson, QString* failure);
    Error fail(int code, const QString& message);

    QString moduleFile_;
    std::unique_ptr<ScriptThread> thread_; // null until the first evaluation
    std::map<QString, Hook> hooks_;
    LogHandler log_;
    double timeLimit_ = kDefaultTimeLimitSeconds;
    bool evaluating_ = false;
};

} // namespace platform
