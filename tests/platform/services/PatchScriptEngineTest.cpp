/*
 * Checks the patch script engine. It runs JavaScript on its own thread and gives scripts one way
 * out, kylum.call, which runs hooks registered in C++ on the main thread with JSON arguments and
 * results. Each evaluation reports a Result<Json> through a completion that never fires inside
 * evaluate(), so the fixture's run() serves the main thread's events until the completion arrives.
 * The tests cover the caller running on meanwhile, the order of queued scripts, teardown
 * mid-script, isolation from other globals and modules, errors, time limits, promise callbacks and
 * loading the engine module.
 */
#include "platform/services/PatchScriptEngine.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace patch_script_engine_test {

using namespace platform;
using testing_support::waitUntil;

namespace {

class PatchScriptEngineTest : public ::testing::Test {
protected:
    PatchScriptEngineTest() {
        // Every message the engine logs goes into log. Several tests expect exactly one entry per
        // failure.
        engine.setLogHandler([this](const QString& message) { log << message; });
    }

    // Evaluates the script and waits, serving the main thread's events (the
    // hooks run there), for its outcome.
    Result<Json> run(PatchScriptEngine& target, const QString& script) {
        std::optional<Result<Json>> outcome;
        target.evaluate(script, [&](const Result<Json>& result) { outcome.emplace(result); });
        // Checked before any waiting, so an outcome delivered inside evaluate() fails the test.
        EXPECT_FALSE(outcome) << "an outcome never comes before evaluate() returns";
        if (!waitUntil([&] { return outcome.has_value(); }, kLongestWaitMilliseconds)) {
            ADD_FAILURE() << "no outcome for: " << script.toStdString();
            // A wait that runs out becomes an error result, so the caller's own assertions fail
            // instead of reading an empty optional.
            return Error{"test", 0, "no outcome"};
        }
        return *outcome;
    }
    Result<Json> run(const QString& script) { return run(engine, script); }

    // Wall-clock seconds one evaluation takes.
    double timed(const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        // A steady clock is used so that changes to the system time cannot distort the
        // measurement.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Upper bound for any single wait, 20 s, so a hung engine fails the test instead of stalling
    // it.
    static constexpr int kLongestWaitMilliseconds = 20000;

    PatchScriptEngine engine;
    QStringList log;
};

// A stopped script comes back this soon after its limit (scaled, for a
// busy machine under the sanitizers).
constexpr double kShortLimit = 0.05;
// With a timeScale() of 1, a stopped script may come back up to 2 s after its limit. A scale of 3
// allows 6 s.
double margin() {
    return 2.0 * testing_support::timeScale();
}

} // namespace

TEST_F(PatchScriptEngineTest, AScriptCallsRegisteredHooksWithJsonBothWays) {
    Json seen;
    engine.registerHook("greet", [&](const Json& args) {
        seen = args;
        // The hook answers with non-ASCII text and n + 1, so UTF-8 strings and integers are
        // checked in both directions.
        return Json::object({{"text", "你好 " + args["name"].stringValue()}, {"count", args["n"].intValue() + 1}});
    });
    // A null Json from a hook reaches the script as null, as the expected empty field shows.
    engine.registerHook("nothing", [](const Json&) { return Json(); });

    auto result = run(R"(
        var answer = kylum.call("greet", {name: "妈妈", n: 2, list: [1, null]});
        var empty = kylum.call("nothing");
        ({text: answer.text, count: answer.count, empty: empty}))");
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(seen, Json::object({{"name", "妈妈"}, {"n", 2}, {"list", Json::array({1, nullptr})}}));
    EXPECT_EQ(result.value(), Json::object({{"text", "你好 妈妈"}, {"count", 3}, {"empty", nullptr}}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PatchScriptEngineTest, TheCallerGoesOnWhileAScriptRuns) {
    // The script spins until the main thread lets it go, through a hook:
    // evaluate() has returned long before, and the main thread serves the
    // hook calls in between.
    engine.setTimeLimit(60);
    bool released = false;
    int asked = 0;
    engine.registerHook("released", [&](const Json&) {
        ++asked;
        return Json(released);
    });
    std::optional<Result<Json>> outcome;
    engine.evaluate("var n = 0; while (!kylum.call('released')) { n++ } 'let go'",
                    [&](const Result<Json>& result) { outcome.emplace(result); });
    EXPECT_FALSE(outcome);
    // Three hook calls show that the script keeps running and that each of its calls is served by
    // the main thread while waitUntil handles events.
    ASSERT_TRUE(waitUntil([&] { return asked >= 3; }, kLongestWaitMilliseconds));
    EXPECT_FALSE(outcome) << "the script is still running";
    released = true;
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, kLongestWaitMilliseconds));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message.toStdString();
    EXPECT_EQ(outcome->value(), Json("let go"));

    // Scripts given together run one after another, in order.
    std::vector<Json> order;
    for (const char* script : {"'first'", "'second'", "'third'"}) {
        // All three evaluate() calls are made before any result arrives, yet the completions must
        // come first, second, third.
        engine.evaluate(script, [&](const Result<Json>& result) { order.push_back(result.value()); });
    }
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }, kLongestWaitMilliseconds));
    EXPECT_EQ(order, (std::vector<Json>{Json("first"), Json("second"), Json("third")}));
}

TEST_F(PatchScriptEngineTest, AnEngineThatGoesMidScriptCallsNothingBack) {
    // Gone while its script runs, and while a hook of its script is queued
    // for the main thread: neither the hook nor the completion ever runs.
    struct Case {
        const char* script;
        bool callsHooks;
    };
    // The first script never reaches the main thread. The second keeps hook calls queued for it,
    // so both teardown paths are exercised.
    for (const Case& c : {Case{"while (true) {}", false}, Case{"while (true) { kylum.call('probe') }", true}}) {
        SCOPED_TRACE(c.script);
        auto doomed = std::make_unique<PatchScriptEngine>();
        int probes = 0;
        doomed->registerHook("probe", [&](const Json&) {
            ++probes;
            return Json();
        });
        doomed->setTimeLimit(60);
        bool completed = false;
        doomed->evaluate(c.script, [&](const Result<Json>&) { completed = true; });
        if (c.callsHooks) {
            // Waiting for a first probe ensures a hook call is under way when the engine is
            // destroyed.
            ASSERT_TRUE(waitUntil([&] { return probes > 0; }, kLongestWaitMilliseconds));
        }
        const int probesBefore = probes;
        doomed.reset();
        // Both the Qt event queue and the main scheduler are drained, so a queued hook call or
        // completion would run here if teardown had not dropped it.
        QCoreApplication::processEvents();
        Scheduler::main().runUntilIdle();
        EXPECT_FALSE(completed);
        EXPECT_EQ(probes, probesBefore);
    }
}

TEST_F(PatchScriptEngineTest, NothingButTheHooksIsReachable) {
    int loaded = 0;
    engine.registerHook("loaded", [&](const Json&) {
        ++loaded;
        return Json();
    });
    // A module that would tell if an import ever ran it.
    const QString module = testing_support::makeTestFolder("patch") + "/module.mjs";
    // The module calls the loaded hook at its top level, so loaded stays 0 only if no import form
    // below ever runs it.
    ASSERT_TRUE(files::writeAtomically(module, "kylum.call(\"loaded\");\nexport const x = 1;\n").ok());

    // Each name is a global that other JavaScript environments can provide. Here every one must be
    // undefined.
    for (const char* name : {"XMLHttpRequest", "Qt", "require", "print", "console", "fetch", "process", "gc", "qsTr",
                             "importScripts", "setTimeout", "WebSocket"}) {
        auto type = run(QStringLiteral("typeof %1").arg(name));
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(type.value().stringValue(), "undefined") << name;
    }
    // Adding a member and overwriting call both fail silently: kylum keeps only call, and the next
    // script still sees call as a function.
    auto members = run("kylum.extra = 1; kylum.call = null; Object.getOwnPropertyNames(kylum).join()");
    ASSERT_TRUE(members.ok());
    EXPECT_EQ(members.value().stringValue(), "call");
    auto frozen = run("typeof kylum.call");
    EXPECT_EQ(frozen.value().stringValue(), "function");

    const QString path = QString::fromUtf8(QUrl::fromLocalFile(module).toEncoded());
    // Three ways to import: a dynamic import of a file URL, a dynamic import inside eval, and a
    // static import. Their results are ignored; only loaded is checked.
    for (const QString& script :
         {QStringLiteral("import('%1')").arg(path), QStringLiteral("eval(\"import('%1')\")").arg(module),
          QStringLiteral("import x from '%1'").arg(module)}) {
        (void)run(script);
    }
    // Events are served once more, so a module loaded asynchronously would have had its chance to
    // call the hook.
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded, 0);
}

TEST_F(PatchScriptEngineTest, FailuresAreCaughtReportedAndHandedBack) {
    // The hook throws a C++ exception, which the engine must turn into a script error.
    engine.registerHook("broken", [](const Json&) -> Json { throw std::runtime_error("disk on fire"); });
    struct Case {
        const char* script;
        const char* logged;
    };
    const Case cases[] = {
        {"var = ;", "SyntaxError"},
        {"undefinedFunction()", "ReferenceError"},
        {"throw 'plain text'", "plain text"},
        {"kylum.call('missing')", "no hook named \"missing\""},
        {"kylum.call('broken')", "disk on fire"},
    };
    // Each case must fail with kScriptError and log exactly one message with the expected text.
    // The cases are a parse error, a runtime error, a thrown string, an unknown hook and a
    // throwing hook.
    for (const Case& c : cases) {
        log.clear();
        auto result = run(c.script);
        ASSERT_FALSE(result.ok()) << c.script;
        EXPECT_EQ(result.error().code, PatchScriptEngine::kScriptError);
        ASSERT_EQ(log.size(), 1) << c.script;
        EXPECT_TRUE(log.front().contains(c.logged)) << log.front().toStdString();
    }
    // A script can catch a hook's failure itself.
    auto caught = run("try { kylum.call('broken'); 'no' } catch (e) { e.message }");
    ASSERT_TRUE(caught.ok());
    EXPECT_TRUE(caught.value().stringValue().contains("disk on fire"));
}

TEST_F(PatchScriptEngineTest, ARunawayScriptIsStoppedAndTheEngineLivesOn) {
    // kept is defined before the runaway, so the later kept + 1 shows that globals survive a
    // stopped script.
    ASSERT_TRUE(run("var kept = 5").ok());
    engine.setTimeLimit(0.05);
    auto runaway = run("while (true) {}");
    ASSERT_FALSE(runaway.ok());
    EXPECT_EQ(runaway.error().code, PatchScriptEngine::kTimedOut);
    // A stopped script logs exactly one line.
    EXPECT_EQ(log.size(), 1);

    engine.setTimeLimit(PatchScriptEngine::kDefaultTimeLimitSeconds);
    auto after = run("kept + 1");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), Json(6));
}

TEST_F(PatchScriptEngineTest, EveryWayIntoScriptCodeIsStoppedInTime) {
    engine.registerHook("echo", [](const Json& args) { return args; });
    std::vector<Error> innerRuns;
    // reenter calls evaluate() from inside a hook while the outer script is still running.
    // innerRuns collects the inner failure.
    engine.registerHook("reenter", [&](const Json&) {
        engine.evaluate("while (true) {}", [&](const Result<Json>& inner) {
            EXPECT_FALSE(inner.ok());
            if (!inner.ok()) {
                innerRuns.push_back(inner.error());
            }
        });
        return Json();
    });
    ASSERT_TRUE(run("var kept = 5").ok());

    struct Case {
        const char* name;
        const char* script;
        // Short, so that the table runs quickly; long enough where the
        // script must first reach a hook, which the script's thread may
        // take a while to do on a loaded machine.
        double limit = kShortLimit;
    };
    // Each case hides an endless loop where the engine itself runs script code: converting or
    // reading the completion value or the thrown value, promise jobs, a getter in hook arguments,
    // or a steady stream of hook calls.
    const Case cases[] = {
        {"its completion value's toJSON", "({toJSON: function () { while (true) {} }})"},
        {"a getter of its completion value", "({a: 1, get b() { while (true) {} }})"},
        {"the toString of what it throws", "throw {toString: function () { while (true) {} }}"},
        {"the message of the error it throws",
         "var e = new Error('x'); Object.defineProperty(e, 'message', {get: function () { while (true) {} }}); "
         "throw e"},
        {"a promise callback", "Promise.resolve().then(function () { while (true) {} }); 1"},
        {"a thenable's then", "Promise.resolve({then: function () { while (true) {} }}); 1"},
        {"a callback of a callback", "Promise.resolve().then(function () { Promise.reject().catch(function () "
                                     "{ for (;;) {} }) }); 1"},
        {"a getter of a hook's arguments", "kylum.call('echo', {get a() { while (true) {} }})"},
        {"hook calls without pause", "while (true) { kylum.call('echo', {n: 1}) }"},
        {"a hook that starts another script", "kylum.call('reenter'); while (true) {}",
         PatchScriptEngine::kDefaultTimeLimitSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        engine.setTimeLimit(c.limit);
        std::optional<Result<Json>> result;
        const double seconds = timed([&] { result.emplace(run(c.script)); });
        // With kShortLimit at 0.05 and a timeScale() of 1, the run must end within 2.05 s.
        EXPECT_LT(seconds, c.limit + margin());
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().code, PatchScriptEngine::kTimedOut);
        ASSERT_FALSE(log.isEmpty());
        // Other messages may come first, but the last must report the stop.
        EXPECT_TRUE(log.back().contains("stopped after")) << log.back().toStdString();

        // Nothing of it is left to run from the event loop, and the engine
        // carries on with its state.
        QCoreApplication::processEvents();
        engine.setTimeLimit(PatchScriptEngine::kDefaultTimeLimitSeconds);
        auto after = run("kept + 1");
        ASSERT_TRUE(after.ok()) << after.error().message.toStdString();
        EXPECT_EQ(after.value(), Json(6));
    }
    // The hook's own attempt was turned away at once.
    ASSERT_EQ(innerRuns.size(), 1u);
    EXPECT_EQ(innerRuns.front().code, PatchScriptEngine::kScriptError);
}

TEST_F(PatchScriptEngineTest, PromiseCallbacksRunWithinTheEvaluationAndNeverLater) {
    std::vector<Json> seen;
    engine.registerHook("seen", [&](const Json& args) {
        seen.push_back(args);
        return Json();
    });

    // A chain of callbacks has run, hooks and all, by the time evaluate()
    // returns.
    auto chained = run(R"(
        Promise.resolve(1)
            .then(function (v) { kylum.call('seen', {v: v}); return v + 1; })
            .then(function (v) { kylum.call('seen', {v: v}); });
        'queued')");
    ASSERT_TRUE(chained.ok()) << chained.error().message.toStdString();
    EXPECT_EQ(chained.value(), Json("queued"));
    EXPECT_EQ(seen, (std::vector<Json>{Json::object({{"v", 1}}), Json::object({{"v", 2}})}));

    // A chain without end stops after the last round, well before the time
    // limit, and what it queued last is dropped.
    std::optional<Result<Json>> endless;
    const double seconds = timed([&] {
        // again queues itself again on every round, so the chain never ends by itself. The engine
        // cuts it off after a fixed number of callback rounds.
        endless.emplace(run("var rounds = 0; (function again() { rounds++; "
                            "Promise.resolve().then(again); })(); 'chained'"));
    });
    EXPECT_LT(seconds, PatchScriptEngine::kDefaultTimeLimitSeconds);
    ASSERT_TRUE(endless->ok());
    auto rounds = run("rounds");
    ASSERT_TRUE(rounds.ok());
    EXPECT_GT(rounds.value().intValue(), 1);
    // At most kCallbackRounds + 1: one increment from the direct call plus at most one per
    // callback round.
    EXPECT_LE(rounds.value().intValue(), PatchScriptEngine::kCallbackRounds + 1);

    // Callbacks cut off by the time limit never run afterwards.
    seen.clear();
    engine.setTimeLimit(kShortLimit);
    // The first callback loops forever, so the time limit stops the evaluation before the second
    // callback can record late.
    auto stopped = run(R"(
        var p = Promise.resolve();
        p.then(function () { while (true) {} });
        p.then(function () { kylum.call('seen', {late: true}); });
        1)");
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().code, PatchScriptEngine::kTimedOut);
    QCoreApplication::processEvents();
    engine.setTimeLimit(PatchScriptEngine::kDefaultTimeLimitSeconds);
    // rounds still has its earlier value, so no callback dropped from the endless chain ran during
    // this or the stopped evaluation.
    auto later = run("rounds");
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later.value(), rounds.value()) << "the endless chain stays stopped";
    EXPECT_TRUE(seen.empty());
}

TEST_F(PatchScriptEngineTest, TheScriptEngineIsTheModuleLoadedForTheFirstScript) {
    // Only the file name is compared, since the process's memory map may list the module under a
    // full path.
    const QString module = QFileInfo(PatchScriptEngine::defaultModuleFile()).fileName();
    ASSERT_FALSE(module.isEmpty());
    EXPECT_EQ(run("6 * 7").value(), Json(42));
    // /proc/self/maps lists the files mapped into this process, which ties this test to Linux.
    const auto maps = files::read(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.ok());
    EXPECT_TRUE(maps.value().contains(module.toUtf8()));
    EXPECT_TRUE(maps.value().contains("libQt6Qml"));
}

TEST_F(PatchScriptEngineTest, WithoutTheModuleNothingRunsAndTheFailureIsLogged) {
    // The engine is pointed at a module path inside an empty folder, so loading must fail.
    PatchScriptEngine missing(testing_support::makeTestFolder("no-module") + "/libkylum_patchscript.so");
    QStringList said;
    missing.setLogHandler([&](const QString& message) { said << message; });
    bool hookRan = false;
    missing.registerHook("probe", [&](const Json&) {
        hookRan = true;
        return Json();
    });

    // The second attempt must also fail with kUnavailable and add its own log line, rather than
    // failing silently after the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto result = run(missing, R"(kylum.call("probe"); 1)");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, PatchScriptEngine::kUnavailable);
        ASSERT_EQ(said.size(), attempt + 1);
        EXPECT_TRUE(said.back().contains("could not be loaded")) << said.back().toStdString();
    }
    // With no module loaded, the script never runs, so its hook is never called.
    EXPECT_FALSE(hookRan);
}

} // namespace patch_script_engine_test
