#pragma once

#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class KYViewController;

// The table from the app's view names ("course_detail") to the screens
// that show them, and how each screen is made from routing parameters.
// Adding a view means adding it here and giving its screen a static
// initWithParams; nothing else in the router changes.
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
};
