/*
 * Runs the tumbo-inspect program as a separate process on small files written for the purpose, and
 * checks its exit code, its two output streams and the PNG files it dumps. A test writes its input
 * into a TempDir, calls runInspect() and compares the ToolRun it gets back. The folder must
 * outlive the run, because standard error is captured in a file inside it. The dump test also
 * passes the PNGs through load() and compares single pixels and header bytes.
 */
#include "TempDir.h"
#include "gifwriter/GifWriter.h"
#include "platform/StillPicture.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <variant>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

struct ToolRun {
    // Stays -1 when the pipe cannot be opened. No test expects -1, so such a run fails its exit
    // code check.
    int exitCode = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
FILE *openPipe(const std::string &command)
{
    return ::_popen(command.c_str(), "r");
}

int closePipe(FILE *pipe)
{
    return ::_pclose(pipe);
}
#else
FILE *openPipe(const std::string &command)
{
    return ::popen(command.c_str(), "r");
}

int closePipe(FILE *pipe)
{
    // pclose() returns a wait status rather than an exit code. WEXITSTATUS has a meaning only when
    // WIFEXITED holds, so a tool ended by a signal is reported as -1.
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// The tool run through the system's shell, its output read in text mode, so
// that Windows line ends read as the same lines.
ToolRun runInspect(const TempDir &dir, const std::string &arguments)
{
    // The pipe carries standard output only; a file keeps standard error apart from it.
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string command =
        "\"" + std::string(TUMBO_INSPECT) + "\" " + arguments + " 2>" + errFile;
    ToolRun run;
    FILE *pipe = openPipe(command);
    if (pipe == nullptr)
        return run;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    // Closing the pipe waits for the command to end, so the stderr file is complete when it is
    // read below.
    run.exitCode = closePipe(pipe);
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

constexpr std::uint32_t K = 0x00FF00;
constexpr std::uint32_t O = 0x123456;

struct Png {
    std::vector<std::uint8_t> bytes;
    frame::Frame frame; // null when the system's decoder cannot read it
};

// A dumped file, read back by the system's own PNG decoder.
Png load(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    Png png{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, {}};
    auto decoded = platform::decodeStillPicture(png.bytes, std::uint64_t{1} << 20, {});
    if (auto *frame = std::get_if<frame::Frame>(&decoded))
        png.frame = *frame;
    return png;
}

// The colour type of the PNG's header: 0 for grey, 6 for RGBA.
int colourType(const Png &png)
{
    // In a PNG, 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4 of width, 4 of height
    // and 1 of bit depth come first: 25 in all.
    constexpr std::size_t kColourTypeAt = 25;
    return png.bytes.size() > kColourTypeAt ? png.bytes[kColourTypeAt] : -1;
}

} // namespace

TEST(InspectTool, PrintsSizeFramesKeyDelaysAndTheCutOfEachFrame)
{
    TempDir dir;
    gifwriter::write(dir / "pet.gif", gifwriter::fromPictures(
                                          3, 2, {{K, K, O, O, K, O}, {O, O, O, K, K, K}}, {0, 7}));
    const ToolRun run = runInspect(dir, (dir / "pet.gif").string());
    EXPECT_EQ(run.exitCode, 0);
    // Frame 0 is K K O over O K O: three K pixels are cut, and the O pixels left form three runs,
    // one in the first row and two in the second. Frame 1 keeps one full row, hence one rectangle.
    // GIF delays count hundredths of a second, so 7 prints as 70, while 0 prints as 100.
    EXPECT_EQ(run.out, "size 3 2\n"
                       "frames 2\n"
                       "key 0xFF00FF00\n"
                       "delays ok\n"
                       "frame 0 delay 100 cut 3 rects 3\n"
                       "frame 1 delay 70 cut 3 rects 1\n");
    EXPECT_EQ(run.err, "");
}

TEST(InspectTool, PictureWithoutDelaysSaysNone)
{
    TempDir dir;
    gifwriter::write(dir / "still.gif", gifwriter::fromPictures(1, 1, {{O}}, {}));
    const ToolRun run = runInspect(dir, (dir / "still.gif").string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "size 1 1\nframes 1\nkey 0xFF123456\ndelays none\nframe 0 "
                       "delay 100 cut 1 rects 0\n");
}

TEST(InspectTool, AFileThatCannotBeOpenedExitsOneWithOneLine)
{
    TempDir dir;
    dir.writeFile("words.gif", "no picture here");
    struct Case {
        const char *name;
        const char *reason;
    };
    // The first name is never written to the folder; the second exists but holds plain text.
    for (const Case c : {Case{"missing.gif", "no such file"}, Case{"words.gif", "not a picture"}}) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runInspect(dir, (dir / c.name).string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tumbo-inspect: cannot open '" + (dir / c.name).string() +
                               "': " + c.reason + "\n");
    }
}

TEST(InspectTool, DumpWritesEachComposedFrameAndItsShape)
{
    TempDir dir;
    gifwriter::GifFile gif =
        gifwriter::fromPictures(3, 2, {{K, K, O, O, K, O}, {O, O, O, K, K, K}}, {5, 5});
    gif.images[1].transparentIndex = 1; // O: frame 0 shows through
    gifwriter::write(dir / "pet.gif", gif);
    const ToolRun run =
        runInspect(dir, (dir / "pet.gif").string() + " --dump " + (dir / "out").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Png frame0 = load(dir / "out" / "frame-000.png");
    const Png frame1 = load(dir / "out" / "frame-001.png");
    const Png mask0 = load(dir / "out" / "mask-000.png");
    const Png mask1 = load(dir / "out" / "mask-001.png");
    for (const Png *png : {&frame0, &frame1, &mask0, &mask1})
        ASSERT_FALSE(png->frame.isNull());
    EXPECT_EQ(colourType(frame0), 6);
    EXPECT_EQ(frame0.frame.pixel(2, 0), 0xFF000000u | O);
    // Frame 1's top row is transparent, so K at (0, 0) comes from frame 0. At (0, 1) frame 1's own
    // K covers frame 0's O. The masks are black where K is cut and white where O stays.
    EXPECT_EQ(frame1.frame.pixel(0, 0), 0xFF000000u | K);
    EXPECT_EQ(frame1.frame.pixel(0, 1), 0xFF000000u | K);
    EXPECT_EQ(colourType(mask0), 0);
    EXPECT_EQ(mask0.frame.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(mask0.frame.pixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(mask1.frame.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(mask1.frame.pixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(mask1.frame.pixel(0, 1), 0xFF000000u);
}

TEST(InspectTool, AnswersLikeACommandLineProgramAndMakesNothingNamedLikeAnOption)
{
    TempDir dir;
    gifwriter::write(dir / "pet.gif", gifwriter::fromPictures(2, 1, {{K, O}}, {5}));
    const std::string pet = (dir / "pet.gif").string();
    struct Case {
        std::string arguments;
        int exitCode;
        const char *out; // what standard output starts with
        const char *err; // what standard error holds
    };
    const Case cases[] = {
        {"--help", 0, "Usage: tumbo-inspect FILE", ""},
        {"-h", 0, "Usage: tumbo-inspect FILE", ""},
        {"--version", 0, "tumbo-inspect 1.", ""},
        {"", 2, "", "tumbo-inspect: missing FILE"},
        {"--frobnicate " + pet, 2, "", "unknown option '--frobnicate'"},
        {pet + " extra.gif", 2, "", "unexpected argument 'extra.gif'"},
        {pet + " --dump --help", 2, "", "option '--dump' needs a value"},
        {pet + " --dump", 2, "", "option '--dump' needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runInspect(dir, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("Usage: tumbo-inspect"), std::string::npos) << run.err;
        }
    }
    // Only the picture and the tool's own stderr capture are in the folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "--help"));
    // A relative name is looked up in the test's working directory, which the tool inherits, so a
    // folder made there would not show up under the TempDir.
    EXPECT_FALSE(std::filesystem::exists("--help"));
}
