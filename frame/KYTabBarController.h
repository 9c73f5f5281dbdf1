#pragma once

#include "platform/ui/ViewController.h"

// The root container of a signed-in user with a filled-in profile.
// Placeholder: an empty screen of this name, so that the root choice can
// already hand it out; the real screen replaces this class.
class KYTabBarController : public platform::ViewController {};
