// Must not build: the foundation sits below the toolkit and cannot see it.
#include "platform/toolkit/core/View.h"
