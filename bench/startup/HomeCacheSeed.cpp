// Leaves the app's folders (as the XDG variables of this process name them)
// as a signed-in mother's last run left them: her record with a token that
// is still good, the intro seen, her home answer cached, and the embedded
// service's store made, so that the app's next start shows her home screen
// from the cache as it would on any later day. For the start-up benchmark
// only.
#include "accounts/KYAuthManager.h"
#include "frame/KYUserInfo.h"
#include "home/KYHomeCache.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "service/ServiceStore.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

using platform::Json;

constexpr quint64 kMotherId = 10086;
constexpr quint64 kFatherId = 10087;
constexpr double kDay = 86400;

Json course(int id, bool series, const QString& title, const QString& seriesName) {
    return Json::object({{"id", id},
                         {"suite_id", series ? 0 : id % 5 + 1},
                         {"course_type", series ? "suite" : "course"},
                         {"course_name", title},
                         {"suite_name", seriesName},
                         {"share_picture_uuid", QStringLiteral("class-%1").arg(id)},
                         {"list_picture_uuid", QStringLiteral("series-%1").arg(id)},
                         {"duration", 15 + id % 3 * 5}});
}

Json userRecord() {
    return Json::object({{"id", kMotherId},
                         {"nickname", QStringLiteral("林晓雯")},
                         {"gender", "female"},
                         {"filled_up_profile", true},
                         {"couple_info", Json::object({{"id", kFatherId}, {"nickname", QStringLiteral("陈志远")}})}});
}

// A week of the family's plan around today, picks and collected plans, as
// the service answers "/api/course/home".
Json homeAnswer(double now) {
    Json days = Json::object();
    for (int d = -3; d <= 3; ++d) {
        Json tasks = Json::array();
        for (int k = 0; k < (d + 10) % 2 + 1; ++k) {
            Json task = course(100 + d * 2 + k, false, QStringLiteral("哼一首歌"), QStringLiteral("妈妈的亲密时光"));
            task.set("task", Json::object({{"id", 500 + d * 2 + k},
                                           {"assigned_by", kMotherId},
                                           {"assigned_to", k ? kFatherId : kMotherId},
                                           {"task_status", d < 0 ? "finished" : "pending"}}));
            tasks.append(task);
        }
        days.set(QString::number(qint64(now + d * kDay)), Json::object({{"has_completed", d < 0}, {"courses", tasks}}));
    }
    Json picks = Json::array();
    for (int i = 0; i < 4; ++i) {
        picks.append(course(200 + i, true, QStringLiteral("宝宝大运动游戏"), QString()));
    }
    Json collected = Json::array();
    for (int i = 0; i < 6; ++i) {
        collected.append(course(300 + i, i % 2 == 0, QStringLiteral("追泡泡"), QStringLiteral("宝宝大运动游戏")));
    }
    const Json figures = Json::object({{"consumed_minutes", 50}, {"accompany_times", 2}, {"pending_tasks_count", 3}});
    return Json::object({{"code", 0},
                         {"msg", ""},
                         {"user_info", userRecord()},
                         {"task_statistic", Json::object({{"mine", figures}, {"mate", figures}})},
                         {"task_courses", days},
                         {"recommend_courses", picks},
                         {"collection_courses", collected},
                         {"has_more", false}});
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum"), QStringLiteral("KYLUM_")});
    QGuiApplication::setApplicationName(QStringLiteral("kylum"));
    const double now = platform::Date::now().timeIntervalSince1970();

    Json record = userRecord();
    record.set("token_type", "Bearer");
    record.set("access_token", "seeded-access");
    record.set("refresh_token", "seeded-refresh");
    record.set("expires_in", qint64(now + 30 * kDay));
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    if (!user.saveUserInfo(record) || !user.isLogin() || !user.isSetProfile()) {
        std::fprintf(stderr, "seed: the record was not taken\n");
        return 1;
    }
    platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
    if (!KYHomeCache::save(homeAnswer(now))) {
        std::fprintf(stderr, "seed: the home answer was not cached\n");
        return 1;
    }
    // A first start makes and seeds the service's store; her last run did.
    if (!ServiceStore::open(ServiceStore::defaultPath(), now)) {
        std::fprintf(stderr, "seed: the service's store was not made\n");
        return 1;
    }
    platform::BackgroundWriter::shared().finish();
    platform::UserDefaults::flushAtExit();
    return 0;
}
