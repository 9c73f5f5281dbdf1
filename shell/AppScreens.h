#pragma once

#include <QStringList>

// Wires the app's screens together at start-up: every subsystem registers
// the screens the router opens by name, and the shell gives the root choice
// and the router its own screens. Then it checks that every view of the
// router's table reaches a screen, apart from viewsWithoutScreen(); a miss
// is logged as an error and asserted. Called once before the first root
// screen is chosen; calling it again changes nothing.
void registerAppScreens();

// The views of the router's table whose screens this version of the app
// does not have: routing to one ends in the fallback, as for a view the app
// does not know. The start-up check holds this list to the truth both ways.
const QStringList& viewsWithoutScreen();
