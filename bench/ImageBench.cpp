// Figures for the image layer: decoding and composition against giflib alone, mask building
// against the pixel-by-pixel construction, the worker's preparation of a picture, and the memory
// a prepared picture holds. Fixtures are drawn and encoded at start.

#include "animation/FrameMask.h"
#include "animation/FrameSet.h"
#include "gifwriter/GifWriter.h"
#include "image/GifImage.h"
#include "image/Image.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <gif_lib.h>
#include <malloc.h>
#include <map>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kKey = 0xFF00FF;

// A mascot-like animation: a shaded, textured figure walking over a key-coloured background.
Bytes mascot(int width, int height, int frames)
{
    // Fixtures are kept by size and frame count, so later benchmarks with the same arguments get a
    // copy without drawing and encoding again. An empty entry means not made yet.
    static std::map<std::tuple<int, int, int>, Bytes> made;
    auto &bytes = made[{width, height, frames}];
    if (!bytes.empty())
        return bytes;
    std::vector<std::vector<std::uint32_t>> pictures;
    std::vector<int> delays;
    const double radius = std::min(width, height) * 0.3;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(width * height), kKey);
        // The centre moves from 35 % of the width to just under 65 %: at 200 wide with 30 frames,
        // from x = 70 in steps of 2 to 128. With a radius of 60 the figure stays clear of the
        // edges, and pixel (0, 0) keeps the key colour that the mask benchmarks read there.
        const double cx = width * (0.35 + 0.3 * f / frames);
        const double cy = height * (0.5 + 0.05 * std::sin(f));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double d = std::hypot(x - cx, y - cy) / radius;
                if (d > 1.0)
                    continue;
                // Shade steps run from 0 at the centre to 12 at the rim, at most 0x90A0C0 before
                // the texture, so no channel overflows into the next and no figure pixel can equal
                // kKey.
                const auto ring = static_cast<std::uint32_t>(d * 12);
                const std::uint32_t texture = ((x / 6 + y / 6 + f) % 3 == 0) ? 0x202020u : 0u;
                picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] = (0x304060u + ring * 0x080808u) ^ texture;
            }
        }
        pictures.push_back(std::move(picture));
        delays.push_back(8);
    }
    bytes = gifwriter::encode(gifwriter::fromPictures(width, height, pictures, delays));
    return bytes;
}

// Points at the bytes without owning them; they must outlive the giflib handle that reads through
// it.
struct Reader {
    const Bytes *bytes;
    std::size_t at = 0;
};

int readMemory(GifFileType *gif, GifByteType *out, int length)
{
    auto *reader = static_cast<Reader *>(gif->UserData);
    // Clamped to what is left, so at the end of the data giflib gets a short count, then 0, and
    // not bytes past the buffer.
    const std::size_t n =
        std::min(static_cast<std::size_t>(length), reader->bytes->size() - reader->at);
    std::memcpy(out, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

void giflibSlurp(const Bytes &bytes)
{
    Reader reader{&bytes};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, readMemory, &error);
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->SavedImages);
    // Also frees the decoded images, so the measured time includes their release.
    DGifCloseFile(gif, &error);
}

// Throughput in megapixel-frames (one frame of one million pixels) per second.
void setFigures(benchmark::State &state, int width, int height, int frames)
{
    // 200 x 200 with 30 frames is 1.2 megapixel-frames an iteration; at 10 ms each the counter
    // shows 120 per second.
    const double megapixelFrames = width * static_cast<double>(height) * frames / 1e6;
    state.counters["MPframes_per_s"] =
        benchmark::Counter(megapixelFrames, benchmark::Counter::kIsIterationInvariantRate);
}

// giflib's own decoding of every image into raw indices: the floor for anything built on it.
void BM_GiflibSlurp(benchmark::State &state)
{
    const int side = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    // Made before the loop, so drawing and encoding stay out of the time.
    const Bytes bytes = mascot(side, side, frames);
    for (auto _ : state)
        giflibSlurp(bytes);
    setFigures(state, side, side, frames);
}

// Our decoding and composition of every frame into a full canvas.
void BM_DecodeAndCompose(benchmark::State &state)
{
    const int side = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const Bytes bytes = mascot(side, side, frames);
    for (auto _ : state) {
        auto opened = image::Image::fromBytes(bytes);
        for (std::uint32_t i = 0; i < opened.image->frameCount(); ++i)
            opened.image->selectActiveFrame(i);
        benchmark::DoNotOptimize(opened.image->activeFrame().constBits());
    }
    setFigures(state, side, side, frames);
}

// What the worker does before play: open, size, frame count, key colour, every mask, delays.
void BM_Preparation(benchmark::State &state)
{
    const int side = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const Bytes bytes = mascot(side, side, frames);
    for (auto _ : state) {
        animation::FrameSet set(image::Image::fromBytes(bytes).image);
        set.readSize();
        set.countFrames();
        set.readKeyColour();
        auto masks = animation::buildFrameMasks(set, [] { return false; });
        set.fetchDelays();
        benchmark::DoNotOptimize(masks);
    }
    setFigures(state, side, side, frames);
}

frame::Frame maskFixture(int side)
{
    auto opened = image::Image::fromBytes(mascot(side, side, 1));
    return opened.image->activeFrame();
}

void BM_MaskFromRuns(benchmark::State &state)
{
    const frame::Frame frame = maskFixture(static_cast<int>(state.range(0)));
    // The corner is background: at 400 x 400 the figure's centre is (140, 200) and its radius 120,
    // while the corner lies 244 away.
    const std::uint32_t key = frame.pixel(0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(animation::buildFrameMask(frame, key));
    // Built once more outside the loop, so counting the rectangles costs no measured time.
    state.counters["rects"] = animation::buildFrameMask(frame, key).rectCount();
}

// The first construction of a mask: the whole rectangle, then one exclusive or per key pixel.
void BM_MaskPixelByPixel(benchmark::State &state)
{
    const frame::Frame frame = maskFixture(static_cast<int>(state.range(0)));
    const std::uint32_t key = frame.pixel(0, 0);
    const auto width = static_cast<int>(frame.width());
    const auto height = static_cast<int>(frame.height());
    for (auto _ : state) {
        platform::Region mask = platform::Region::rectangle(0, 0, width, height);
        platform::Region cell = platform::Region::rectangle(0, 0, 1, 1);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                if (frame.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) ==
                    key) {
                    cell.setRect(x, y, x + 1, y + 1);
                    // Each pixel is visited once and its cell still lies in the mask, so the
                    // exclusive or takes it out; a second visit would put it back.
                    mask.xorWith(cell);
                }
            }
        }
        benchmark::DoNotOptimize(mask);
        state.counters["rects"] = mask.rectCount();
    }
}

std::size_t heapInUse()
{
    // glibc counts the blocks served from its arenas and the blocks it maps directly in separate
    // fields; large pixel buffers can be in either, so both are added.
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

// Heap held by a prepared picture after two rounds of play, against one canvas and the budget.
void BM_MemoryHeld(benchmark::State &state)
{
    const int side = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const Bytes bytes = mascot(side, side, frames);
    for (auto _ : state) {
        // Taken after the encoded bytes exist, so that vector is not part of the difference.
        const std::size_t before = heapInUse();
        auto opened = image::Image::fromBytes(bytes);
        animation::FrameSet set(std::move(opened.image));
        set.readSize();
        set.countFrames();
        set.readKeyColour();
        auto masks = animation::buildFrameMasks(set, [] { return false; });
        set.fetchDelays();
        frame::Frame shown;
        // The second round goes from the last frame back to frame 0, as a looping picture does, so
        // the figure includes whatever the image keeps for that.
        for (int round = 0; round < 2; ++round) {
            for (std::uint32_t k = 0; k < set.frameCount(); ++k) {
                set.image().selectActiveFrame(k);
                shown = set.image().activeFrame(); // what the window keeps between draws
            }
        }
        const double mib = 1024.0 * 1024.0;
        // Read while the set, the masks and the shown frame are all alive, so the difference
        // covers them together.
        state.counters["held_MiB"] = static_cast<double>(heapInUse() - before) / mib;
        state.counters["pixels_MiB"] =
            static_cast<double>(static_cast<image::GifImage &>(set.image()).heldPixelBytes()) / mib;
        // Four bytes a pixel: a 1000 x 1000 canvas is 3.81 MiB, and 60 such frames together are
        // 228.9 MiB.
        state.counters["canvas_MiB"] = side * static_cast<double>(side) * 4 / mib;
        state.counters["all_frames_MiB"] = side * static_cast<double>(side) * 4 * frames / mib;
        state.counters["file_MiB"] = static_cast<double>(bytes.size()) / mib;
    }
}

} // namespace

BENCHMARK(BM_GiflibSlurp)->Args({200, 30})->Args({1000, 60})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndCompose)->Args({200, 30})->Args({1000, 60})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preparation)->Args({200, 30})->Args({1000, 60})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskFromRuns)->Arg(400)->Unit(benchmark::kMillisecond);
// Three fixed iterations keep the run short: at 400 x 400 each one makes roughly 115,000 exclusive
// ors.
BENCHMARK(BM_MaskPixelByPixel)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);
// One iteration is enough, as this benchmark is read for its counters, which a further iteration
// would overwrite.
BENCHMARK(BM_MemoryHeld)
    ->Args({200, 30})
    ->Args({1000, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
