#pragma once

#include <QString>

#include <functional>

namespace platform {

// What the patch-script module offers the engine (PatchScriptEngine). The
// module is the one part of the app that links Qt's script engine (Qt
// Qml), a large library: it is a shared module of its own, loaded only when
// a signed script is about to run, so that no start pays for mapping it.
// Both sides are built together, by the same compiler, from this header.

// A hook call on its way from the script's thread to the caller's, and its
// answer on the way back.
struct PatchScriptHookCall {
    QString name;
    QByteArray args;
    QString answer; // JSON text
    QString failure;
    bool answered = false;
};

class PatchScriptRuntime {
public:
    // What an evaluation left, in plain text: nothing of the script's own
    // objects crosses back to the caller's thread.
    struct Outcome {
        bool failed = false;
        bool hasValue = false;
        QString text; // the completion value as JSON, or the failure's message
    };
    // Called on the script's thread; returns once the call is answered.
    using AskCaller = std::function<void(PatchScriptHookCall& call)>;

    virtual ~PatchScriptRuntime() = default;

    // On the script's thread (the one that made the runtime): runs the
    // script, then up to `callbackRounds` rounds of the promise callbacks it
    // queued; drops the rest.
    virtual Outcome evaluate(const QString& script, const QString& fileName, int callbackRounds) = 0;
    // From any thread.
    virtual void setInterrupted(bool interrupted) = 0;
};

// The module's one entry point, looked up by this name: makes a runtime on
// the calling thread with one global object named `globalName` whose
// `call(name, args)` reaches `askCaller`.
using PatchScriptRuntimeFactory = PatchScriptRuntime* (*)(const QString& globalName,
                                                          PatchScriptRuntime::AskCaller askCaller);
inline constexpr const char* kPatchScriptRuntimeFactoryName = "kylum_make_patch_script_runtime";

} // namespace platform
