#include "shell/AppScreens.h"

#include <gtest/gtest.h>

namespace {

// The router and the root choice make the app's real screens, as they do
// once the app has started.
class AppScreensEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registerAppScreens(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppScreensEnvironment);

} // namespace
