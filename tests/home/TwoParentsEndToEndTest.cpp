// Two parents, each in a copy of the app of their own (this test program
// run again, see ParentAppSteps.cpp), sharing one service program over one
// fresh store. Each signs up as a new user, the mother links the father and
// he accepts; she joins a series, hands a class to him and finishes another
// with a photo and a feeling; after a pull-down he sees it all. Nothing is
// pushed between them: what one changes, the other sees at its next load.
// The program, restarted on the store, gives both the same; the store is
// whole and holds what the walk did, each thing once.

#include "tests/home/TwoParentsWalk.h"

#include "api/KYEndpoints.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Date.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/ServiceDays.h"
#include "service/store/ServiceStore.h"
#include "tests/service/ServiceProgramProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <map>
#include <memory>

namespace two_parents_end_to_end_test {

using namespace two_parents;
using testing_support::waitUntil;

namespace {

// Fresh numbers: nobody the store seeds.
const QString kMotherPhone = QStringLiteral("13600002001");
const QString kFatherPhone = QStringLiteral("13600002002");
// The series the mother joins: its four classes.
const std::vector<quint64> kSeriesClasses = {201, 202, 203, 204};
// A copy's whole step, under the sanitizers on a loaded machine.
constexpr int kStepMilliseconds = 600000;

// An answer as text, its media addresses without their capabilities: those
// are signed for the moment they are asked, and differ from one answer to
// the next.
std::string lasting(const platform::Json& answer) {
    static const QRegularExpression capability(QStringLiteral("capability=[^\"&]*"));
    return QString::fromUtf8(answer.dump()).replace(capability, QStringLiteral("capability=")).toStdString();
}

class TwoParentsOnOneServiceProgram : public ::testing::Test {
protected:
    struct Run {
        int exitCode = -1;
        QByteArray output;
    };

    // Runs one step in the parent's copy. When the copy has asked for an
    // SMS code, the code the program logged is put where the copy reads it.
    Run runStep(const QString& who, const QString& phone, const QString& step,
                const std::map<const char*, QString>& told = {}) {
        const QString home = folder + '/' + who;
        for (const char* sub : {"data", "cache", "config", "runtime"}) {
            QDir().mkpath(home + '/' + sub);
        }
        QFile::setPermissions(home + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(home + '/' + kCodeFile);

        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        environment.remove(QStringLiteral("GTEST_FILTER"));
        environment.insert(QString::fromLatin1(kStepVariable), step);
        environment.insert(QString::fromLatin1(kHomeVariable), home);
        environment.insert(QString::fromLatin1(kServiceVariable), program.baseUrl());
        environment.insert(QString::fromLatin1(kPhoneVariable), phone);
        for (const auto& [name, value] : told) {
            environment.insert(QString::fromLatin1(name), value);
        }
        copy.setProcessEnvironment(environment);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        const qsizetype logged = program.errorOutput().size();
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ParentApp.Step")});
        Run run;
        if (!copy.waitForStarted()) {
            return run;
        }
        bool codeGiven = false;
        const bool ended = waitUntil(
            [&] {
                run.output += copy.readAll();
                if (!codeGiven && valueAfter(run.output, kCodeAskedLine)) {
                    codeGiven = true;
                    const QString code = program.validationCode(phone, logged);
                    EXPECT_FALSE(code.isEmpty()) << "the program logged no code for " << phone.toStdString();
                    EXPECT_TRUE(platform::files::writeAtomically(home + '/' + kCodeFile, code.toLatin1()).ok());
                }
                return copy.state() == QProcess::NotRunning;
            },
            kStepMilliseconds);
        if (!ended) {
            copy.kill();
            copy.waitForFinished();
        }
        run.output += copy.readAll();
        run.exitCode = ended && copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1;
        return run;
    }
    // Runs the step and fails unless the copy passed it; its output either way.
    QByteArray passStep(const QString& who, const QString& phone, const QString& step,
                        const std::map<const char*, QString>& told = {}) {
        const Run run = runStep(who, phone, step, told);
        EXPECT_EQ(run.exitCode, 0) << who.toStdString() << " " << step.toStdString() << ":\n"
                                   << run.output.toStdString() << "\nthe service program said:\n"
                                   << program.output().toStdString();
        return run.exitCode == 0 ? run.output : QByteArray();
    }

    bool startProgram(quint16 port = 0) {
        return program.start({"--store", storePath, "--port", QString::number(port), "--address", "127.0.0.1",
                              "--access-key", QString::fromLatin1(service_program::kAccessKey), "--client-secret",
                              service_program::kClientSecret});
    }

    // A small photo of the mother's, in her copy's photo library.
    void putPhotoInTheMothersLibrary() {
        QImage photo(640, 480, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, QColor(0x6A, 0xDD, 0xC0));
        sky.setColorAt(1, QColor(0xFF, 0xD7, 0x05));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(0xE8, 0x4A, 0x5F));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(320, 260), 120, 120);
        painter.end();
        QDir().mkpath(folder + "/mother/Pictures");
        ASSERT_TRUE(photo.save(folder + "/mother/Pictures/living-room.jpg", "JPEG", 85));
    }

    QString folder = testing_support::makeTestFolder(QStringLiteral("two-parents"));
    QString storePath = folder + QStringLiteral("/service/service.sqlite");
    service_program::Program program;
};

} // namespace

TEST_F(TwoParentsOnOneServiceProgram, TwoNewParentsLinkPlanHandOverAndFinishAndEachSeesTheOthersWork) {
    ASSERT_TRUE(startProgram()) << program.output().toStdString();
    putPhotoInTheMothersLibrary();

    // Both sign up; the mother invites the father, who accepts from his
    // messages at his next start.
    ASSERT_FALSE(passStep("father", kFatherPhone, kFatherSignsUp).isEmpty());
    ASSERT_FALSE(
        passStep("mother", kMotherPhone, kMotherSignsUpAndInvites, {{kSpousePhoneVariable, kFatherPhone}}).isEmpty());
    ASSERT_FALSE(passStep("father", kFatherPhone, kFatherAccepts).isEmpty());

    // The mother plans, hands over and finishes; the father looks.
    const QByteArray mother = passStep("mother", kMotherPhone, kMotherPlans);
    const auto handed = valueAfter(mother, kHandedLine);
    const auto finished = valueAfter(mother, kFinishedLine);
    const auto figures = valueAfter(mother, kFiguresLine);
    ASSERT_TRUE(handed && finished && figures) << mother.toStdString();
    ASSERT_FALSE(passStep("father", kFatherPhone, kFatherLooks,
                          {{kHandedVariable, *handed}, {kFinishedVariable, *finished}, {kFiguresVariable, *figures}})
                     .isEmpty());

    // Each copy kept its own folders: its own sign-in record.
    for (const char* who : {"mother", "father"}) {
        EXPECT_FALSE(QDir(folder + '/' + who + "/data").isEmpty()) << who;
    }

    // Both parents' view of the family, asked the program as the app asks
    // it: home, and each parent's weeks in task management. Signed in once,
    // their grants hold across the restart.
    std::map<QString, std::unique_ptr<service_program::AppClient>> clients;
    std::map<QString, quint64> ids;
    const auto viewOf = [&](const QString& phone) {
        auto& client = clients[phone];
        if (!client) {
            client = std::make_unique<service_program::AppClient>(program);
            EXPECT_TRUE(client->signIn(program, phone));
        }
        const platform::Json home = client->get(KYRequest::path(api::courseHome));
        ids[phone] = home["user_info"]["id"].uint64Value();
        std::vector<std::string> view = {lasting(home["task_statistic"])};
        for (const auto& [id, tasks] : service_program::tasksOf(home)) {
            view.push_back(lasting(tasks));
        }
        for (const QString& parent : {kMotherPhone, kFatherPhone}) {
            if (ids.count(parent)) {
                view.push_back(
                    lasting(client->get(KYRequest::path(api::taskList), {{"user_id", QString::number(ids[parent])}})));
            }
        }
        return view;
    };
    // Each asks once so that both ids are known, then for the view.
    viewOf(kMotherPhone);
    viewOf(kFatherPhone);
    ASSERT_NE(ids[kMotherPhone], 0u);
    ASSERT_NE(ids[kFatherPhone], 0u);
    const auto mothers = viewOf(kMotherPhone);
    const auto fathers = viewOf(kFatherPhone);
    ASSERT_EQ(mothers.size(), fathers.size());
    // One family, one plan: the same tasks and weeks; the figures are each
    // one's own ("mine" and "mate" swap).
    EXPECT_TRUE(std::equal(mothers.begin() + 1, mothers.end(), fathers.begin() + 1));
    for (const std::string& weeks : {mothers.end()[-2], mothers.end()[-1]}) {
        EXPECT_NE(weeks.find("\"tasks\""), std::string::npos) << weeks;
    }
    const quint16 port = program.port();
    ASSERT_EQ(program.terminate(), 0);
    // Back where both copies' settings point. Should another program have
    // taken the port meanwhile, a fresh one, and clients signed in there.
    if (!startProgram(port)) {
        ASSERT_TRUE(startProgram()) << program.output().toStdString();
        clients.clear();
    }
    EXPECT_EQ(viewOf(kMotherPhone), mothers);
    EXPECT_EQ(viewOf(kFatherPhone), fathers);
    EXPECT_EQ(program.terminate(), 0);

    // The store after the whole run: whole, and what the walk did in it once.
    auto opened = ServiceStore::open(storePath, platform::Date::now().timeIntervalSince1970());
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    ServiceStore& store = *opened.value();
    EXPECT_TRUE(store.isIntact());
    const auto motherAccount = store.accounts().accountWithPhone(kMotherPhone);
    const auto fatherAccount = store.accounts().accountWithPhone(kFatherPhone);
    ASSERT_TRUE(motherAccount && fatherAccount);
    EXPECT_EQ(motherAccount->spouseId, fatherAccount->id);
    EXPECT_EQ(fatherAccount->spouseId, motherAccount->id);
    const quint64 family = store.plan().familyOf(motherAccount->id);
    ASSERT_NE(family, 0u);
    EXPECT_EQ(store.plan().familyOf(fatherAccount->id), family);
    // The join: each class of the series once, on its own day from today.
    const auto tasks = store.plan().tasks(family, 0, std::numeric_limits<qint64>::max() / 2);
    std::map<quint64, int> perClass;
    for (const PlanStore::Task& task : tasks) {
        ++perClass[task.classId];
    }
    std::map<quint64, int> once;
    for (const quint64 id : kSeriesClasses) {
        once[id] = 1;
    }
    EXPECT_EQ(perClass, once);
    // The hand-over: the task is the father's, handed by the mother.
    const auto handedTask = store.plan().task(handed->toULongLong());
    ASSERT_TRUE(handedTask);
    EXPECT_EQ(handedTask->assignedTo, fatherAccount->id);
    EXPECT_EQ(handedTask->assignedBy, motherAccount->id);
    EXPECT_FALSE(handedTask->finished);
    // The finish: its task done, and one record of it.
    const auto finishedTask = store.plan().task(finished->toULongLong());
    ASSERT_TRUE(finishedTask);
    EXPECT_TRUE(finishedTask->finished);
    const auto records = store.finishes().recordsOf(finishedTask->id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].userId, motherAccount->id);
    EXPECT_EQ(records[0].classId, finishedTask->classId);
    EXPECT_EQ(records[0].textLog, kFeeling);
    ASSERT_TRUE(records[0].imageLog);
    EXPECT_TRUE(store.uploads().storedUpload(*records[0].imageLog)) << "the photo is in the store";
    EXPECT_TRUE(store.finishes().recordsOf(handedTask->id).empty());
    // The link: one request, allowed.
    const auto request = store.accounts().latestLinkRequestFrom(motherAccount->id);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->toUserId, fatherAccount->id);
    EXPECT_EQ(request->status, AccountStore::LinkStatus::Allowed);
}

} // namespace two_parents_end_to_end_test
