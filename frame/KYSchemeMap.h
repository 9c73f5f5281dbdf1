#pragma once

#include "frame/KYViewController.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <typeinfo>

// The table from the app's view names ("course_detail") to the screens
// that show them, and how each screen is made from routing parameters.
// The names live here, once; each subsystem registers its own screens by
// type at start-up, so the router never depends on the screens.
class KYSchemeMap {
public:
    // Makes a screen from routing parameters (a dictionary of texts), or
    // nothing when the parameters do not name a screen it can show.
    using Factory = std::function<std::shared_ptr<KYViewController>(const platform::Json& params)>;

    // View name -> screen class name.
    static const std::map<QString, QString>& maps();
    // Whether the view opens modally (only the sign-in screen does).
    static bool openTypeWithViewName(const QString& viewName);
    // The router's description of a view: {"viewName": ..., "params": ...}.
    static platform::Json mapWithViewName(const QString& viewName, const platform::Json& params);
    // How to make a screen of the class, or an empty function for a class
    // that no screen registered.
    static Factory factoryForClassName(const QString& className);
    // A screen of the view's class made from the parameters, or nothing.
    static std::shared_ptr<KYViewController> viewControllerWithViewName(const QString& viewName,
                                                                       const platform::Json& params = {});

    // Start-up: `Screen` can be opened by name through its own static
    // initWithParams. It is filed under its class name as the view table
    // writes it, taken from the type itself, so no name is written twice; a
    // class the table does not list is logged and asserted.
    template <class Screen>
    static void registerScreen() {
        static_assert(std::is_base_of_v<KYViewController, Screen>, "only the app's screens are opened by name");
        static_assert(&Screen::initWithParams != &KYViewController::initWithParams,
                      "a screen opened by name declares its own initWithParams");
        registerFactory(KYViewController::classNameOf(typeid(Screen)), &Screen::initWithParams);
    }

    // The views of the table whose class no screen registered, in the
    // table's order: routing to one of them ends in the fallback.
    static QStringList viewNamesWithoutScreen();

private:
    static void registerFactory(const QString& className, Factory factory);
};
