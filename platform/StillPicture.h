#pragma once

#include "frame/Frame.h"

#include <cstdint>
#include <functional>
#include <span>
#include <variant>

// Still pictures under a .gif name: each backend decodes them with the system's own decoders.
namespace platform {

// Why a still picture gave no frame.
enum class StillFailure {
    NotAPicture, // neither PNG, JPEG nor BMP, or its data does not decode
    TooLarge,    // its frame would need more than the limit
    OutOfMemory,
    Stopped,
};

using StillResult = std::variant<frame::Frame, StillFailure>;

// Decodes a PNG, JPEG or BMP file's bytes into straight ARGB32 with every transparent pixel 0.
// A picture whose frame would take more than `maxFrameBytes` fails before its pixels are
// decoded. `stopped` is asked while it is decoded and converted, and a yes ends the work.
StillResult decodeStillPicture(std::span<const std::uint8_t> bytes, std::uint64_t maxFrameBytes,
                               const std::function<bool()> &stopped);

} // namespace platform
