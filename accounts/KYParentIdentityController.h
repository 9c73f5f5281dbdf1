#pragma once

#include "platform/ui/navigation/ViewController.h"

// The first-run parent-role screen of a user without a profile.
// Placeholder: an empty screen of this name, so that the root choice can
// already hand it out; the real screen replaces this class.
class KYParentIdentityController : public platform::ViewController {};
