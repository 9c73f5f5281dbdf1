/*
 * Drives the family endpoints of an in-process LocalService over HTTP and then checks what they
 * left in the ServiceStore directly. The fixture fixes the service clock, installs the account and
 * course endpoints on one store opened in a fresh folder, and signs in the three sample parents,
 * keeping a token per phone so each request is made as a chosen parent. The sample mother and
 * father start linked and the new parent starts alone, so most tests unlink first. Parameterised
 * suites cover unlinking by either parent, refusals when two parents would share a role, taking
 * the free role, and every order of linking and choosing roles; the last test edits the SQLite
 * file by hand and reopens it.
 */
#include "service/family/FamilyEndpoints.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "service/courses/CourseEndpoints.h"
#include "service/ServiceDays.h"
#include "service/tasks/TaskEndpoints.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

namespace family_endpoints_test {

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

// Set as the accounts' client secret and passed to every sign-in, so the two must match for a
// token to be issued.
const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
// In seconds; SetUp skews the service clock to it, so message times and this week's start are the
// same on every run whatever the device clock reads.
constexpr double kNow = 1'797'442'200;
// The mother and father are linked when the store opens; the new parent is in no family, which the
// first steps of the request test rely on.
const QString kMother = AccountEndpoints::kMotherPhone;
const QString kFather = AccountEndpoints::kFatherPhone;
const QString kNewParent = AccountEndpoints::kNewParentPhone;

class FamilyEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // ServiceRequests gets a callable rather than a URL because the base is built before the
    // service member exists; the URL is read only when a request is sent.
    FamilyEndpointsTest() : ServiceRequests([this] { return service.baseUrl(); }) {}

    // The order matters: the clock skew comes before the store is opened with service.now(), the
    // client secret before any sign-in, and the sign-ins last, once every endpoint is installed.
    void SetUp() override {
        folder = testing_support::makeTestFolder(QStringLiteral("family-endpoints"));
        // Skew is the gap between kNow and the device clock, so service.now() reads about kNow
        // from here on.
        service.setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(service);
        accounts->setClientSecret(kSecret);
        auto opened = ServiceStore::open(folder + QStringLiteral("/service.sqlite"), service.now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        // The store's single owner becomes shared, because the course endpoints keep the same
        // store the test reads.
        store = std::shared_ptr<ServiceStore>(std::move(opened).value());
        courses = CourseEndpoints::install(service, accounts, store);
        // tokens is keyed by phone; post() and get() look it up with at(), so a phone that was
        // never signed in throws instead of sending without a token.
        for (const QString& phone : {kMother, kFather, kNewParent}) {
            tokens[phone] = signIn(phone);
        }
    }

    QByteArray signIn(const QString& phone) { return ServiceRequests::signIn(*accounts, kSecret, phone); }
    Json post(const QString& who, const QString& path, const FormParams& fields) {
        return ServiceRequests::post(path, fields, tokens.at(who));
    }
    Json get(const QString& who, const QString& path, const FormParams& query = {}) {
        return ServiceRequests::get(path, query, tokens.at(who));
    }
    // A spouseId of 0 means not linked, which the tests compare against.
    quint64 spouseOf(const QString& phone) const { return store->accounts().accountWithPhone(phone)->spouseId; }
    quint64 idOf(const QString& phone) const { return store->accounts().accountWithPhone(phone)->id; }
    // The id of the latest request the parent sent.
    QString latestRequestOf(const QString& who) {
        // Read from the sender's own invite page and turned back into text, ready to post as a
        // matching_request_id.
        return QString::number(get(who, api::myInvite.path)["my_request"]["matching_request_id"].uint64Value());
    }

    QString folder;
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<ServiceStore> store;
    std::shared_ptr<CourseEndpoints> courses;
    std::map<QString, QByteArray> tokens;
};

} // namespace

// The steps run in order and each depends on what the earlier ones left: the mother must unlink
// before she may send, the duplicate needs her pending request, and the last three need the
// father's request accepted first. A step's code of 0 means success.
TEST_F(FamilyEndpointsTest, RequestsAnswersAndUnlinkingWithTheirRefusals) {
    using F = FamilyEndpoints;
    const QString create = api::createInvite.path;
    const QString show = api::showInvite.path;
    const QString accept = api::acceptInvite.path;
    const QString reject = api::rejectInvite.path;
    const QString divorce = api::divorce.path;
    // Request ids by name, as the steps make them; "" for none.
    std::map<QString, QString> ids;
    // value is a function so the field is computed when the step runs, after an earlier step's
    // after() has stored the request id it needs.
    struct Step {
        const char* what;
        QString who;
        QString path;
        QString field;
        std::function<QString()> value;
        int code;
        std::function<void()> after = {};
    };
    const auto text = [](QString value) { return [value] { return value; }; };
    // ids[] yields an empty id for a name not yet remembered, so a request used before its
    // remember step posts an empty field.
    const auto request = [&](const char* name) { return [&ids, name] { return ids[QString::fromLatin1(name)]; }; };
    // Captures the sender's latest request right after the step that sent it, before a later
    // request could replace it.
    const auto remember = [&](const char* name, const QString& sender) {
        return [this, &ids, name, sender] { ids[QString::fromLatin1(name)] = latestRequestOf(sender); };
    };
    // Worked through: the mother asks the new parent, then accepts the father's request, so when
    // the new parent later accepts hers the sender is linked elsewhere (kOtherLinkedCode);
    // rejecting that same request still succeeds and leaves it answered.
    const std::vector<Step> steps = {
        {"a linked parent cannot send", kMother, create, "mobile_phone", text(kNewParent), F::kAlreadyLinkedCode},
        {"a linked receiver is refused", kNewParent, create, "mobile_phone", text(kMother), F::kOtherLinkedCode},
        {"a couple id that is not the spouse's", kMother, divorce, "couple_id",
         [&] { return QString::number(idOf(kNewParent)); }, F::kNotSpouseCode},
        {"no couple id", kMother, divorce, "couple_id", text(""), F::kNotSpouseCode},
        {"unlinking the spouse", kMother, divorce, "couple_id", [&] { return QString::number(idOf(kFather)); }, 0},
        {"an unknown number", kMother, create, "mobile_phone", text("13600000000"), F::kUnknownNumberCode},
        {"one's own number", kMother, create, "mobile_phone", text(kMother), F::kOwnNumberCode},
        {"not a mobile number", kMother, create, "mobile_phone", text("23812345678"), F::kNotMobileCode},
        {"mother asks the new parent", kMother, create, "mobile_phone", text(kNewParent), 0,
         remember("mother-new", kMother)},
        {"a pending duplicate", kMother, create, "mobile_phone", text(kNewParent), F::kPendingRequestCode},
        {"father asks the mother", kFather, create, "mobile_phone", text(kMother), 0,
         remember("father-mother", kFather)},
        {"someone else's request, shown", kFather, show, "matching_request_id", request("mother-new"),
         F::kNoSuchRequestCode},
        {"someone else's request, accepted", kFather, accept, "matching_request_id", request("mother-new"),
         F::kNoSuchRequestCode},
        {"the sender cannot accept", kMother, accept, "matching_request_id", request("mother-new"),
         F::kNoSuchRequestCode},
        {"no such request", kMother, show, "matching_request_id", text("999999"), F::kNoSuchRequestCode},
        {"the receiver sees it", kMother, show, "matching_request_id", request("father-mother"), 0},
        {"the mother accepts the father", kMother, accept, "matching_request_id", request("father-mother"), 0},
        {"no longer pending", kMother, reject, "matching_request_id", request("father-mother"),
         F::kRequestAnsweredCode},
        {"the sender was linked elsewhere meanwhile", kNewParent, accept, "matching_request_id", request("mother-new"),
         F::kOtherLinkedCode},
        {"refusing it still works", kNewParent, reject, "matching_request_id", request("mother-new"), 0},
        {"refused is no longer pending", kNewParent, show, "matching_request_id", request("mother-new"),
         F::kRequestAnsweredCode},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Showing a request is a GET with the field in the query; every other step is a POST with
        // it in the form.
        const Json answer = step.path == show ? get(step.who, step.path, {{step.field, step.value()}})
                                              : post(step.who, step.path, {{step.field, step.value()}});
        EXPECT_EQ(answer["code"].intValue(), step.code) << answer["msg"].stringValue().toStdString();
        // Every refusal carries a message for the parent, whatever its code.
        if (step.code != 0) {
            EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
        }
        if (step.after) {
            step.after();
        }
    }
    // Linked both ways, in one family again, and the father told.
    EXPECT_EQ(spouseOf(kMother), idOf(kFather));
    EXPECT_EQ(spouseOf(kFather), idOf(kMother));
    EXPECT_EQ(spouseOf(kNewParent), 0u);
    // The plan's view of the couple agrees with the accounts' spouse ids, so linking updates both.
    EXPECT_EQ(store->plan().spouseOf(idOf(kMother)), idOf(kFather));
    EXPECT_EQ(get(kFather, api::myInvite.path)["my_request"]["request_status"].stringValue(), "allowed");
    const Json told = get(kFather, api::systemMessage.path);
    ASSERT_FALSE(told["messages"].toArray().empty());
    EXPECT_EQ(told["messages"].at(0)["title"].stringValue(), "关联成功");
}

TEST_F(FamilyEndpointsTest, TheReceiverGetsAMessageThatOpensTheRequest) {
    // Unlinking first, since a linked parent cannot send a request.
    ASSERT_EQ(post(kMother, api::divorce.path, {{"couple_id", QString::number(idOf(kFather))}})["code"].intValue(), 0);
    // Counted before the request, so the check below sees exactly one new message, not a total
    // that depends on the sample data.
    const int unread = store->messages().unreadCount(idOf(kFather));
    // Blanks around the number are the app's to trim; the service trims too.
    ASSERT_EQ(post(kMother, api::createInvite.path, {{"mobile_phone", " " + kFather + " "}})["code"].intValue(), 0);
    EXPECT_EQ(store->messages().unreadCount(idOf(kFather)), unread + 1);
    const QString id = latestRequestOf(kMother);
    // An empty last_id asks for the first page, where the newest message, the one just sent, comes
    // first.
    const Json page = get(kFather, api::systemMessage.path, {{"page_size", "10"}, {"last_id", ""}});
    EXPECT_EQ(page["messages"].at(0)["link"].stringValue(), "kylum://account_invited?id=" + id);
    // Within a minute of kNow, so the message is stamped with the skewed service clock, not the
    // device clock.
    EXPECT_NEAR(double(page["messages"].at(0)["created_at"].intValue()), kNow, 60);
    const Json shown = get(kFather, api::showInvite.path, {{"matching_request_id", id}});
    EXPECT_EQ(shown["from_user_info"]["gender"].stringValue(), "female");
    EXPECT_EQ(shown["from_user_info"]["avatar"].stringValue(), AccountEndpoints::kMotherAvatar);
    // The sender's own view stays pending until the receiver answers.
    EXPECT_EQ(get(kMother, api::myInvite.path)["my_request"]["request_status"].stringValue(), "pending");
    const Json invite = get(kMother, api::myInvite.path)["invite_info"];
    EXPECT_TRUE(invite["url"].stringValue().startsWith("https://"));
    EXPECT_FALSE(invite["title"].stringValue().isEmpty());
}

// The mother is the receiver of both requests; once she accepts the father, accepting the new
// parent's request is refused because she herself is linked now (kAlreadyLinkedCode), unlike the
// request test where the sender was.
TEST_F(FamilyEndpointsTest, AcceptingAfterTheReceiverWasLinkedElsewhereIsRefused) {
    ASSERT_EQ(post(kMother, api::divorce.path, {{"couple_id", QString::number(idOf(kFather))}})["code"].intValue(), 0);
    ASSERT_EQ(post(kNewParent, api::createInvite.path, {{"mobile_phone", kMother}})["code"].intValue(), 0);
    const QString fromNewParent = latestRequestOf(kNewParent);
    ASSERT_EQ(post(kFather, api::createInvite.path, {{"mobile_phone", kMother}})["code"].intValue(), 0);
    ASSERT_EQ(
        post(kMother, api::acceptInvite.path, {{"matching_request_id", latestRequestOf(kFather)}})["code"].intValue(),
        0);
    const Json late = post(kMother, api::acceptInvite.path, {{"matching_request_id", fromNewParent}});
    EXPECT_EQ(late["code"].intValue(), FamilyEndpoints::kAlreadyLinkedCode);
    EXPECT_EQ(spouseOf(kNewParent), 0u);
    EXPECT_EQ(spouseOf(kMother), idOf(kFather));
}

TEST_F(FamilyEndpointsTest, MessagesPageByLastIdAndTheFirstPageReadsThemAll) {
    const quint64 father = idOf(kFather);
    // Sample messages the father already has count towards the 23, so the pages come out the same
    // whatever the sample holds, up to 23.
    const int before = int(store->messages().page(father, 0, 50).messages.size());
    for (int i = before; i < 23; ++i) {
        MessageStore::Message message;
        message.title = QStringLiteral("消息%1").arg(i);
        message.content = QStringLiteral("内容");
        // One second apart, so newest-first order is the order of creation reversed.
        message.createdAt = qint64(kNow) + i;
        ASSERT_TRUE(store->messages().add(father, message).has_value());
    }
    ASSERT_GT(store->messages().unreadCount(father), 0);
    // The home page's badge is the store's unread count.
    EXPECT_EQ(get(kFather, api::myHomePage.path)["system_message_count"].intValue(),
              store->messages().unreadCount(father));

    std::vector<int> sizes;
    std::vector<bool> more;
    std::vector<quint64> seen;
    QString lastId;
    // 23 messages in pages of 10 give 10, 10 and 3, with has_more true, true and false; each next
    // page starts after the id of the last message of the page before.
    for (int page = 0; page < 3; ++page) {
        const Json answer = get(kFather, api::systemMessage.path, {{"page_size", "10"}, {"last_id", lastId}});
        ASSERT_EQ(answer["code"].intValue(), 0);
        const auto messages = answer["messages"].toArray();
        sizes.push_back(int(messages.size()));
        more.push_back(answer["has_more"].boolValue());
        for (const Json& message : messages) {
            seen.push_back(message["id"].uint64Value());
        }
        // Reading the first page marks every message read, not only the ten it shows, and each
        // page that shows the badge drops to 0.
        if (page == 0) {
            EXPECT_EQ(store->messages().unreadCount(father), 0);
            EXPECT_EQ(get(kFather, api::myHomePage.path)["system_message_count"].intValue(), 0);
            EXPECT_EQ(get(kFather, api::courseHome.path)["system_message_count"].intValue(), 0);
        }
        if (!messages.empty()) {
            lastId = QString::number(messages.back()["id"].uint64Value());
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{10, 10, 3}));
    EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
    // Newest first, each once.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

    // A page never holds more than 50.
    EXPECT_EQ(get(kFather, api::systemMessage.path, {{"page_size", "500"}})["messages"].toArray().size(), 23u);
    // A page size left empty is the default one.
    EXPECT_EQ(get(kFather, api::systemMessage.path, {{"page_size", ""}})["messages"].toArray().size(),
              size_t(FamilyEndpoints::kDefaultPageSize));
    // A last_id that is not a number is refused rather than read as the first page.
    EXPECT_EQ(get(kFather, api::systemMessage.path, {{"last_id", "x"}})["code"].intValue(),
              FamilyEndpoints::kBadParameterCode);
}

TEST_F(FamilyEndpointsTest, TheHomePageNamesTheContactPageAndThePagesAreServed) {
    const Json home = get(kMother, api::myHomePage.path);
    EXPECT_EQ(home["code"].intValue(), 0);
    // The mother's unread count in the sample data.
    EXPECT_EQ(home["system_message_count"].intValue(), 2);
    const QString contact = home["custom_service_link"].stringValue();
    EXPECT_EQ(contact, service.baseUrl() + FamilyEndpoints::kContactPath);
    for (const QString& path : {FamilyEndpoints::kRegisterAgreementPath, FamilyEndpoints::kUseAgreementPath,
                                FamilyEndpoints::kPrivacyAgreementPath, FamilyEndpoints::kContactPath}) {
        SCOPED_TRACE(path.toStdString());
        // send() stores the response in last; each page is served by the same service under its
        // base URL.
        send(HttpRequest::get(QUrl(service.baseUrl() + path)));
        EXPECT_EQ(last.status, 200);
        EXPECT_TRUE(QString::fromUtf8(last.body).contains(QStringLiteral("<p>")));
    }
}

// --- Unlinking keeps every task with the parent who is to do it -------------

namespace {

// Seven days in the unit of service_days::kDay, the span ofWeek() tests a task's day against.
constexpr qint64 kWeek = 7 * service_days::kDay;

// A task as a parent's list shows it.
struct Listed {
    quint64 assignedTo = 0;
    bool finished = false;
    qint64 day = 0;
    quint64 classId = 0;
    quint64 suiteId = 0;

    // Defaulted equality compares all five fields, so a task that changed assignee, status, day,
    // class or suite no longer compares equal.
    bool operator==(const Listed&) const = default;
};
using Tasks = std::map<quint64, Listed>;

// GoogleTest finds these PrintTo overloads by argument lookup and uses them to print a failed
// comparison.
void PrintTo(const Listed& task, std::ostream* out) {
    *out << "{to " << task.assignedTo << (task.finished ? ", finished" : ", pending") << ", day " << task.day
         << ", class " << task.classId << "}";
}

// What the home header shows of one parent.
struct Figures {
    qint64 minutes = 0;
    qint64 times = 0;
    qint64 pending = 0;

    bool operator==(const Figures&) const = default;
};

void PrintTo(const Figures& figures, std::ostream* out) {
    *out << "{" << figures.minutes << " min, " << figures.times << " times, " << figures.pending << " pending}";
}

std::set<quint64> idsOf(const Tasks& tasks) {
    std::set<quint64> ids;
    for (const auto& [id, task] : tasks) {
        ids.insert(id);
    }
    return ids;
}

// The week is half-open: a day equal to weekStart + kWeek belongs to the next week.
Tasks ofWeek(const Tasks& tasks, qint64 weekStart) {
    Tasks found;
    for (const auto& [id, task] : tasks) {
        if (task.day >= weekStart && task.day < weekStart + kWeek) {
            found.emplace(id, task);
        }
    }
    return found;
}

// The task ids of a calendar ("task_courses": day -> courses).
std::set<quint64> calendarIds(const Json& days) {
    std::set<quint64> ids;
    for (const auto& [day, courses] : days.members()) {
        for (const Json& item : courses["courses"].toArray()) {
            ids.insert(item["task"]["id"].uint64Value());
        }
    }
    return ids;
}

// The three counts of one parent's part of the home page's task_statistic.
Figures figuresOf(const Json& figures) {
    return {figures["consumed_minutes"].intValue(), figures["accompany_times"].intValue(),
            figures["pending_tasks_count"].intValue()};
}

// Who unlinks: the parent who was handed the task, or the one who handed it.
struct Unlinking {
    const char* name;
    bool fatherLeaves;
};

void PrintTo(const Unlinking& unlinking, std::ostream* out) {
    *out << unlinking.name;
}

// Parameterised by which parent unlinks, so the same checks run from both sides of the handed-over
// task.
class UnlinkingTest : public FamilyEndpointsTest, public ::testing::WithParamInterface<Unlinking> {
protected:
    // Every task on a parent's list, paging through the weeks both ways as
    // the app does; each week's counts are checked against its tasks.
    Tasks listOf(const QString& who, quint64 parentId) {
        Tasks listed;
        const QString parent = QString::number(parentId);
        const qint64 thisWeek = service_days::weekStart(service.now());
        for (const bool later : {true, false}) {
            // The forward pass sends no time line on its first page.
            std::optional<qint64> from = later ? std::nullopt : std::optional<qint64>(thisWeek);
            for (int page = 0; page < 100; ++page) {
                FormParams query = {{"user_id", parent}};
                if (from) {
                    // Paging later sends end_time_line, paging earlier sends start_time_line.
                    query.emplace_back(later ? "end_time_line" : "start_time_line", QString::number(*from));
                }
                const Json answer = get(who, api::taskList.path, query);
                if (answer["code"].intValue() == task_endpoints::kNoMoreWeeksCode) {
                    break;
                }
                EXPECT_EQ(answer["code"].intValue(), 0) << answer;
                const std::vector<Json> weeks = answer["tasks"].toArray();
                if (weeks.empty()) {
                    ADD_FAILURE() << "a page without weeks";
                    break;
                }
                for (const Json& week : weeks) {
                    qint64 finished = 0;
                    qint64 pending = 0;
                    for (const Json& day : week["task_courses"].toArray()) {
                        for (const Json& item : day["courses"].toArray()) {
                            const Json task = item["task"];
                            const Listed entry{
                                task["assigned_to"].uint64Value(), task["task_status"].stringValue() == "finished",
                                day["time_line"].intValue(), item["id"].uint64Value(), item["suite_id"].uint64Value()};
                            // Every task on a parent's list is assigned to that parent, even when
                            // read with the spouse's token.
                            EXPECT_EQ(entry.assignedTo, parentId);
                            (entry.finished ? finished : pending) += 1;
                            EXPECT_TRUE(listed.emplace(task["id"].uint64Value(), entry).second) << "listed once";
                        }
                    }
                    // Each week's counts are checked against the tasks on that week's page itself.
                    EXPECT_EQ(week["finished_task_count"].intValue(), finished);
                    EXPECT_EQ(week["pending_task_count"].intValue(), pending);
                }
                // The cursor for the next page: the end of the last week going forward, the start
                // of the first week going back.
                from = later ? weeks.back()["end_time_line"].intValue() : weeks.front()["start_time_line"].intValue();
            }
        }
        return listed;
    }

    // What `who` is shown agrees with the lists of the family: their own
    // and, while linked, the spouse's. The calendar of every week holds
    // exactly the family's listed tasks of that week, and the header's
    // pending counts are those of the lists this week.
    void expectCountsAgreeWithLists(const QString& who, quint64 self, quint64 spouse) {
        SCOPED_TRACE(who.toStdString());
        const Tasks mine = listOf(who, self);
        // Unlinked (spouse 0), the family is only the parent's own list, and the mate's pending
        // count must then be 0.
        const Tasks theirs = spouse != 0 ? listOf(who, spouse) : Tasks();
        Tasks family = mine;
        family.insert(theirs.begin(), theirs.end());
        std::set<qint64> weeks = {service_days::weekStart(service.now())};
        for (const auto& [id, task] : family) {
            weeks.insert(service_days::weekStart(double(task.day)));
        }
        for (const qint64 week : weeks) {
            SCOPED_TRACE(service_days::dayText(double(week)).toStdString());
            const Json answer =
                get(who, api::weeklyTasks.path, {{"current_date", service_days::dayText(double(week))}});
            ASSERT_EQ(answer["code"].intValue(), 0);
            EXPECT_EQ(calendarIds(answer["task_courses"]), idsOf(ofWeek(family, week)));
        }
        const qint64 thisWeek = service_days::weekStart(service.now());
        const auto pendingOf = [&](const Tasks& tasks) {
            const Tasks now = ofWeek(tasks, thisWeek);
            // Only unfinished tasks of this week count towards the header's pending figure.
            return std::count_if(now.begin(), now.end(), [](const auto& entry) { return !entry.second.finished; });
        };
        const Json home = get(who, api::courseHome.path);
        ASSERT_EQ(home["code"].intValue(), 0);
        EXPECT_EQ(calendarIds(home["task_courses"]), idsOf(ofWeek(family, thisWeek)));
        EXPECT_EQ(home["task_statistic"]["mine"]["pending_tasks_count"].intValue(), pendingOf(mine));
        EXPECT_EQ(home["task_statistic"]["mate"]["pending_tasks_count"].intValue(), pendingOf(theirs));
        // couple_info carries the spouse's id, and 0 once the parent is alone.
        EXPECT_EQ(home["user_info"]["couple_info"]["id"].uint64Value(), spouse);
    }

    // The header figures of the parent's own tasks, kept to compare before and after unlinking.
    Figures headerOf(const QString& who) { return figuresOf(get(who, api::courseHome.path)["task_statistic"]["mine"]); }

    // The records a parent's class page lists of a class: task id -> who did it.
    std::multimap<quint64, quint64> historyOf(const QString& who, const Listed& task) {
        const Json page = get(who, api::classDetail.path,
                              {{"id", QString::number(task.classId)}, {"suite_id", QString::number(task.suiteId)}});
        EXPECT_EQ(page["code"].intValue(), 0) << page;
        std::multimap<quint64, quint64> records;
        for (const Json& record : page["task_history"].toArray()) {
            records.emplace(record["id"].uint64Value(), record["assigned_to"].uint64Value());
        }
        return records;
    }
};

} // namespace

// The handed task has to be pending and in this week, so it also changes both parents' header
// figures; the figures are kept before unlinking and must be unchanged after it.
TEST_P(UnlinkingTest, AHandedOverTaskStaysWithThePartnerWhoIsToDoItAndNoTaskIsLost) {
    const quint64 mother = idOf(kMother);
    const quint64 father = idOf(kFather);
    const qint64 thisWeek = service_days::weekStart(service.now());

    // The mother hands one of her pending tasks of this week to the father.
    const Tasks hers = listOf(kMother, mother);
    const auto handed = std::find_if(hers.begin(), hers.end(), [&](const auto& entry) {
        return !entry.second.finished && entry.second.day >= thisWeek && entry.second.day < thisWeek + kWeek;
    });
    ASSERT_NE(handed, hers.end());
    const quint64 handedId = handed->first;
    // Handing over sets the task's assignee to the father; it stays in the one family they still
    // share.
    ASSERT_EQ(post(kMother, api::assignTask.path,
                   {{"accompany_task_id", QString::number(handedId)}, {"assigned_to", QString::number(father)}})["code"]
                  .intValue(),
              0);
    ASSERT_NO_FATAL_FAILURE(expectCountsAgreeWithLists(kMother, mother, father));
    ASSERT_NO_FATAL_FAILURE(expectCountsAgreeWithLists(kFather, father, mother));
    Tasks before = listOf(kMother, mother);
    const Tasks his = listOf(kFather, father);
    ASSERT_EQ(his.count(handedId), 1u);
    // before is both lists together, keyed by task id; with both parents linked it must be every
    // task in their family.
    before.insert(his.begin(), his.end());
    // Every task of the family is on one of the two lists.
    std::set<quint64> familyTasks;
    // 0 to 2^40, the same upper bound kLatestTimeLine uses for time lines, so every task of the
    // family is read.
    for (const PlanStore::Task& task : store->plan().tasks(store->plan().familyOf(mother), 0, qint64(1) << 40)) {
        familyTasks.insert(task.id);
    }
    ASSERT_EQ(idsOf(before), familyTasks);
    const Figures motherFigures = headerOf(kMother);
    const Figures fatherFigures = headerOf(kFather);

    const QString leaver = GetParam().fatherLeaves ? kFather : kMother;
    const quint64 stayer = GetParam().fatherLeaves ? mother : father;
    // The leaver posts the spouse's id as couple_id; either side may unlink.
    ASSERT_EQ(post(leaver, api::divorce.path, {{"couple_id", QString::number(stayer)}})["code"].intValue(), 0);
    ASSERT_NE(store->plan().familyOf(mother), store->plan().familyOf(father));

    // Each parent alone: their own list, calendar and header agree.
    expectCountsAgreeWithLists(kMother, mother, 0);
    expectCountsAgreeWithLists(kFather, father, 0);
    const Tasks motherAfter = listOf(kMother, mother);
    const Tasks fatherAfter = listOf(kFather, father);
    // Nothing lost, nothing twice, nothing changed: each task is on the
    // list of the one who is to do it, the handed one on the father's.
    Tasks after = motherAfter;
    after.insert(fatherAfter.begin(), fatherAfter.end());
    // If any task were on both lists, the merged map would be smaller than the two lists' sizes
    // summed.
    EXPECT_EQ(after.size(), motherAfter.size() + fatherAfter.size());
    // Equal maps mean every task kept its assignee, status, day, class and suite across the
    // unlinking.
    EXPECT_EQ(after, before);
    EXPECT_EQ(fatherAfter.count(handedId), 1u);
    EXPECT_EQ(motherAfter.count(handedId), 0u);
    // What each did and is to do this week is as it was.
    EXPECT_EQ(headerOf(kMother), motherFigures);
    EXPECT_EQ(headerOf(kFather), fatherFigures);
    // A finished task's record goes with it: the class page of the parent
    // whose list holds it shows it, and only that parent's records.
    for (const auto& [parent, id, tasks] :
         {std::tuple{kMother, mother, motherAfter}, std::tuple{kFather, father, fatherAfter}}) {
        // Each class page is fetched once per parent and reused for that parent's other finished
        // tasks of the same class.
        std::map<quint64, std::multimap<quint64, quint64>> histories; // by class
        for (const auto& [taskId, task] : tasks) {
            if (!task.finished) {
                continue;
            }
            SCOPED_TRACE(taskId);
            auto history = histories.find(task.classId);
            if (history == histories.end()) {
                history = histories.emplace(task.classId, historyOf(parent, task)).first;
                // Every record on a parent's class page is that parent's, so no record of the
                // other parent followed them.
                for (const auto& [recordTask, doer] : history->second) {
                    EXPECT_EQ(doer, id);
                }
            }
            EXPECT_EQ(history->second.count(taskId), 1u);
        }
        // Each parent must have at least one finished task in the sample, or the record checks
        // above would pass without checking anything.
        EXPECT_FALSE(histories.empty());
    }

    // Linked again, the two lists make one family's calendar once more:
    // the one who accepts brings their tasks into the other's family.
    ASSERT_EQ(post(leaver, api::createInvite.path, {{"mobile_phone", leaver == kMother ? kFather : kMother}})["code"]
                  .intValue(),
              0);
    // The receiver accepts, bringing their tasks into the leaver's family; the assignees do not
    // change.
    ASSERT_EQ(post(leaver == kMother ? kFather : kMother, api::acceptInvite.path,
                   {{"matching_request_id", latestRequestOf(leaver)}})["code"]
                  .intValue(),
              0);
    expectCountsAgreeWithLists(kMother, mother, father);
    Tasks again = listOf(kMother, mother);
    // Read with the mother's token: linked again, she can read the father's list, and both lists
    // together are the family as it was before unlinking.
    const Tasks hisAgain = listOf(kMother, father);
    again.insert(hisAgain.begin(), hisAgain.end());
    EXPECT_EQ(again, before);
}

// The name generator gives the two runs readable names, FatherLeaves and MotherLeaves, in the test
// output.
INSTANTIATE_TEST_SUITE_P(EitherParent, UnlinkingTest,
                         ::testing::Values(Unlinking{"the father, who was handed the task", true},
                                           Unlinking{"the mother, who handed it over", false}),
                         [](const auto& info) { return info.param.fatherLeaves ? "FatherLeaves" : "MotherLeaves"; });

// --- Only a mother and a father are linked ------------------------------------

namespace {

// The new parent chooses a role the other already has, after a request
// between the two was sent.
struct SameRole {
    const char* gender; // the new parent's choice
    QString other;      // the parent of that role already
    const char* roleWord;
    bool newParentAsks; // who sent the request
};

void PrintTo(const SameRole& c, std::ostream* out) {
    *out << c.gender << (c.newParentAsks ? ", the new parent asks" : ", the new parent is asked");
}

class SameRoleTest : public FamilyEndpointsTest, public ::testing::WithParamInterface<SameRole> {};

} // namespace

// The request is sent while the new parent has no role yet, and the role is chosen only
// afterwards, so the refusal must come both when a same-role request is sent and when an already
// pending one is accepted.
TEST_P(SameRoleTest, IsRefusedWhenSentAndWhenAcceptedAndNothingIsStored) {
    const SameRole& c = GetParam();
    const quint64 newParent = idOf(kNewParent);
    const quint64 other = idOf(c.other);
    ASSERT_EQ(post(kMother, api::divorce.path, {{"couple_id", QString::number(idOf(kFather))}})["code"].intValue(), 0);
    const QString sender = c.newParentAsks ? kNewParent : c.other;
    const QString receiver = c.newParentAsks ? c.other : kNewParent;
    // Without a role yet, the new parent may be asked or ask.
    ASSERT_EQ(post(sender, api::createInvite.path, {{"mobile_phone", receiver}})["code"].intValue(), 0);
    const quint64 requestId = latestRequestOf(sender).toULongLong();
    ASSERT_EQ(post(kNewParent, api::filledUpProfile.path, {{"gender", c.gender}, {"baby_status", "preparing"}})["code"]
                  .intValue(),
              0);
    // Both parents hold the same role now, which every attempt below runs into.
    ASSERT_EQ(store->plan().roleOf(newParent), store->plan().roleOf(other));

    const auto unread = [&] {
        return std::pair{store->messages().unreadCount(newParent), store->messages().unreadCount(other)};
    };
    const auto latest = [&](quint64 user) {
        // The latest request each has sent, or 0 when none; a changed value would mean a refused
        // attempt stored a new request.
        const auto request = store->accounts().latestLinkRequestFrom(user);
        return request ? request->id : 0;
    };
    const auto unreadBefore = unread();
    const std::pair latestBefore{latest(newParent), latest(other)};
    const std::pair familiesBefore{store->plan().familyOf(newParent), store->plan().familyOf(other)};

    struct Attempt {
        const char* what;
        QString who;
        QString path;
        FormParams fields;
    };
    const Attempt attempts[] = {
        {"accepting", receiver, api::acceptInvite.path, {{"matching_request_id", QString::number(requestId)}}},
        {"the new parent asks", kNewParent, api::createInvite.path, {{"mobile_phone", c.other}}},
        {"the other asks", c.other, api::createInvite.path, {{"mobile_phone", kNewParent}}},
    };
    // All three attempts are refused with kSameRoleCode and a message naming the role.
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        const Json answer = post(attempt.who, attempt.path, attempt.fields);
        EXPECT_EQ(answer["code"].intValue(), FamilyEndpoints::kSameRoleCode);
        EXPECT_TRUE(answer["msg"].stringValue().contains(QString::fromUtf8(c.roleWord))) << answer;
    }
    // No link, no message, no new request, the request still pending, and
    // each in their own family.
    EXPECT_EQ(spouseOf(kNewParent), 0u);
    EXPECT_EQ(spouseOf(c.other), 0u);
    EXPECT_EQ(store->plan().spouseOf(newParent), 0u);
    EXPECT_EQ(unread(), unreadBefore);
    EXPECT_EQ((std::pair{latest(newParent), latest(other)}), latestBefore);
    EXPECT_EQ((std::pair{store->plan().familyOf(newParent), store->plan().familyOf(other)}), familiesBefore);
    EXPECT_EQ(store->accounts().linkRequest(requestId)->status, AccountStore::LinkStatus::Pending);
    EXPECT_TRUE(get(kNewParent, api::userInfo.path)["user_info"]["couple_info"].isNull());
    // The store itself never puts two of a role in one family.
    EXPECT_FALSE(store->plan().joinFamily(newParent, other));
    EXPECT_FALSE(store->plan().joinFamily(other, newParent));
    EXPECT_EQ((std::pair{store->plan().familyOf(newParent), store->plan().familyOf(other)}), familiesBefore);
    // The receiver can still turn it down.
    EXPECT_EQ(post(receiver, api::rejectInvite.path, {{"matching_request_id", QString::number(requestId)}})["code"]
                  .intValue(),
              0);
}

// Both roles, each with the new parent as sender and as receiver: four runs.
INSTANTIATE_TEST_SUITE_P(BothRolesEitherWay, SameRoleTest,
                         ::testing::Values(SameRole{"female", kMother, "妈妈", true},
                                           SameRole{"female", kMother, "妈妈", false},
                                           SameRole{"male", kFather, "爸爸", true},
                                           SameRole{"male", kFather, "爸爸", false}),
                         [](const auto& info) {
                             return std::string(info.param.gender == std::string("female") ? "Mothers" : "Fathers")
                                    + (info.param.newParentAsks ? "NewParentAsks" : "NewParentIsAsked");
                         });

// A parent who has not said their role yet takes the other one, whichever
// end of the request they are at, and shares the family from then on.
class WithoutARoleTest : public FamilyEndpointsTest, public ::testing::WithParamInterface<bool> {};

// The mother keeps her role, so the new parent becomes the father whether they asked or were
// asked.
TEST_P(WithoutARoleTest, AParentJoinsInTheOtherRole) {
    const bool newParentAsks = GetParam();
    ASSERT_EQ(post(kMother, api::divorce.path, {{"couple_id", QString::number(idOf(kFather))}})["code"].intValue(), 0);
    const QString sender = newParentAsks ? kNewParent : kMother;
    const QString receiver = newParentAsks ? kMother : kNewParent;
    ASSERT_EQ(post(sender, api::createInvite.path, {{"mobile_phone", receiver}})["code"].intValue(), 0);
    ASSERT_EQ(
        post(receiver, api::acceptInvite.path, {{"matching_request_id", latestRequestOf(sender)}})["code"].intValue(),
        0);
    const quint64 newParent = idOf(kNewParent);
    EXPECT_EQ(store->plan().spouseOf(idOf(kMother)), newParent);
    EXPECT_EQ(store->plan().roleOf(newParent), "father");
    // The mother may read the new parent's list: it is only empty.
    EXPECT_EQ(get(kMother, api::taskList.path, {{"user_id", QString::number(newParent)}})["code"].intValue(),
              task_endpoints::kNoMoreWeeksCode);
}

INSTANTIATE_TEST_SUITE_P(EitherEnd, WithoutARoleTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TheyAsk" : "TheyAreAsked"; });

// --- A linked pair is one mother and one father in one family --------------

namespace {

// Two parents new to the service, X and Y, link (one asks, the other
// accepts) and say their roles on the first-run screen, in some order.
struct PairStep {
    // A Link step is one parent asking and the other accepting; a Role step is one parent saving
    // the first-run profile with a gender.
    enum class Kind { Link, Role };
    Kind kind;
    char who = 0;            // for a role: 'X' or 'Y'
    const char* gender = ""; // for a role: "female" or "male"
    bool sameRole = false;   // refused: it would make two of a role
};

// sameRole marks a request that is to be refused; then no accept follows.
PairStep linking(bool sameRole = false) {
    return {PairStep::Kind::Link, 0, "", sameRole};
}
PairStep says(char who, const char* gender, bool sameRole = false) {
    return {PairStep::Kind::Role, who, gender, sameRole};
}

// xRole and yRole are the plan's roles at the end, including a role a parent got without saying
// it.
struct PairOrder {
    const char* what;
    std::vector<PairStep> steps;
    // The roles at the end; a linked pair is in one family.
    const char* xRole;
    const char* yRole;
    bool linked = true;
};

} // namespace

// Each order runs twice, once with X asking and once with Y asking. "link, then X alone says a
// role" shows a linked parent who says nothing still ends in the other role. In the last order
// both say mother first, so the request itself is refused and they stay in separate families.
TEST_F(FamilyEndpointsTest, ALinkedPairIsOneMotherAndOneFatherInOneFamilyWhateverTheOrder) {
    const std::vector<PairOrder> orders = {
        {"link, then X a mother and Y a father",
         {linking(), says('X', "female"), says('Y', "male")},
         "mother",
         "father"},
        {"link, then Y a father and X a mother",
         {linking(), says('Y', "male"), says('X', "female")},
         "mother",
         "father"},
        {"link, then X a father and Y a mother",
         {linking(), says('X', "male"), says('Y', "female")},
         "father",
         "mother"},
        {"link, then both mothers", {linking(), says('X', "female"), says('Y', "female", true)}, "mother", "father"},
        {"link, then both fathers", {linking(), says('X', "male"), says('Y', "male", true)}, "father", "mother"},
        {"link, then X alone says a role", {linking(), says('X', "female")}, "mother", "father"},
        {"a mother links, then the other says mother",
         {says('X', "female"), linking(), says('Y', "female", true)},
         "mother",
         "father"},
        {"a mother links, then the other says father",
         {says('X', "female"), linking(), says('Y', "male")},
         "mother",
         "father"},
        {"a father links, then the other says father",
         {says('X', "male"), linking(), says('Y', "male", true)},
         "father",
         "mother"},
        {"a father links, then the other says mother",
         {says('X', "male"), linking(), says('Y', "female")},
         "father",
         "mother"},
        {"a mother and a father link", {says('X', "female"), says('Y', "male"), linking()}, "mother", "father"},
        {"a father and a mother link", {says('X', "male"), says('Y', "female"), linking()}, "father", "mother"},
        {"linked, the mother says father too",
         {linking(), says('X', "female"), says('Y', "male"), says('X', "male", true)},
         "mother",
         "father"},
        {"linked, a parent says their own role again",
         {says('X', "female"), linking(), says('Y', "male"), says('X', "female")},
         "mother",
         "father"},
        {"two mothers do not link",
         {says('X', "female"), says('Y', "female"), linking(true)},
         "mother",
         "mother",
         false},
    };
    int pair = 0;
    for (const PairOrder& order : orders) {
        for (const bool xAsks : {true, false}) {
            SCOPED_TRACE(std::string(order.what) + (xAsks ? ", X asks" : ", Y asks"));
            // pair counts every run, so each gets its own new parents and no run sees another's
            // state.
            ++pair;
            // 2 * pair padded to four digits: run 1 gives X 13700100002 and Y 13700100003; 30 runs
            // reach 0061, so the numbers stay eleven digits from a 1 and count as mobile.
            const std::map<char, QString> phone = {
                {'X', QStringLiteral("1370010%1").arg(2 * pair, 4, 10, QChar('0'))},
                {'Y', QStringLiteral("1370010%1").arg(2 * pair + 1, 4, 10, QChar('0'))}};
            for (const auto& [who, number] : phone) {
                // New parents sign in here; this first sign-in makes their accounts in the store.
                tokens[number] = signIn(number);
            }
            for (const PairStep& step : order.steps) {
                const int expected = step.sameRole ? FamilyEndpoints::kSameRoleCode : 0;
                if (step.kind == PairStep::Kind::Link) {
                    const QString asker = phone.at(xAsks ? 'X' : 'Y');
                    const QString asked = phone.at(xAsks ? 'Y' : 'X');
                    const Json sent = post(asker, api::createInvite.path, {{"mobile_phone", asked}});
                    ASSERT_EQ(sent["code"].intValue(), expected) << sent;
                    if (!step.sameRole) {
                        const Json accepted =
                            post(asked, api::acceptInvite.path, {{"matching_request_id", latestRequestOf(asker)}});
                        ASSERT_EQ(accepted["code"].intValue(), 0) << accepted;
                    }
                    continue;
                }
                const QString who = phone.at(step.who);
                // Read before saving, so a refused save can be checked to have left the profile
                // flag as it was.
                const bool filledBefore = get(who, api::userInfo.path)["user_info"]["filled_up_profile"].boolValue();
                const Json saved =
                    post(who, api::filledUpProfile.path, {{"gender", step.gender}, {"baby_status", "preparing"}});
                ASSERT_EQ(saved["code"].intValue(), expected) << step.who << " says " << step.gender << ": " << saved;
                if (step.sameRole) {
                    // Why, in the parent's words: the spouse has that role.
                    const QString taken =
                        QString::fromUtf8(step.gender == std::string("female") ? "配偶已是妈妈" : "配偶已是爸爸");
                    EXPECT_TRUE(saved["msg"].stringValue().contains(taken)) << saved;
                    EXPECT_EQ(get(who, api::userInfo.path)["user_info"]["filled_up_profile"].boolValue(), filledBefore)
                        << "the refused save wrote nothing";
                }
            }
            const quint64 x = idOf(phone.at('X'));
            const quint64 y = idOf(phone.at('Y'));
            // roleOf gives the role a parent ended with, including the one given by linking alone.
            EXPECT_EQ(store->plan().roleOf(x), order.xRole);
            EXPECT_EQ(store->plan().roleOf(y), order.yRole);
            if (!order.linked) {
                EXPECT_EQ(spouseOf(phone.at('X')), 0u);
                EXPECT_NE(store->plan().familyOf(x), store->plan().familyOf(y));
                continue;
            }
            ASSERT_EQ(spouseOf(phone.at('X')), y);
            // A family id of 0 would mean none; linked parents share a real one.
            EXPECT_NE(store->plan().familyOf(x), 0u);
            EXPECT_EQ(store->plan().familyOf(x), store->plan().familyOf(y));
            // Each may read the other's tasks: there are none yet.
            for (const auto& [reader, other] : {std::pair{'X', y}, std::pair{'Y', x}}) {
                const Json list = get(phone.at(reader), api::taskList.path, {{"user_id", QString::number(other)}});
                EXPECT_EQ(list["code"].intValue(), task_endpoints::kNoMoreWeeksCode) << reader << ": " << list;
            }
        }
    }
}

// A parent who left the family under an earlier service had their tasks
// left behind, seen by neither parent; the store brings each back to the
// family of the parent who is to do it, and moves no other.
TEST(StrandedTasks, GoBackToTheFamilyOfTheParentWhoIsToDoThem) {
    // A fresh file, so the first open creates the store with its sample data, as the later asserts
    // need.
    const QString path = testing_support::makeTestFolder(QStringLiteral("stranded-tasks")) + "/service.sqlite";
    const double now = DeviceClock::now();
    std::map<quint64, quint64> familyOfTask; // as they were before the father left
    quint64 motherFamily = 0;
    {
        auto opened = ServiceStore::open(path, now);
        ASSERT_TRUE(opened.ok());
        motherFamily = opened.value()->plan().familyOf(AccountEndpoints::kMotherId);
        ASSERT_NE(motherFamily, 0u);
    }
    {
        // A named connection of its own, removed once the block's handles are gone; Qt wants no
        // QSqlDatabase using a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stranded-tasks"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // As the earlier service unlinked: a family of his own, his tasks
        // left where they were.
        for (const QString& statement :
             {QStringLiteral("INSERT INTO families (baby_status, baby_gender, baby_birthday) SELECT baby_status,"
                             " baby_gender, baby_birthday FROM families WHERE id = %1")
                  .arg(motherFamily),
              QStringLiteral("UPDATE members SET family_id = last_insert_rowid() WHERE user_id = %1")
                  .arg(AccountEndpoints::kFatherId),
              QStringLiteral("PRAGMA user_version = 9")}) {
            ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        // Every task's family as it stands before the reopen; each is expected to be the mother's.
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT id, family_id FROM tasks")));
        while (query.next()) {
            familyOfTask[query.value(0).toULongLong()] = query.value(1).toULongLong();
        }
        // The query is finished before the connection is closed, so no statement is left open on
        // the file.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stranded-tasks"));

    auto opened = ServiceStore::open(path, now);
    ASSERT_TRUE(opened.ok());
    PlanStore& plan = opened.value()->plan();
    const quint64 fatherFamily = plan.familyOf(AccountEndpoints::kFatherId);
    // The father stays in his own family; only his tasks move.
    ASSERT_NE(fatherFamily, motherFamily);
    int fathers = 0;
    for (const auto& [id, before] : familyOfTask) {
        const std::optional<PlanStore::Task> task = plan.task(id);
        ASSERT_TRUE(task) << id;
        EXPECT_EQ(before, motherFamily) << id;
        // Tasks the father is to do go to his family; all others keep the family they had.
        if (task->assignedTo == AccountEndpoints::kFatherId) {
            ++fathers;
            EXPECT_EQ(task->familyId, fatherFamily) << id;
        } else {
            EXPECT_EQ(task->familyId, before) << id;
        }
    }
    // At least one task must be the father's, or nothing would have been moved to check.
    EXPECT_GT(fathers, 0) << "the sample father has tasks to bring back";
}

} // namespace family_endpoints_test
