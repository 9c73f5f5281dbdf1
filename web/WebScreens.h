#pragma once

// Registers the screens of web pages that the router opens by name. Called
// once at start-up, before anything is routed.
void registerWebScreens();
