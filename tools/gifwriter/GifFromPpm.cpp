// Joins binary PPM pictures into an animated GIF with exact colours, for test fixtures:
//   tumbo-gif-from-ppm OUT.gif DELAY FRAME.ppm...    (DELAY in hundredths of a second, -1: none)

#include "GifWriter.h"
#include "cli/CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool readPpm(const std::filesystem::path &file, int &width, int &height,
             std::vector<std::uint32_t> &pixels)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || width <= 0 || height <= 0)
        return false;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (auto &pixel : pixels) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char *>(rgb), 3))
            return false;
        pixel = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Read wide on Windows, so that names in any script reach the files.
    const std::vector<std::string> args = cli::arguments(argc, argv);
    if (args.size() < 3) {
        std::fputs("usage: tumbo-gif-from-ppm OUT.gif DELAY FRAME.ppm...\n", stderr);
        return 2;
    }
    const int delay = std::stoi(args[1]);
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint32_t>> pictures;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::vector<std::uint32_t> pixels;
        if (!readPpm(cli::pathOf(args[i]), width, height, pixels)) {
            std::fprintf(stderr, "tumbo-gif-from-ppm: cannot read %s\n", args[i].c_str());
            return 1;
        }
        pictures.push_back(std::move(pixels));
    }
    const std::vector<int> delays(pictures.size(), delay);
    gifwriter::write(cli::pathOf(args[0]),
                     gifwriter::fromPictures(width, height, pictures, delays));
    return 0;
}
