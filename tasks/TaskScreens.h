#pragma once

// Registers the screens of companionship tasks that the router opens by name. Called
// once at start-up, before anything is routed.
void registerTaskScreens();
