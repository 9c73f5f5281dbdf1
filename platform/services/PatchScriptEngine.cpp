#include "platform/services/PatchScriptEngine.h"

#include "platform/foundation/AppIdentity.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QtDebug>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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

} // namespace

// The one object of ours inside the engine. It forwards `call` to the
// registered hooks, with JSON text both ways.
class PatchScriptEngine::Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(PatchScriptEngine& owner) : owner_(owner) {}

    Q_INVOKABLE QString call(const QString& name, const QString& argsJson) {
        QString failure;
        const Json answer = owner_.callHook(name, argsJson.toUtf8(), &failure);
        if (!failure.isEmpty()) {
            owner_.engine_->throwError(failure);
            return QString();
        }
        return QString::fromUtf8(answer.dump());
    }

    QJSValue stringify;

private:
    PatchScriptEngine& owner_;
};

PatchScriptEngine::PatchScriptEngine()
    : bridge_(std::make_unique<Bridge>(*this)), engine_(std::make_unique<QJSEngine>()) {
    // Nothing beyond plain ECMAScript: no console, no translation, no
    // garbage-collection hook, no QML (and so no network request object).
    QJSEngine::setObjectOwnership(bridge_.get(), QJSEngine::CppOwnership);
    QJSValue global = engine_->globalObject();
    QJSValue json = global.property("JSON");
    bridge_->stringify = json.property("stringify");
    QJSValue make = engine_->evaluate(QString::fromLatin1(kMakeGlobal));
    global.setProperty(AppIdentity::current().name,
                       make.call({engine_->newQObject(bridge_.get()), json.property("parse"), bridge_->stringify}));
}

PatchScriptEngine::~PatchScriptEngine() = default;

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

    // The engine runs on this thread; a watchdog interrupts it from another
    // when the time is up. It is woken as soon as the script ends.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QJSEngine* engine = engine_.get();
    const auto limit = std::chrono::duration<double>(timeLimit_);
    std::thread watchdog([&, engine] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, limit, [&] { return done; })) {
            engine->setInterrupted(true);
        }
    });

    QStringList stackTrace;
    QJSValue value = engine_->evaluate(script, fileName, 1, &stackTrace);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    evaluating_ = false;

    if (engine_->isInterrupted()) {
        engine_->setInterrupted(false);
        return fail(kTimedOut, QStringLiteral("%1: stopped after %2 s").arg(fileName).arg(timeLimit_));
    }
    // An uncaught throw comes back as the thrown value, which need not be
    // an Error object; the stack trace tells the two apart.
    if (value.isError() || !stackTrace.isEmpty()) {
        const QString where = value.isError() ? QStringLiteral(":%1").arg(value.property("lineNumber").toInt()) : QString();
        return fail(kScriptError, QStringLiteral("%1%2: %3").arg(fileName, where, value.toString()));
    }
    const QJSValue text = bridge_->stringify.call({value});
    if (!text.isString()) {
        return Json();
    }
    auto parsed = Json::parse(text.toString().toUtf8());
    return parsed.ok() ? parsed.value() : Json();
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
