#pragma once

// Registers the screens of courses that the router opens by name. Called
// once at start-up, before anything is routed.
void registerCourseScreens();
