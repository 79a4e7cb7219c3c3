// tumbo-inspect: shows how the mascot will cut a picture into window shapes, frame by frame.

#include "animation/FrameMask.h"
#include "animation/FrameSet.h"
#include "cli/CommandLine.h"
#include "image/Image.h"
#include "png/PngFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char *kUsage = "Usage: tumbo-inspect FILE [--dump DIR]\n"
                               "Prints the size, frames, key colour and delays of a picture and\n"
                               "how many pixels each frame's window shape cuts out; --dump writes\n"
                               "each composed frame and its shape as PNG files into DIR.\n"
                               "  -h, --help  this text      --version  the version\n";

// Pads the frame number to three digits, so names sort in frame order up to 999: frame 7 gives
// "frame-007.png". Larger numbers just grow wider.
std::filesystem::path dumpName(const std::filesystem::path &dir, const char *kind,
                               std::uint32_t frame)
{
    // The longest name, "frame-4294967295.png", takes 20 characters and the terminator, so 32
    // bytes hold any 32-bit frame number.
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03" PRIu32 ".png", kind, frame);
    return dir / name;
}

// The frame's pixels as straight RGBA bytes, the form a PNG file holds.
std::vector<std::uint8_t> rgbaPixels(const frame::Frame &frame)
{
    const bool premultiplied = frame.format() == frame::PixelFormat::Argb32Premultiplied;
    std::vector<std::uint8_t> pixels;
    // Widening the width first makes the whole product std::size_t arithmetic instead of 32-bit.
    pixels.reserve(std::size_t{frame.width()} * frame.height() * 4);
    for (std::uint32_t y = 0; y < frame.height(); ++y) {
        for (std::uint32_t x = 0; x < frame.width(); ++x) {
            const std::uint32_t argb = frame.pixel(x, y);
            const std::uint32_t alpha = argb >> 24;
            // Shifts 16, 8 and 0 take red, green and blue out of the ARGB word; alpha follows
            // them, giving the R, G, B, A byte order.
            for (const int shift : {16, 8, 0}) {
                std::uint32_t colour = (argb >> shift) & 0xFFU;
                // Undoes the premultiplication, rounding to nearest: colour 64 at alpha 128 gives
                // (16320 + 64) / 128 = 128. Alpha 0 must be skipped because it would divide by
                // zero, and 255 would change nothing. The cap keeps a colour larger than its alpha
                // from wrapping when cut to a byte.
                if (premultiplied && alpha != 0 && alpha != 255)
                    colour = std::min<std::uint32_t>(255, (colour * 255 + alpha / 2) / alpha);
                pixels.push_back(static_cast<std::uint8_t>(colour));
            }
            pixels.push_back(static_cast<std::uint8_t>(alpha));
        }
    }
    return pixels;
}

// 255 where the window shows the frame, 0 where it is cut out.
std::vector<std::uint8_t> maskPixels(const animation::FrameMask &mask, std::uint32_t width,
                                     std::uint32_t height)
{
    // Everything starts as cut out, and the mask's rectangles then switch on what is shown. Right
    // and bottom are exclusive, and nothing is clipped here, so each rectangle has to lie within
    // width x height.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height, 0);
    for (const platform::Rect &rect : mask.rects()) {
        for (int y = rect.top; y < rect.bottom; ++y) {
            const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
            std::fill(row + rect.left, row + rect.right, std::uint8_t{255});
        }
    }
    return pixels;
}

// Needs one mask per frame, in frame order. The first failed write ends the dump, and files
// already written stay in the folder.
bool dumpFrames(animation::FrameSet &frames, const std::vector<animation::FrameMask> &masks,
                const std::filesystem::path &dir)
{
    std::error_code error;
    // With an error code passed, a file system error does not throw; what stops the dump is a
    // failing write below.
    std::filesystem::create_directories(dir, error);
    const std::uint32_t width = frames.width();
    const std::uint32_t height = frames.height();
    for (std::uint32_t k = 0; k < frames.frameCount(); ++k) {
        // Selected first, because activeFrame() below supplies the pixels of the composed frame.
        frames.image().selectActiveFrame(k);
        if (!png::write(dumpName(dir, "frame", k), width, height, png::Channels::Rgba,
                        rgbaPixels(frames.image().activeFrame())) ||
            !png::write(dumpName(dir, "mask", k), width, height, png::Channels::Grey,
                        maskPixels(masks[k], width, height))) {
            std::fprintf(stderr, "tumbo-inspect: cannot write into '%s'\n", dir.string().c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const cli::CommandLine line =
        cli::parse(cli::arguments(argc, argv), {{"--dump", true}}, {"FILE"});
    // A status here ends the run before the operand is read.
    if (const std::optional<int> status = cli::answer(line, "tumbo-inspect", kUsage, TUMBO_VERSION))
        return *status;
    const std::string &name = line.operands[0];
    const std::optional<std::string> dump = line.option("--dump");
    auto opened = image::Image::open(cli::pathOf(name));
    if (!opened.image) {
        std::fprintf(stderr, "tumbo-inspect: cannot open '%s': %s\n", name.c_str(),
                     image::describe(opened.status));
        return 1;
    }
    animation::FrameSet frames(std::move(opened.image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    const std::vector<animation::FrameMask> masks = *animation::buildFrameMasks(frames, {});
    frames.fetchDelays();
    // Taken straight after fetchDelays(), before other work on the image can leave a different
    // status. Anything but Ok prints as "none".
    const bool hasDelays = frames.image().lastStatus() == image::ImageStatus::Ok;

    std::printf("size %" PRIu32 " %" PRIu32 "\n", frames.width(), frames.height());
    std::printf("frames %" PRIu32 "\n", frames.frameCount());
    std::printf("key 0x%08" PRIX32 "\n", frames.keyColour());
    std::printf("delays %s\n", hasDelays ? "ok" : "none");
    // 64-bit, since 70000 x 70000 is 4.9 billion. A 100 x 100 frame whose mask covers 7000 pixels
    // reports cut 3000.
    const std::int64_t pixels = std::int64_t{frames.width()} * frames.height();
    for (std::uint32_t k = 0; k < frames.frameCount(); ++k) {
        std::printf("frame %" PRIu32 " delay %d cut %" PRId64 " rects %d\n", k, frames.delayMs(k),
                    pixels - masks[k].area(), masks[k].rectCount());
    }
    // The report is already printed by now, so a failed dump changes only the exit status.
    if (dump && !dumpFrames(frames, masks, cli::pathOf(*dump)))
        return 1;
    return 0;
}
