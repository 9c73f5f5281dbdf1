#pragma once

// Registers the screens of the media layer that are opened by route. Called
// once at start-up, before anything is routed.
void registerMediaScreens();
