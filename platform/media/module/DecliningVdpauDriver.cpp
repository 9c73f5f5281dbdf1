// A VDPAU driver with no device to offer. The media module's FFmpeg asks
// VDPAU for a device before it decodes a video in software, and libvdpau
// loads the driver of the machine's video hardware to answer: where that
// driver is not installed, libvdpau says so on standard error, unasked,
// every time. MediaModule has libvdpau load this one instead, which
// declines at once and says nothing; FFmpeg then decodes in software.
#include <cstdint>

namespace {

// VDP_STATUS_NO_IMPLEMENTATION of VDPAU's API (its VdpStatus).
constexpr int kNoImplementation = 1;

} // namespace

// VdpDeviceCreateX11, the one entry point libvdpau looks up in a driver:
// the X display and screen, then the device and the table of the driver's
// functions it would hand back.
extern "C" __attribute__((visibility("default"))) int
vdp_imp_device_create_x11(void* display, int screen, std::uint32_t* device, void** getProcAddress) {
    (void)display;
    (void)screen;
    (void)device;
    (void)getProcAddress;
    return kNoImplementation;
}
