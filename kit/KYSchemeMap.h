#pragma once

#include "kit/KYRoutes.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// The app's one registry of screens. Each screen is registered by type in
// its folder's *Screens.cpp at start-up (shell/AppScreens.cpp runs them):
//  - by its view name, for links from outside the app: the table from the
//    app's view names ("course_detail") to the screens that show them,
//    and how each screen is made from routing parameters. The names live
//    here, once, so the router never depends on the screens;
//  - by its typed route (KYRoutes), for code that opens it from outside its
//    own folder, even from a folder below it.
// Every registration also says how to make the screen from sample
// parameters, so that tests can go through every screen the app opens.
class KYSchemeMap {
public:
    // Makes a screen from routing parameters (a dictionary of texts), or
    // nothing when the parameters do not name a screen it can show.
    using Factory = std::function<std::shared_ptr<KYViewController>(const platform::Json& params)>;
    // Makes a screen from its typed route, or nothing when there is nothing
    // to show.
    template <class Route>
    using RouteFactory = std::function<std::shared_ptr<platform::ViewController>(const Route& route)>;

    // View name -> screen class name.
    static const std::map<QString, QString>& maps();
    // Whether the view opens modally (only the sign-in screen does).
    static bool openTypeWithViewName(const QString& viewName);
    // The router's description of a view: {"viewName": ..., "params": ...}.
    static platform::Json mapWithViewName(const QString& viewName, const platform::Json& params);
    // How to make a screen of the class, or an empty function for a class
    // that no screen registered.
    static Factory factoryForClassName(const QString& className);

    // Start-up: `Screen` can be opened by name through its own static
    // initWithParams. It is filed under its class name as the view table
    // writes it, taken from the type itself, so no name is written twice; a
    // class the table does not list is logged and asserted. Its sample is
    // made from kSampleParams.
    template <class Screen>
    static void registerScreen() {
        static_assert(std::is_base_of_v<KYViewController, Screen>, "only the app's screens are opened by name");
        static_assert(&Screen::initWithParams != &KYViewController::initWithParams,
                      "a screen opened by name declares its own initWithParams");
        const QString className = KYViewController::classNameOf(typeid(Screen));
        registerFactory(className, &Screen::initWithParams);
        addRegistration({viewNameOf(className), className, KYRoutes::Show::Push,
                         [] { return Screen::initWithParams(kSampleParams); }});
    }

    // Start-up: `Screen` opens through the route that `sample` returns: code
    // anywhere can make or open it by that route, `make` makes it, and
    // `sample` gives what tests make it from. A screen that declares its
    // own initWithParams also opens by name, as above. Registering a route
    // again replaces what it made.
    //
    //     KYSchemeMap::registerScreen<KYClassInfoController>(
    //         [](const KYRoutes::ClassInfo& route) { return std::make_shared<KYClassInfoController>(...); },
    //         [] { return KYRoutes::ClassInfo{1, 1}; });
    template <class Screen, class Make, class Sample>
    static void registerScreen(Make make, Sample sample) {
        using Route = std::invoke_result_t<Sample>;
        static_assert(std::is_base_of_v<platform::ViewController, Screen>, "a route opens a screen");
        static_assert(
            std::is_convertible_v<std::invoke_result_t<Make, const Route&>, std::shared_ptr<platform::ViewController>>,
            "a route's factory makes a screen from the route");
        if constexpr (std::is_base_of_v<KYViewController, Screen>) {
            if constexpr (&Screen::initWithParams != &KYViewController::initWithParams) {
                registerFactory(KYViewController::classNameOf(typeid(Screen)), &Screen::initWithParams);
            }
        }
        routeFactory<Route>() = RouteFactory<Route>(std::move(make));
        addRegistration({routeName(typeid(Route)), KYViewController::classNameOf(typeid(Screen)), Route::kShow,
                         [sample = std::move(sample)] { return KYSchemeMap::make(sample()); }});
    }

    // The screen of the route, or nothing: when the route's factory has
    // nothing to show, or no screen registered the route (logged).
    template <class Route>
    static std::shared_ptr<platform::ViewController> make(const Route& route) {
        const RouteFactory<Route>& factory = routeFactory<Route>();
        if (!factory) {
            warnUnregistered(typeid(Route));
            return nullptr;
        }
        return factory(route);
    }

    // Makes the route's screen and shows it from `from` as the route says
    // (KYRoutes::Show); nothing shows when nothing was made.
    template <class Route>
    static void open(const Route& route, KYViewController& from) {
        static_assert(Route::kShow != KYRoutes::Show::Placed,
                      "a placed screen is made, and put in place by its opener");
        show(Route::kShow, make(route), from);
    }

    // Tests: the route makes its screens with `factory` until the returned
    // subscription ends, then with what it made before.
    template <class Route>
    static platform::Subscription replaceForTesting(RouteFactory<Route> factory) {
        auto saved = std::exchange(routeFactory<Route>(), std::move(factory));
        return platform::Subscription(
            [saved = std::move(saved)]() mutable { routeFactory<Route>() = std::move(saved); });
    }

    // One registered screen, and how to make one for a test.
    struct Registration {
        // The route's type ("KYRoutes::ClassInfo"), or for a screen that
        // only links open, its view name.
        QString route;
        // The screen's class, as the view table and page views name it.
        QString className;
        // How it shows; a screen that only links open is pushed.
        KYRoutes::Show show;
        // A screen made from the route's sample parameters.
        std::function<std::shared_ptr<platform::ViewController>()> makeSample;
    };
    // Every screen registered, in the order registered, each route once.
    static const std::vector<Registration>& registrations();
    // What a screen that only links open is made from in tests: the
    // parameters every such screen takes.
    static const platform::Json kSampleParams;

    // The views of the table whose class no screen registered, in the
    // table's order: routing to one of them ends in the fallback.
    static QStringList viewNamesWithoutScreen();

private:
    static void registerFactory(const QString& className, Factory factory);
    static void addRegistration(Registration registration);
    static QString viewNameOf(const QString& className);
    static QString routeName(const std::type_info& route);
    static void warnUnregistered(const std::type_info& route);
    static void show(KYRoutes::Show show, const std::shared_ptr<platform::ViewController>& screen,
                     KYViewController& from);

    // One slot per route type for the whole program.
    template <class Route>
    static RouteFactory<Route>& routeFactory() {
        static RouteFactory<Route> factory;
        return factory;
    }
};
