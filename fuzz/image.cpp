// Pictures from the network and from files: the decoder must refuse what it
// cannot bound before it decodes anything.
#include "fuzz/support/FuzzSupport.h"

#include "platform/toolkit/core/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzing::bytes(data, size);
    const auto decoded = platform::Image::decode(input, 2);
    if (!decoded.ok()) {
        return 0;
    }
    const platform::Image& image = decoded.value();
    image.size();
    image.duration();
    image.frameIndexAt(1e300);
    image.frameIndexAt(-1);
    for (const auto& frame : image.frames()) {
        frame.bitmap.size();
    }
    return 0;
}
