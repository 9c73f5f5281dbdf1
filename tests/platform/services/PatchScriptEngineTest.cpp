#include "platform/services/PatchScriptEngine.h"

#include "platform/foundation/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

#include <stdexcept>

using namespace platform;

namespace {

class PatchScriptEngineTest : public ::testing::Test {
protected:
    PatchScriptEngineTest() {
        engine.setLogHandler([this](const QString& message) { log << message; });
    }

    PatchScriptEngine engine;
    QStringList log;
};

} // namespace

TEST_F(PatchScriptEngineTest, AScriptCallsRegisteredHooksWithJsonBothWays) {
    Json seen;
    engine.registerHook("greet", [&](const Json& args) {
        seen = args;
        return Json::object({{"text", "你好 " + args["name"].stringValue()}, {"count", args["n"].intValue() + 1}});
    });
    engine.registerHook("nothing", [](const Json&) { return Json(); });

    auto result = engine.evaluate(R"(
        var answer = kylum.call("greet", {name: "妈妈", n: 2, list: [1, null]});
        var empty = kylum.call("nothing");
        ({text: answer.text, count: answer.count, empty: empty}))");
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(seen, Json::object({{"name", "妈妈"}, {"n", 2}, {"list", Json::array({1, nullptr})}}));
    EXPECT_EQ(result.value(), Json::object({{"text", "你好 妈妈"}, {"count", 3}, {"empty", nullptr}}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PatchScriptEngineTest, NothingButTheHooksIsReachable) {
    int loaded = 0;
    engine.registerHook("loaded", [&](const Json&) {
        ++loaded;
        return Json();
    });
    // A module that would tell if an import ever ran it.
    const QString module = testing_support::makeTestFolder("patch") + "/module.mjs";
    ASSERT_TRUE(files::writeAtomically(module, "kylum.call(\"loaded\");\nexport const x = 1;\n").ok());

    for (const char* name : {"XMLHttpRequest", "Qt", "require", "print", "console", "fetch", "process", "gc", "qsTr",
                             "importScripts", "setTimeout", "WebSocket"}) {
        auto type = engine.evaluate(QStringLiteral("typeof %1").arg(name));
        ASSERT_TRUE(type.ok());
        EXPECT_EQ(type.value().stringValue(), "undefined") << name;
    }
    auto members = engine.evaluate("kylum.extra = 1; kylum.call = null; Object.getOwnPropertyNames(kylum).join()");
    ASSERT_TRUE(members.ok());
    EXPECT_EQ(members.value().stringValue(), "call");
    auto frozen = engine.evaluate("typeof kylum.call");
    EXPECT_EQ(frozen.value().stringValue(), "function");

    const QString path = QString::fromUtf8(QUrl::fromLocalFile(module).toEncoded());
    for (const QString& script : {QStringLiteral("import('%1')").arg(path),
                                  QStringLiteral("eval(\"import('%1')\")").arg(module),
                                  QStringLiteral("import x from '%1'").arg(module)}) {
        (void)engine.evaluate(script);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded, 0);
}

TEST_F(PatchScriptEngineTest, FailuresAreCaughtReportedAndHandedBack) {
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
    for (const Case& c : cases) {
        log.clear();
        auto result = engine.evaluate(c.script);
        ASSERT_FALSE(result.ok()) << c.script;
        EXPECT_EQ(result.error().code, PatchScriptEngine::kScriptError);
        ASSERT_EQ(log.size(), 1) << c.script;
        EXPECT_TRUE(log.front().contains(c.logged)) << log.front().toStdString();
    }
    // A script can catch a hook's failure itself.
    auto caught = engine.evaluate("try { kylum.call('broken'); 'no' } catch (e) { e.message }");
    ASSERT_TRUE(caught.ok());
    EXPECT_TRUE(caught.value().stringValue().contains("disk on fire"));
}

TEST_F(PatchScriptEngineTest, ARunawayScriptIsStoppedAndTheEngineLivesOn) {
    ASSERT_TRUE(engine.evaluate("var kept = 5").ok());
    engine.setTimeLimit(0.05);
    auto runaway = engine.evaluate("while (true) {}");
    ASSERT_FALSE(runaway.ok());
    EXPECT_EQ(runaway.error().code, PatchScriptEngine::kTimedOut);
    EXPECT_EQ(log.size(), 1);

    engine.setTimeLimit(PatchScriptEngine::kDefaultTimeLimitSeconds);
    auto after = engine.evaluate("kept + 1");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), Json(6));
}
