// Writes the seed corpus of the image fuzzer: small pictures that between them use every record
// and composition rule the decoder knows.

#include "gifwriter/GifWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Since 7 leaves 3 when divided by 4, seed 0 gives the indices 0, 3, 2, 1 over and over, and
// another seed shifts the start. They stay below 4, the size of the palette in main().
gifwriter::GifImage image(int left, int top, int width, int height, int seed)
{
    gifwriter::GifImage result;
    result.left = left;
    result.top = top;
    result.width = width;
    result.height = height;
    for (int i = 0; i < width * height; ++i)
        result.indices.push_back(static_cast<std::uint8_t>((i * 7 + seed) % 4));
    return result;
}

void writeQt(const std::filesystem::path &file, const char *format)
{
    QImage picture(5, 3, QImage::Format_ARGB32);
    // Half-transparent everywhere but for one fully transparent corner, so formats that keep alpha
    // carry two levels of it.
    picture.fill(qRgba(10, 200, 30, 128));
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("Usage: fuzz_seeds DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::vector<std::uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

    gifwriter::GifFile animated{8, 6, palette, 0, {}};
    // The third frame reaches past the 8 by 6 canvas: from 5, 3 its 6 by 6 pixels end at 11, 9.
    animated.images = {image(0, 0, 8, 6, 0), image(2, 1, 4, 4, 1), image(5, 3, 6, 6, 2),
                       image(1, 1, 3, 2, 3)};
    animated.images[0].delay = 10;
    // Previous has the decoder bring back the canvas from before this frame, and Background on the
    // next has it clear that frame's area.
    animated.images[1].disposal = gifwriter::Disposal::Previous;
    animated.images[1].transparentIndex = 2;
    animated.images[2].disposal = gifwriter::Disposal::Background;
    animated.images[2].localPalette = {0x123456, 0x654321};
    animated.images[2].interlaced = true;
    animated.images[3].delay = 0;
    gifwriter::write(dir / "animated.gif", animated);

    gifwriter::GifFile still{3, 3, palette, 0, {image(0, 0, 3, 3, 1)}};
    gifwriter::write(dir / "still.gif", still);

    // Eleven rows put work in all four interlace passes: rows 0 and 8, then 4, then 2, 6 and 10,
    // then the odd ones.
    gifwriter::GifFile interlaced{4, 11, palette, 0, {image(0, 0, 4, 11, 2)}};
    interlaced.images[0].interlaced = true;
    interlaced.images[0].transparentIndex = 0;
    gifwriter::write(dir / "interlaced.gif", interlaced);

    writeQt(dir / "picture.png", "png");
    writeQt(dir / "picture.bmp", "bmp");
    writeQt(dir / "picture.jpg", "jpeg");
    return 0;
}
