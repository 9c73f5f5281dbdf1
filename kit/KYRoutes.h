#pragma once

#include "platform/foundation/Date.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class NavigationController;
class ViewController;
} // namespace platform

class KYClassInfoModel;
class KYPhotoPickerDelegate;
class KYSeriesCourseModel;

// The typed routes to the app's screens: one type per way code outside a
// screen's own folder opens it, holding what the screen is made from. An
// opener needs nothing but this header:
//
//     KYSchemeMap::open(KYRoutes::ClassInfo{courseID, suiteID}, *this);
//
// The screen's folder says once, in its *Screens.cpp, how the screen is
// made from its route (KYSchemeMap::registerScreen), and the shell runs
// every folder's registration at start-up; so a folder can open a screen
// of a folder above it. A screen opens from inside its own folder by
// plain construction. Links from outside the app name screens by view name
// instead, through the router's table (KYSchemeMap::maps).
//
// How a screen shows is its route's `kShow`.
namespace KYRoutes {

enum class Show {
    // Pushed on the opener's navigation stack, through its sign-in gate.
    Push,
    // In a navigation stack of its own, presented by the opener.
    OwnStack,
    // In a navigation stack of its own, presented from the root screen of
    // the key window: the flows that run over whatever the app shows.
    Flow,
    // Presented by the opener as it is, with its own transition.
    Presented,
    // Only made: the opener puts it in place (a window's root, the root of
    // a container's stack).
    Placed,
};

// The sign-in screen.
struct Login {
    static constexpr Show kShow = Show::OwnStack;
};

// The first-run intro, the window's root before the app has started once.
struct Intro {
    static constexpr Show kShow = Show::Placed;
};

// The signed-in container, the window's root once someone is signed in
// with a profile.
struct SignedIn {
    static constexpr Show kShow = Show::Placed;
};

// The home screen, the root of the signed-in container's stack.
struct Home {
    static constexpr Show kShow = Show::Placed;
};

// The push prompt, which the home guide ends on. Makes nothing once the
// person has answered it.
struct PushPrompt {
    static constexpr Show kShow = Show::Presented;
};

// The person's own page.
struct Me {
    static constexpr Show kShow = Show::Push;
};

// The invitation to link the other parent's account.
struct Invite {
    static constexpr Show kShow = Show::Push;
};

// The companionship tasks, both parents' tabs.
struct AccompanyTask {
    static constexpr Show kShow = Show::Push;
};

// The class list, on its tab `tab` (0 all plans, 1 collected).
struct ClassList {
    static constexpr Show kShow = Show::Push;
    qint64 tab = 0;
};

// A series of classes.
struct ClassSeries {
    static constexpr Show kShow = Show::Push;
    qint64 seriesID = 0;
};

// One class, in its series.
struct ClassInfo {
    static constexpr Show kShow = Show::Push;
    qint64 courseID = 0;
    qint64 suiteID = 0;
};

// A web page.
struct WebPage {
    static constexpr Show kShow = Show::Push;
    QString url;
};

// Adding one loaded class to the plan.
struct JoinOneClass {
    static constexpr Show kShow = Show::Flow;
    std::shared_ptr<KYClassInfoModel> model;
};

// Joining a loaded series.
struct JoinSeries {
    static constexpr Show kShow = Show::Flow;
    std::shared_ptr<KYSeriesCourseModel> model;
};

// The mark-done form for a class done without a planned task.
struct MarkClassDone {
    static constexpr Show kShow = Show::Flow;
    quint64 courseID = 0;
    quint64 suiteID = 0;
};

// The mark-done form for a planned task, on the day it is marked for.
struct MarkTaskDone {
    static constexpr Show kShow = Show::Flow;
    quint64 taskID = 0;
    platform::Date day;
};

// The photo picker: one picture cropped to a square as wide as the
// screen, handed to the delegate once the picker has gone.
struct PhotoPicker {
    static constexpr Show kShow = Show::OwnStack;
    std::weak_ptr<KYPhotoPickerDelegate> delegate;
};

// What Show::Flow does: wraps `screen` in a new navigation controller and
// presents that, animated, from the root screen of the key window. Null,
// with nothing shown, when there is no key window with a root screen.
std::shared_ptr<platform::NavigationController> presentFlow(const std::shared_ptr<platform::ViewController>& screen);

} // namespace KYRoutes
