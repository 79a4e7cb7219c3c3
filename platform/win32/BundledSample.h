#pragma once

#include <cstdint>
#include <span>

namespace platform {

// The bytes of the sample mascot, res/sample/mimbly.gif, compiled into the program.
extern const std::span<const std::uint8_t> kBundledSample;

} // namespace platform
