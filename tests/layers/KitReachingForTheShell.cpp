// Must not build: the app kit sits below the shell and cannot see it.
#include "shell/AppScreens.h"
