// The media module's FFmpeg asks VDPAU for a device before it decodes a
// video in software. libvdpau answers with the app's own driver, which
// declines, and says nothing: on a machine without its hardware's VDPAU
// driver it would otherwise say so on standard error for every video.
#include "platform/media/MediaModule.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace vdpau_driver_test {

using namespace platform;

namespace {

// VDPAU's VdpDeviceCreateX11: the display, the screen, then what it hands
// back (the device and its table of functions).
using DeviceCreateX11 = int (*)(void* display, int screen, std::uint32_t* device, void** getProcAddress);

// What `call` writes on this process's standard error while it runs.
template <class Call>
std::string standardErrorOf(Call call) {
    std::fflush(stderr);
    int captured[2];
    if (pipe2(captured, O_NONBLOCK) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const int saved = dup(STDERR_FILENO);
    dup2(captured[1], STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(captured[1]);
    std::string written;
    char buffer[4096];
    for (ssize_t n; (n = read(captured[0], buffer, sizeof buffer)) > 0;) {
        written.append(buffer, size_t(n));
    }
    close(captured[0]);
    return written;
}

} // namespace

TEST(MediaModule, VdpauIsGivenTheAppsDriverWhichDeclinesWithoutAWord) {
    bool answered = false;
    auto owner = std::make_shared<int>(0);
    MediaModule::requestEngine(owner, [&](MediaEngine*) { answered = true; });
    // Named when the module's load starts, before any multimedia library
    // is mapped, unless the environment named them already (it does not
    // here).
    ASSERT_TRUE(qEnvironmentVariableIsSet("VDPAU_DRIVER"));
    ASSERT_TRUE(qEnvironmentVariableIsSet("VDPAU_DRIVER_PATH"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return answered; }));
    ASSERT_NE(MediaModule::loadedEngine(), nullptr) << MediaModule::failure().toStdString();

    // libvdpau comes with the backend's FFmpeg, as FFmpeg's device
    // creation calls it. No display is needed: with a driver named, libvdpau
    // asks the display for none, and the app's driver looks at nothing.
    void* vdpau = dlopen("libvdpau.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!vdpau) {
        GTEST_SKIP() << "this FFmpeg is built without VDPAU";
    }
    const auto create = reinterpret_cast<DeviceCreateX11>(dlsym(vdpau, "vdp_device_create_x11"));
    ASSERT_NE(create, nullptr);
    int status = 0;
    std::uint32_t device = 0;
    void* functions = nullptr;
    const std::string said = standardErrorOf([&] { status = create(nullptr, 0, &device, &functions); });
    dlclose(vdpau);
    EXPECT_NE(status, 0) << "a VDPAU device was made";
    EXPECT_EQ(said, "");
}

} // namespace vdpau_driver_test
