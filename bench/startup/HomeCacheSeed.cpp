// Leaves the app's folders (as the XDG variables of this process name them)
// as a signed-in mother's last run left them: her record with a token that
// the embedded service's store still honours, the intro seen, her home
// answer (as the service gives it) cached, and the service's store made, so
// that the app's next start shows her home screen from the cache as it
// would on any later day, and its refresh and pictures come from the
// service. For the start-up benchmark only.
#include "accounts/KYAuthManager.h"
#include "kit/KYUserInfo.h"
#include "home/KYHomeCache.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

using platform::Json;

constexpr double kDay = 86400;
constexpr int kAnswerTimeoutMilliseconds = 30000;
const QString kAccessToken = QStringLiteral("seeded-access");
const QString kRefreshToken = QStringLiteral("seeded-refresh");

// The mother's home answer, asked of the service over her store as the app
// asks it.
std::optional<Json> homeAnswer(std::shared_ptr<ServiceStore> store) {
    LocalService service;
    auto accounts = AccountEndpoints::install(service);
    auto courses = CourseEndpoints::install(service, accounts, std::move(store));
    auto request = platform::net::HttpRequest::get(QUrl(service.baseUrl() + QStringLiteral("/api/course/home")));
    request.headers.emplace_back("Authorization", ("Bearer " + kAccessToken).toUtf8());
    std::optional<Json> answer;
    QEventLoop loop;
    QTimer::singleShot(kAnswerTimeoutMilliseconds, &loop, &QEventLoop::quit);
    auto sent = platform::net::HttpClient::shared().send(request, [&](const platform::net::HttpResponse& response) {
        if (auto json = response.json(); json.ok() && json->value("code").intValue() == 0) {
            answer = *json;
        }
        loop.quit();
    });
    loop.exec();
    return answer;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum"), QStringLiteral("KYLUM_")});
    QGuiApplication::setApplicationName(QStringLiteral("kylum"));
    const double now = platform::Date::now().timeIntervalSince1970();

    // A first start makes and seeds the service's store; her last run did,
    // and signed her in.
    auto opened = ServiceStore::open(ServiceStore::defaultPath(), now);
    if (!opened) {
        std::fprintf(stderr, "seed: the service's store was not made\n");
        return 1;
    }
    std::shared_ptr<ServiceStore> store = std::move(opened).value();
    if (!store->accounts().addGrant(AccountEndpoints::kMotherId, kAccessToken, kRefreshToken, now + 30 * kDay)) {
        std::fprintf(stderr, "seed: the store did not take her grant\n");
        return 1;
    }
    const std::optional<Json> answer = homeAnswer(store);
    if (!answer) {
        std::fprintf(stderr, "seed: the service gave no home answer\n");
        return 1;
    }

    Json record = answer->value("user_info");
    record.set("token_type", "Bearer");
    record.set("access_token", kAccessToken);
    record.set("refresh_token", kRefreshToken);
    record.set("expires_in", qint64(now + 30 * kDay));
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    if (!user.saveUserInfo(record) || !user.isLogin() || !user.isSetProfile()) {
        std::fprintf(stderr, "seed: the record was not taken\n");
        return 1;
    }
    platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
    if (!KYHomeCache::save(*answer)) {
        std::fprintf(stderr, "seed: the home answer was not cached\n");
        return 1;
    }
    // Made by her first start, read by every later one.
    platform::AppInfo::shared().installId();
    platform::BackgroundWriter::shared().finish();
    platform::UserDefaults::flushAtExit();
    return 0;
}
