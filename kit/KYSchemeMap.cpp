/*
 * Holds the screen registry's program-wide state: the fixed view-name table, the
 * class-name-to-factory map for opening by name, and the list of registrations for tests. Each
 * lives in a function-local static, so it is built on first use and registrations run at start-up
 * find it ready. Opening by name looks up the view's class in the table and then its factory here.
 * Opening by route ends in show, which places the made screen as its Show says.
 */
#include "kit/KYSchemeMap.h"

#include "platform/foundation/TypeName.h"
#include "platform/toolkit/navigation/NavigationController.h"

#include <QtDebug>

#include <algorithm>
#include <cassert>

namespace {

// The table and openTypeWithViewName share this name, so the modal check follows the table's
// entry.
const QString kLoginViewName = QStringLiteral("login");

std::map<QString, KYSchemeMap::Factory>& factories() {
    static std::map<QString, KYSchemeMap::Factory> table;
    return table;
}

std::vector<KYSchemeMap::Registration>& registered() {
    static std::vector<KYSchemeMap::Registration> list;
    return list;
}

} // namespace

// Values are texts, like the parameters of a link; every name-only screen's sample is made from
// these.
const platform::Json KYSchemeMap::kSampleParams =
    platform::Json::object({{QStringLiteral("id"), QStringLiteral("1")},
                            {QStringLiteral("sid"), QStringLiteral("1")},
                            {QStringLiteral("url"), QStringLiteral("https://example.com")}});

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

// For example, mapWithViewName("me", null) gives {"viewName": "me", "params": {}}.
platform::Json KYSchemeMap::mapWithViewName(const QString& viewName, const platform::Json& params) {
    // Screens read their parameters as a dictionary, so there always is one.
    return platform::Json::object({{QStringLiteral("viewName"), viewName},
                                   {QStringLiteral("params"), params.isObject() ? params : platform::Json::object()}});
}

// Returns a copy, which is empty when the class is missing; callers test it as a bool.
KYSchemeMap::Factory KYSchemeMap::factoryForClassName(const QString& className) {
    const auto found = factories().find(className);
    return found == factories().end() ? Factory() : found->second;
}

// maps() is a std::map, so names come out sorted by view name.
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
    // This is a linear scan over the table's values, since the table is keyed by view name. The
    // message is logged before the assert so builds without asserts still report it. The factory
    // is stored either way.
    const bool listed = std::ranges::any_of(maps(), [&](const auto& entry) { return entry.second == className; });
    if (!listed) {
        qCritical().noquote() << "KYSchemeMap: no view of the table names the screen class" << className;
    }
    assert(listed && "a screen registered for routing that no view names");
    factories()[className] = std::move(factory);
}

void KYSchemeMap::addRegistration(Registration registration) {
    auto& list = registered();
    // Matches on the route text. A repeat registration replaces the earlier one in its original
    // position, so each route appears once, in first-registered order.
    const auto same = std::ranges::find(list, registration.route, &Registration::route);
    if (same != list.end()) {
        *same = std::move(registration);
    } else {
        list.push_back(std::move(registration));
    }
}

const std::vector<KYSchemeMap::Registration>& KYSchemeMap::registrations() {
    return registered();
}

QString KYSchemeMap::viewNameOf(const QString& className) {
    // This is a reverse lookup. A class the table does not list keeps its own name, e.g. "KYFoo"
    // gives "KYFoo", and that name then becomes the registration's route text.
    const auto found = std::ranges::find(maps(), className, [](const auto& entry) { return entry.second; });
    return found == maps().end() ? className : found->first;
}

QString KYSchemeMap::routeName(const std::type_info& route) {
    return platform::demangledTypeName(route);
}

void KYSchemeMap::warnUnregistered(const std::type_info& route) {
    qWarning().noquote() << "KYSchemeMap: no screen registered the route" << routeName(route);
}

void KYSchemeMap::show(KYRoutes::Show show, const std::shared_ptr<platform::ViewController>& screen,
                       KYViewController& from) {
    // A route factory that declined, or a route nobody registered, leaves nothing to show.
    if (!screen) {
        return;
    }
    switch (show) {
    case KYRoutes::Show::Push:
        from.pushViewController(screen);
        return;
    case KYRoutes::Show::OwnStack:
        // The qualified call reaches platform::ViewController's presentViewController directly,
        // not any override of it.
        from.platform::ViewController::presentViewController(std::make_shared<platform::NavigationController>(screen),
                                                             true);
        return;
    case KYRoutes::Show::Flow:
        KYRoutes::presentFlow(screen);
        return;
    case KYRoutes::Show::Presented:
        from.platform::ViewController::presentViewController(screen, true);
        return;
    case KYRoutes::Show::Placed:
        break;
    }
    // Only a direct call reaches this point with Placed; open() rejects placed routes at compile
    // time.
    assert(false && "a placed screen is put in place by its opener");
}
