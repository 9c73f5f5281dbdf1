#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QJSEngine;

namespace platform {

// Runs the app's downloaded patch scripts (JavaScript) in a closed room:
// plain ECMAScript with no file, network or process access and nothing of
// the app but the hooks the app registers by name. A script reaches them as
// `kylum.call("name", args)`; arguments and answers cross as JSON. Every
// evaluation is cut off after a time limit, and every failure (syntax,
// exception, time-out, a hook's error) is reported to the log handler and
// handed back, never thrown. Main thread only; the engine's state lasts
// from one evaluation to the next.
class PatchScriptEngine {
public:
    using Hook = std::function<Json(const Json& args)>;
    using LogHandler = std::function<void(const QString& message)>;

    // The one global object the app adds is named after the app
    // (AppIdentity's name).
    static constexpr double kDefaultTimeLimitSeconds = 2.0;
    // Error domain and codes of evaluate()'s failures.
    static constexpr const char* kErrorDomain = "PatchScript";
    static constexpr int kScriptError = 1;
    static constexpr int kTimedOut = 2;

    PatchScriptEngine();
    ~PatchScriptEngine();
    PatchScriptEngine(const PatchScriptEngine&) = delete;
    PatchScriptEngine& operator=(const PatchScriptEngine&) = delete;

    // A later registration under the same name replaces the earlier. A hook
    // may throw std::exception: the script sees an Error with its message.
    void registerHook(const QString& name, Hook hook);
    // Default: the process log (qWarning).
    void setLogHandler(LogHandler handler);
    // Wall-clock seconds an evaluation may take, hooks included.
    void setTimeLimit(double seconds);

    // The script's completion value, as JSON (undefined and functions give
    // Missing).
    Result<Json> evaluate(const QString& script, const QString& fileName = QStringLiteral("patch.js"));

private:
    class Bridge;

    Json callHook(const QString& name, const QByteArray& argsJson, QString* failure);
    Error fail(int code, const QString& message);

    // The engine goes first: it holds a wrapper of the bridge.
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<QJSEngine> engine_;
    std::map<QString, Hook> hooks_;
    LogHandler log_;
    double timeLimit_ = kDefaultTimeLimitSeconds;
    bool evaluating_ = false;
};

} // namespace platform
