#pragma once

#include "platform/ui/ViewController.h"

// The sign-in screen.
// Placeholder: an empty screen of this name, so that the root choice can
// already hand it out; the real screen replaces this class.
class KYLoginController : public platform::ViewController {};
