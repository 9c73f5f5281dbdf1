#pragma once

#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class KYViewController;

// The table from the app's view names ("course_detail") to the screens
// that show them, and how each screen is made from routing parameters.
// The names live here; each subsystem registers the factories of its own
// screens at start-up, so the router never depends on the screens.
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
    // that cannot be opened by name (yet).
    static Factory factoryForClassName(const QString& className);
    // A screen of the view's class made from the parameters, or nothing.
    static std::shared_ptr<KYViewController> viewControllerWithViewName(const QString& viewName,
                                                                       const platform::Json& params = {});

    // Start-up: the screens that can be opened by name, by class name. A
    // class listed in the view table but not registered cannot make itself
    // from parameters: routing to it ends in the fallback.
    static void registerFactory(const QString& className, Factory factory);
};
