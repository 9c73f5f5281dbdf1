// Two parents, each in a copy of the app of their own (this test program
// run again, with its own data, cache, config and runtime folders, driving
// its own headless window), sharing one service program over one store.
// Nothing is pushed between them: what one changes, the other sees at its
// next load.
//
// The copies run one step each (ParentApp.Step, told what to do by its
// environment); the whole walk is TwoParentsOnOneServiceProgram. ParentApp
// never runs by itself: ctest leaves it out.

#include "accounts/KYAuthManager.h"
#include "frame/KYCommonData.h"
#include "frame/KYLoading.h"
#include "frame/KYUserInfo.h"
#include "home/KYCalendarView.h"
#include "home/KYHomeController.h"
#include "home/KYHomeParentCell.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/text/Label.h"
#include "platform/ui/navigation/NavigationController.h"
#include "platform/ui/scroll/RefreshHeader.h"
#include "service/AccountEndpoints.h"
#include "service/CourseEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceStore.h"
#include "shell/AppScreens.h"
#include "shell/KYTabBarController.h"
#include "tests/service/ServiceProgramProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <map>
#include <memory>
#include <optional>

using platform::IndexPath;
using platform::Json;
using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

// What a parent's copy is told.
const char* const kStepVariable = "KYLUM_PARENT_STEP";     // "sign-in", "hand-over" or "look"
const char* const kHomeVariable = "KYLUM_PARENT_HOME";     // its folders
const char* const kServiceVariable = "KYLUM_PARENT_SERVICE"; // the program's address
const char* const kPhoneVariable = "KYLUM_PARENT_PHONE";
const char* const kCodeVariable = "KYLUM_PARENT_CODE";
const char* const kTaskVariable = "KYLUM_PARENT_TASK"; // the task handed over
// A copy's answer to the walk, on its output.
const QString kHandedLine = QStringLiteral("handed task ");

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// --- One parent's copy of the app -------------------------------------------

class ParentApp : public ::testing::Test {
protected:
    void SetUp() override {
        // Its own folders, as its person would start it.
        const QString home = env(kHomeVariable);
        ASSERT_FALSE(home.isEmpty()) << "run by TwoParentsOnOneServiceProgram only";
        qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8());
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", env(kServiceVariable));
        settings.set("image_base_url", env(kServiceVariable) + CourseEndpoints::kPicturesFolder);
        settings.set("service_key", QString::fromLatin1(service_program::kAccessKey));
        settings.set(KYAuthManager::kClientSecretSetting, service_program::kClientSecret);
        // As the app's start does for a service that wants its key.
        platform::net::HttpClient::shared().setOriginHeaders(
            QUrl(env(kServiceVariable)), {{LocalService::kAccessKeyHeader, service_program::kAccessKey}});
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        registerAppScreens();
        KYAuthManager::install();
        // The day is the program's: learn the clock's skew first.
        KYCommonData::shareInstance().queryInitInfo();
        ASSERT_TRUE(waitUntil([] { return KYCommonData::shareInstance().serverTimestampOffset() != 0; }));
    }
    void TearDown() override {
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        KYLoading::hideLoading();
        home.reset();
        platform::Scheduler::main().runUntilIdle();
        platform::BackgroundWriter::shared().waitUntilIdle();
    }

    // The signed-in root, as a start shows it, with its home loaded.
    void showHome() {
        KYAuthManager::setFromAuth();
        auto container = std::make_shared<KYTabBarController>();
        driver.window().setRootViewController(container);
        driver.window().layoutIfNeededNow();
        ASSERT_TRUE(container->navigation());
        home = std::dynamic_pointer_cast<KYHomeController>(container->navigation()->viewControllers().front());
        ASSERT_TRUE(home);
        settle();
    }
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
        driver.advance(1.0);
        driver.window().layoutIfNeededNow();
    }
    void snapshot(const QString& name) {
        waitUntil([&] {
            driver.window().layoutIfNeededNow();
            for (const auto& view : driver.findAllByType<platform::ImageView>()) {
                if (view->isLoadingImage()) {
                    return false;
                }
            }
            return true;
        });
        driver.snapshotPng(name);
    }
    QRectF rowFrame(const IndexPath& path) {
        auto& table = *home->tableView();
        table.scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Middle);
        driver.window().layoutIfNeededNow();
        return table.convertRectTo(table.rectForRowAtIndexPath(path), nullptr);
    }

    void signIn() {
        std::optional<Json> record;
        auto request = KYAuthManager::authWithGrantType(KYGrantType::ValidationCode, env(kPhoneVariable),
                                                        env(kCodeVariable), QString(),
                                                        [&](bool success, const Json& answer) {
                                                            record = success ? answer : Json::object();
                                                        });
        ASSERT_TRUE(waitUntil([&] { return record.has_value(); }));
        ASSERT_TRUE(record->contains(QStringLiteral("access_token")));
        KYAuthManager::authSuccess(*record);
        ASSERT_TRUE(KYUserInfo::sharedUserInfo().isLogin());
        testing_support::markHomeGuideSeen();
    }

    // The mother hands a pending task of her own, on a day from today on,
    // to the father by swiping its row.
    void handOver() {
        showHome();
        const quint64 me = KYUserInfo::sharedUserInfo().userID();
        const auto strip = home->calendarView();
        for (int i = 0; i < KYCalendarContentView::kDayCount; ++i) {
            const auto& day = strip->currentWeekDates()[size_t(i)];
            const auto found = home->taskDict().find(KYHomeController::dayText(day->date()));
            const QString today = KYHomeController::dayText(strip->todayDate());
            if (KYHomeController::dayText(day->date()) < today || found == home->taskDict().end()) {
                continue;
            }
            const auto& tasks = found->second->tasks();
            for (size_t row = 0; row < tasks.size(); ++row) {
                if (tasks[row]->finished() || tasks[row]->taskAssignedTo() != me) {
                    continue;
                }
                const auto task = tasks[row];
                driver.tap(*strip->currentWeek()->viewWithTag(KYCalendarContentView::kFirstDayTag + i));
                driver.advance(1.0);
                const QRectF frame = rowFrame(IndexPath::forRow(int(row), KYHomeController::TaskSection));
                driver.drag(QPointF(frame.right() - 35, frame.center().y()),
                            QPointF(frame.right() - 235, frame.center().y()));
                driver.advance(1.0);
                const auto give = driver.find([](const platform::View& v) {
                    const auto* button = dynamic_cast<const platform::Button*>(&v);
                    return button && button->currentTitle() == KYHomeController::kAssignToDadTitle;
                });
                ASSERT_TRUE(give) << "no hand-over on the swiped row";
                driver.tap(*give);
                const QString notice = KYHomeController::kAssignedNotice.arg(QStringLiteral("爸爸"));
                ASSERT_TRUE(waitUntil([&] { return bool(driver.findByText<platform::Label>(notice)); }));
                // The row changes once the notice has faded out.
                driver.advance(KYHomeController::kAssignNoticeDuration + 1.0);
                driver.window().layoutIfNeededNow();
                ASSERT_EQ(task->taskAssignedTo(), KYUserInfo::sharedUserInfo().spouseUserID());
                snapshot(QStringLiteral("TwoParents.mother.png"));
                std::printf("%s%llu\n", qPrintable(kHandedLine), static_cast<unsigned long long>(task->taskID()));
                std::fflush(stdout);
                return;
            }
        }
        FAIL() << "no pending task of the mother's from today on this week";
    }

    // The father pulls his home down and finds the task as his.
    void look() {
        showHome();
        const quint64 handed = env(kTaskVariable).toULongLong();
        auto& table = *home->tableView();
        const QPointF top = driver.centerOf(table) - QPointF(0, 200);
        driver.drag(top, top + QPointF(0, 260), 12, 0.6);
        ASSERT_TRUE(table.refreshHeader()->isRefreshing());
        settle();
        std::shared_ptr<KYHomeParentsTaskModel> task;
        for (const auto& [day, tasks] : home->taskDict()) {
            for (const auto& candidate : tasks->tasks()) {
                if (candidate->taskID() == handed) {
                    task = candidate;
                }
            }
        }
        ASSERT_TRUE(task) << "the handed task is not in the father's week";
        EXPECT_EQ(task->taskAssignedTo(), KYUserInfo::sharedUserInfo().userID());
        EXPECT_EQ(task->taskAssignedBy(), KYUserInfo::sharedUserInfo().spouseUserID());
        snapshot(QStringLiteral("TwoParents.father.png"));
    }

    UiDriver driver;
    std::shared_ptr<KYHomeController> home;
};

TEST_F(ParentApp, Step) {
    const QString step = env(kStepVariable);
    if (step == QLatin1String("sign-in")) {
        signIn();
    } else if (step == QLatin1String("hand-over")) {
        signIn();
        handOver();
    } else if (step == QLatin1String("look")) {
        signIn();
        look();
    } else {
        FAIL() << "no such step: " << step.toStdString();
    }
}

// --- The walk ------------------------------------------------------------------

class TwoParentsOnOneServiceProgram : public ::testing::Test {
protected:
    struct Run {
        int exitCode = -1;
        QByteArray output;
    };

    // Runs one step in the parent's copy; the program's code for the
    // parent's phone is asked for as the app would, and read from its log.
    Run runStep(const QString& who, const QString& phone, const QString& step, const QString& task = {}) {
        const QString home = folder + '/' + who;
        for (const char* sub : {"data", "cache", "config", "runtime"}) {
            QDir().mkpath(home + '/' + sub);
        }
        QFile::setPermissions(home + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        service_program::AppClient asker(program);
        const qsizetype logged = program.errorOutput().size();
        asker.post(QStringLiteral("/api/common/send_validation_code"), {{"type", "sms"}, {"mobile_phone", phone}});
        const QString code = program.validationCode(phone, logged);
        EXPECT_FALSE(code.isEmpty());

        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        environment.insert(QString::fromLatin1(kStepVariable), step);
        environment.insert(QString::fromLatin1(kHomeVariable), home);
        environment.insert(QString::fromLatin1(kServiceVariable), program.baseUrl());
        environment.insert(QString::fromLatin1(kPhoneVariable), phone);
        environment.insert(QString::fromLatin1(kCodeVariable), code);
        environment.insert(QString::fromLatin1(kTaskVariable), task);
        copy.setProcessEnvironment(environment);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ParentApp.Step")});
        Run run;
        if (!copy.waitForStarted()) {
            return run;
        }
        if (!waitUntil([&] {
                run.output += copy.readAll();
                return copy.state() == QProcess::NotRunning;
            })) {
            copy.kill();
            copy.waitForFinished();
            run.output += copy.readAll();
            return run;
        }
        run.output += copy.readAll();
        run.exitCode = copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1;
        return run;
    }

    bool startProgram(quint16 port = 0) {
        return program.start({"--store", storePath, "--port", QString::number(port), "--address", "127.0.0.1", "--access-key",
                              QString::fromLatin1(service_program::kAccessKey), "--client-secret",
                              service_program::kClientSecret});
    }

    QString folder = testing_support::makeTestFolder(QStringLiteral("two-parents"));
    QString storePath = folder + QStringLiteral("/service/service.sqlite");
    service_program::Program program;
};

} // namespace

TEST_F(TwoParentsOnOneServiceProgram, WhatTheMotherHandsOverIsTheFathersAfterHisPullDownAndStaysSo) {
    ASSERT_TRUE(startProgram()) << program.output().toStdString();

    const Run mother = runStep(QStringLiteral("mother"), AccountEndpoints::kMotherPhone, QStringLiteral("hand-over"));
    ASSERT_EQ(mother.exitCode, 0) << mother.output.toStdString();
    const qsizetype at = mother.output.indexOf(kHandedLine.toUtf8());
    ASSERT_GE(at, 0) << mother.output.toStdString();
    const QString handed = QString::fromUtf8(mother.output.mid(at + kHandedLine.size()).split('\n').front()).trimmed();

    const Run father =
        runStep(QStringLiteral("father"), AccountEndpoints::kFatherPhone, QStringLiteral("look"), handed);
    ASSERT_EQ(father.exitCode, 0) << father.output.toStdString();

    // Each copy kept its own folders: its own sign-in record.
    EXPECT_TRUE(QDir(folder + "/mother/data").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() > 0);
    EXPECT_TRUE(QDir(folder + "/father/data").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() > 0);

    // Both see the same family.
    // Signed in once; after the restart on the same port their grants hold.
    std::map<QString, std::unique_ptr<service_program::AppClient>> clients;
    const auto familyOf = [&](const QString& phone) {
        auto& client = clients[phone];
        if (!client) {
            client = std::make_unique<service_program::AppClient>(program);
            EXPECT_TRUE(client->signIn(program, phone));
        }
        return service_program::tasksOf(client->get(QStringLiteral("/api/course/home")));
    };
    const auto mothersBefore = familyOf(AccountEndpoints::kMotherPhone);
    EXPECT_EQ(mothersBefore, familyOf(AccountEndpoints::kFatherPhone));
    ASSERT_TRUE(mothersBefore.count(handed.toULongLong()));
    EXPECT_EQ(mothersBefore.at(handed.toULongLong())["task"]["assigned_to"].uint64Value(), AccountEndpoints::kFatherId);
    EXPECT_EQ(program.terminate(), 0);

    // The store after the whole run: whole, and the hand-over in it once.
    auto opened = ServiceStore::open(storePath, platform::Date::now().timeIntervalSince1970());
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    EXPECT_TRUE(opened.value()->isIntact());
    const auto task = opened.value()->plan().task(handed.toULongLong());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->assignedTo, AccountEndpoints::kFatherId);
    EXPECT_EQ(task->assignedBy, AccountEndpoints::kMotherId);
}
