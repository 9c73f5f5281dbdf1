#include "frame/KYSchemeMap.h"

#include "accounts/KYLoginController.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassSeriesController.h"
#include "frame/KYWebViewController.h"
#include "home/KYHomeController.h"
#include "tasks/KYAccompanyTaskController.h"

namespace {

const QString kLoginViewName = QStringLiteral("login");

// The screens that can be opened by name, by class name. A class listed in
// the view table but not here is treated as one that cannot make itself
// from parameters: routing to it ends in the fallback.
const std::map<QString, KYSchemeMap::Factory>& factories() {
    static const std::map<QString, KYSchemeMap::Factory> table = {
        {QStringLiteral("KYHomeController"), &KYHomeController::initWithParams},
        {QStringLiteral("KYWebViewController"), &KYWebViewController::initWithParams},
        {QStringLiteral("KYLoginController"), &KYLoginController::initWithParams},
        {QStringLiteral("KYAccompanyTaskController"), &KYAccompanyTaskController::initWithParams},
        {QStringLiteral("KYClassListController"), &KYClassListController::initWithParams},
        {QStringLiteral("KYClassSeriesController"), &KYClassSeriesController::initWithParams},
        {QStringLiteral("KYClassInfoGuideController"), &KYClassInfoGuideController::initWithParams},
        {QStringLiteral("KYClassInfoController"), &KYClassInfoController::initWithParams},
    };
    return table;
}

} // namespace

const std::map<QString, QString>& KYSchemeMap::maps() {
    static const std::map<QString, QString> table = {
        {QStringLiteral("home"), QStringLiteral("KYHomeController")},
        {QStringLiteral("proxy"), QStringLiteral("KYWebViewController")},
        {kLoginViewName, QStringLiteral("KYLoginController")},
        {QStringLiteral("invite"), QStringLiteral("KYInviteController")},
        {QStringLiteral("account_relate"), QStringLiteral("KYAccountRelateController")},
        {QStringLiteral("account_invited"), QStringLiteral("KYAccountRelateApplyController")},
        {QStringLiteral("me"), QStringLiteral("KYMeController")},
        {QStringLiteral("spouse_account"), QStringLiteral("KYSpouseAccountController")},
        {QStringLiteral("profile"), QStringLiteral("KYPersonalInfoController")},
        {QStringLiteral("rename"), QStringLiteral("KYRenameController")},
        {QStringLiteral("babyinfo"), QStringLiteral("KYBabyInfoController")},
        {QStringLiteral("message_center"), QStringLiteral("KYMessageCenterController")},
        {QStringLiteral("accompany_task"), QStringLiteral("KYAccompanyTaskController")},
        {QStringLiteral("course_list"), QStringLiteral("KYClassListController")},
        {QStringLiteral("course_series"), QStringLiteral("KYClassSeriesController")},
        {QStringLiteral("course_guide"), QStringLiteral("KYClassInfoGuideController")},
        {QStringLiteral("course_detail"), QStringLiteral("KYClassInfoController")},
        {QStringLiteral("setting"), QStringLiteral("KYSettingController")},
        {QStringLiteral("about"), QStringLiteral("KYAboutController")},
    };
    return table;
}

bool KYSchemeMap::openTypeWithViewName(const QString& viewName) {
    return viewName == kLoginViewName;
}

platform::Json KYSchemeMap::mapWithViewName(const QString& viewName, const platform::Json& params) {
    // Screens read their parameters as a dictionary, so there always is one.
    return platform::Json::object({{QStringLiteral("viewName"), viewName},
                                   {QStringLiteral("params"), params.isObject() ? params : platform::Json::object()}});
}

KYSchemeMap::Factory KYSchemeMap::factoryForClassName(const QString& className) {
    const auto found = factories().find(className);
    return found == factories().end() ? Factory() : found->second;
}
