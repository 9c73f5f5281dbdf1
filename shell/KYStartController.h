#pragma once

#include "platform/ui/navigation/ViewController.h"

// The first-run intro, shown until the user has seen it once.
// Placeholder: an empty screen of this name, so that the root choice can
// already hand it out; the real screen replaces this class.
class KYStartController : public platform::ViewController {};
