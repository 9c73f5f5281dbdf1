#pragma once

// Registers the screens of the home screen that the router opens by name. Called
// once at start-up, before anything is routed.
void registerHomeScreens();
