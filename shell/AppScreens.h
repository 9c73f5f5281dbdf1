#pragma once

// Wires the app's screens together at start-up: every subsystem registers
// the screens the router opens by name, and the shell gives the root choice
// and the router its own screens. Called once before the first root screen
// is chosen; calling it again changes nothing.
void registerAppScreens();
