// The patch-script module: the script engine itself (QJSEngine), built as a
// shared module of its own and loaded by PatchScriptEngine when a signed
// script is to run.
#include "platform/services/PatchScriptRuntime.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>

#include <memory>
#include <utility>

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

// The one object of ours inside the engine. It forwards `call` to the
// caller's hooks, with JSON text both ways.
class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(platform::PatchScriptRuntime::AskCaller askCaller) : askCaller_(std::move(askCaller)) {}

    void setEngine(QJSEngine* engine) { engine_ = engine; }

    Q_INVOKABLE QString call(const QString& name, const QString& argsJson) {
        platform::PatchScriptHookCall call;
        call.name = name;
        call.args = argsJson.toUtf8();
        askCaller_(call);
        if (!call.failure.isEmpty()) {
            engine_->throwError(call.failure);
            return QString();
        }
        return call.answer;
    }

private:
    platform::PatchScriptRuntime::AskCaller askCaller_;
    QJSEngine* engine_ = nullptr;
};

// Promise callbacks are posted to the engine's thread, where no event loop
// ever runs them: they run only when an evaluation asks.
class QmlPatchScriptRuntime : public platform::PatchScriptRuntime {
public:
    QmlPatchScriptRuntime(const QString& globalName, AskCaller askCaller)
        : bridge_(std::make_unique<Bridge>(std::move(askCaller))), engine_(std::make_unique<QJSEngine>()) {
        bridge_->setEngine(engine_.get());
        // Nothing beyond plain ECMAScript: no console, no translation, no
        // garbage-collection hook, no QML (and so no network request object).
        QJSEngine::setObjectOwnership(bridge_.get(), QJSEngine::CppOwnership);
        QJSValue global = engine_->globalObject();
        QJSValue json = global.property("JSON");
        stringify_ = json.property("stringify");
        QJSValue make = engine_->evaluate(QString::fromLatin1(kMakeGlobal));
        global.setProperty(globalName,
                           make.call({engine_->newQObject(bridge_.get()), json.property("parse"), stringify_}));
    }

    ~QmlPatchScriptRuntime() override {
        // Queued callbacks hold values of the engine: they go before it does.
        QCoreApplication::removePostedEvents(nullptr);
        stringify_ = QJSValue();
        // The engine goes first: it holds a wrapper of the bridge.
        engine_.reset();
        bridge_.reset();
    }

    Outcome evaluate(const QString& script, const QString& fileName, int callbackRounds) override {
        Outcome outcome;
        QStringList stackTrace;
        const QJSValue value = engine_->evaluate(script, fileName, 1, &stackTrace);
        // Reading the values below may run the script's own code (getters,
        // toString, toJSON): it is all inside the time limit.
        // An uncaught throw comes back as the thrown value, which need not be
        // an Error object; the stack trace tells the two apart.
        if (value.isError() || !stackTrace.isEmpty()) {
            const QString where =
                value.isError() ? QStringLiteral(":%1").arg(value.property("lineNumber").toInt()) : QString();
            outcome.failed = true;
            outcome.text = QStringLiteral("%1%2: %3").arg(fileName, where, value.toString());
        } else if (const QJSValue text = stringify_.call({value}); text.isString()) {
            outcome.hasValue = true;
            outcome.text = text.toString();
        }
        // Only the engine's objects live on this thread, so these are its
        // promise callbacks. A round runs those queued before it started.
        for (int round = 0; round < callbackRounds && !engine_->isInterrupted(); ++round) {
            QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::removePostedEvents(nullptr);
        return outcome;
    }

    void setInterrupted(bool interrupted) override { engine_->setInterrupted(interrupted); }

private:
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<QJSEngine> engine_;
    QJSValue stringify_;
};

} // namespace

extern "C" Q_DECL_EXPORT platform::PatchScriptRuntime*
kylum_make_patch_script_runtime(const QString& globalName, platform::PatchScriptRuntime::AskCaller askCaller) {
    return new QmlPatchScriptRuntime(globalName, std::move(askCaller));
}

#include "QmlPatchScriptRuntime.moc"
