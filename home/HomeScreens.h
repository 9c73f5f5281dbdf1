#pragma once

// Registers the screens of the home screen that are opened by name or by route. Called
// once at start-up, before anything is routed.
void registerHomeScreens();
