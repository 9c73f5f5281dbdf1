/*
 * Sets MESA_SHADER_CACHE_DISABLE while this object lives, unless the environment already has it,
 * and unsets it afterwards only if this object set it.
 */
#include "platform/foundation/ShaderCacheOff.h"

#include <QtGlobal>

namespace platform {

namespace {

constexpr const char* kShaderCacheDisableVariable = "MESA_SHADER_CACHE_DISABLE";

} // namespace

ShaderCacheOff::ShaderCacheOff() {
    if (!qEnvironmentVariableIsSet(kShaderCacheDisableVariable)) {
        set_ = qputenv(kShaderCacheDisableVariable, "true");
    }
}

ShaderCacheOff::~ShaderCacheOff() {
    if (set_) {
        qunsetenv(kShaderCacheDisableVariable);
    }
}

} // namespace platform
