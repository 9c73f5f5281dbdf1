/*
 * Holds the fixed table from view names to screen class names, and the registry of factories filed
 * under those class names. viewControllerWithViewName looks the view name up in the table, then
 * its class in the registry, and calls the factory with parameters that are always an object; a
 * miss at either step gives null. viewNamesWithoutScreen lists the table's names whose class has
 * no factory. registerFactory logs and asserts on a class the table does not name before filing
 * it.
 */
#include "frame/KYSchemeMap.h"

#include <QtDebug>

#include <algorithm>
#include <cassert>

namespace {

const QString kLoginViewName = QStringLiteral("login");

std::map<QString, KYSchemeMap::Factory>& factories() {
    // A function-local static is built on first use, so a screen registering from another file's
    // start-up code finds it constructed.
    static std::map<QString, KYSchemeMap::Factory> table;
    return table;
}

} // namespace

const std::map<QString, QString>& KYSchemeMap::maps() {
    // std::map orders by key, so walks over the table go in the names' sort order, not the order
    // written here.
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
    // An empty Factory, false when tested, stands for a class no screen registered.
    return found == factories().end() ? Factory() : found->second;
}

std::shared_ptr<KYViewController> KYSchemeMap::viewControllerWithViewName(const QString& viewName,
                                                                          const platform::Json& params) {
    const auto name = maps().find(viewName);
    if (name == maps().end()) {
        return nullptr;
    }
    const Factory factory = factoryForClassName(name->second);
    // Parameters that are not an object become an empty one, so a factory never sees null or an
    // array; the factory may still give null.
    return factory ? factory(params.isObject() ? params : platform::Json::object()) : nullptr;
}

QStringList KYSchemeMap::viewNamesWithoutScreen() {
    QStringList names;
    for (const auto& [viewName, className] : maps()) {
        if (!factoryForClassName(className)) {
            names.append(viewName);
        }
    }
    return names;
}

void KYSchemeMap::registerFactory(const QString& className, Factory factory) {
    assert(factory);
    // The table is keyed by view name, so finding a class name means scanning its values.
    const bool listed = std::ranges::any_of(maps(), [&](const auto& entry) { return entry.second == className; });
    if (!listed) {
        qCritical().noquote() << "KYSchemeMap: no view of the table names the screen class" << className;
    }
    assert(listed && "a screen registered for routing that no view names");
    // Without asserts, an unlisted class is still filed. Registering the same class again replaces
    // its factory.
    factories()[className] = std::move(factory);
}
