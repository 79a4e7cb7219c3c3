// tumbo-inspect: shows how the mascot will cut a picture into window shapes, frame by frame.

#include "animation/FrameMask.h"
#include "animation/FrameSet.h"
#include "image/Image.h"
#include "platform/x11/QtFrame.h"

#include <QImage>
#include <QString>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char *kUsage = "Usage: tumbo-inspect FILE [--dump DIR]\n"
                               "Prints the size, frames, key colour and delays of a picture and\n"
                               "how many pixels each frame's window shape cuts out; --dump writes\n"
                               "each composed frame and its shape as PNG files into DIR.\n";

QString dumpName(const std::filesystem::path &dir, const char *kind, std::uint32_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03" PRIu32 ".png", kind, frame);
    return QString::fromStdString((dir / name).string());
}

// 255 where the window shows the frame, 0 where it is cut out.
QImage maskPicture(const FrameMask &mask, int width, int height)
{
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(0);
    for (const platform::Rect &rect : mask.rects()) {
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memset(picture.scanLine(y) + rect.left, 255,
                        static_cast<std::size_t>(rect.right - rect.left));
    }
    return picture;
}

bool dumpFrames(FrameSet &frames, const std::vector<FrameMask> &masks,
                const std::filesystem::path &dir)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const int width = static_cast<int>(frames.width());
    const int height = static_cast<int>(frames.height());
    for (std::uint32_t k = 0; k < frames.frameCount(); ++k) {
        frames.image().selectActiveFrame(k);
        const QImage frame =
            platform::toQImage(frames.image().activeFrame()).convertToFormat(QImage::Format_ARGB32);
        if (!frame.save(dumpName(dir, "frame", k), "PNG") ||
            !maskPicture(masks[k], width, height).save(dumpName(dir, "mask", k), "PNG")) {
            std::fprintf(stderr, "tumbo-inspect: cannot write into '%s'\n", dir.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool dump = argc == 4 && std::strcmp(argv[2], "--dump") == 0;
    if (argc != 2 && !dump) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path file = argv[1];
    auto opened = image::Image::open(file);
    if (!opened.image) {
        std::fprintf(stderr, "tumbo-inspect: cannot open '%s': %s\n", file.c_str(),
                     image::describe(opened.status));
        return 1;
    }
    FrameSet frames(std::move(opened.image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    const std::vector<FrameMask> masks = *buildFrameMasks(frames, {});
    frames.fetchDelays();
    const bool hasDelays = frames.image().lastStatus() == image::ImageStatus::Ok;

    std::printf("size %" PRIu32 " %" PRIu32 "\n", frames.width(), frames.height());
    std::printf("frames %" PRIu32 "\n", frames.frameCount());
    std::printf("key 0x%08" PRIX32 "\n", frames.keyColour());
    std::printf("delays %s\n", hasDelays ? "ok" : "none");
    const std::int64_t pixels = std::int64_t{frames.width()} * frames.height();
    for (std::uint32_t k = 0; k < frames.frameCount(); ++k) {
        std::printf("frame %" PRIu32 " delay %d cut %" PRId64 " rects %d\n", k, frames.delayMs(k),
                    pixels - masks[k].area(), masks[k].rectCount());
    }
    if (dump && !dumpFrames(frames, masks, argv[3]))
        return 1;
    return 0;
}
