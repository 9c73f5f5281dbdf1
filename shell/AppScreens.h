#pragma once

#include <QStringList>

// Wires the app's screens together at start-up, the one place the registry
// of screens is filled: every subsystem registers its screens (by view name
// for links, by typed route for code), the shell its own, and the shell
// tells the router where the signed-in stack is. Then it checks that every
// view of the router's table reaches a screen, apart from
// viewsWithoutScreen(); a miss is logged as an error and asserted. Called
// once before the first root screen is chosen; calling it again changes
// nothing.
void registerAppScreens();

// The views of the router's table whose screens this version of the app
// does not have: routing to one ends in the fallback, as for a view the app
// does not know. The start-up check holds this list to the truth both ways.
const QStringList& viewsWithoutScreen();
