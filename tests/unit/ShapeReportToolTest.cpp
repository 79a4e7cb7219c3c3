#include "TempDir.h"
#include "gifwriter/GifWriter.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun runInspect(const TempDir &dir, const std::string &arguments)
{
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string command = std::string(TUMBO_INSPECT) + " " + arguments + " 2>" + errFile;
    ToolRun run;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

constexpr std::uint32_t K = 0x00FF00;
constexpr std::uint32_t O = 0x123456;

QImage load(const std::filesystem::path &file)
{
    return QImage(QString::fromStdString(file.string()));
}

} // namespace

TEST(InspectTool, PrintsSizeFramesKeyDelaysAndTheCutOfEachFrame)
{
    TempDir dir;
    gifwriter::write(dir / "pet.gif", gifwriter::fromPictures(
                                          3, 2, {{K, K, O, O, K, O}, {O, O, O, K, K, K}}, {0, 7}));
    const ToolRun run = runInspect(dir, (dir / "pet.gif").string());
    EXPECT_EQ(run.exitCode, 0);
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
    EXPECT_EQ(run.out,
              "size 1 1\nframes 1\nkey 0xFF123456\ndelays none\nframe 0 delay 100 cut 1 rects 0\n");
}

TEST(InspectTool, AFileThatCannotBeOpenedExitsOneWithOneLine)
{
    TempDir dir;
    dir.writeFile("words.gif", "no picture here");
    struct Case {
        const char *name;
        const char *reason;
    };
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
    const QImage frame0 = load(dir / "out" / "frame-000.png");
    const QImage frame1 = load(dir / "out" / "frame-001.png");
    const QImage mask0 = load(dir / "out" / "mask-000.png");
    const QImage mask1 = load(dir / "out" / "mask-001.png");
    ASSERT_FALSE(frame0.isNull() || frame1.isNull() || mask0.isNull() || mask1.isNull());
    EXPECT_TRUE(frame0.hasAlphaChannel() || frame0.format() == QImage::Format_RGB32);
    EXPECT_EQ(frame0.pixel(2, 0), 0xFF000000u | O);
    EXPECT_EQ(frame1.pixel(0, 0), 0xFF000000u | K);
    EXPECT_EQ(frame1.pixel(0, 1), 0xFF000000u | K);
    EXPECT_TRUE(mask0.isGrayscale());
    EXPECT_EQ(qGray(mask0.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(mask0.pixel(2, 0)), 255);
    EXPECT_EQ(qGray(mask1.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(mask1.pixel(2, 0)), 255);
    EXPECT_EQ(qGray(mask1.pixel(0, 1)), 0);
}
