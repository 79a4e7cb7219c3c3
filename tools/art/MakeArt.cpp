// Draws the project's own art: the application icon at every size it ships in, and the sample
// mascot "Mimbly", a round puppy that bounces and wags its tail, as an animated GIF whose
// background is one solid key colour.
//
//   tumbo-make-art RES_DIR    writes RES_DIR/icons/tumbo-N.png and RES_DIR/sample/mimbly.gif

#include "cli/CommandLine.h"
#include "gifwriter/GifWriter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// Goes to stdout for --help and to stderr after a wrong command line, both through cli::answer in
// main.
constexpr const char *kUsage = "Usage: tumbo-make-art RES_DIR\n"
                               "Draws the program's icon set into RES_DIR/icons and its sample\n"
                               "mascot into RES_DIR/sample/mimbly.gif.\n"
                               "  -h, --help  this text      --version  the version\n";

const QColor kFur(0xE8, 0xB8, 0x78);
const QColor kEar(0xA8, 0x6A, 0x3A);
const QColor kOutline(0x5A, 0x38, 0x1C);
const QColor kBelly(0xFB, 0xEB, 0xD0);
const QColor kEye(0x22, 0x1A, 0x14);
const QColor kShine(0xFF, 0xFF, 0xFF);
const QColor kCheek(0xF4, 0x9A, 0x8C);
const QColor kTongue(0xE8, 0x5C, 0x6A);
const QColor kCollar(0x3A, 0x7B, 0xD5);
const QColor kTag(0xF2, 0xC1, 0x2E);
const QColor kShadow(0x8A, 0x8A, 0x8A);
// Differs from every colour above, so no pixel of the figure can be taken for background. It
// carries no alpha byte, which the mascot's RGB32 image ignores.
constexpr QRgb kKeyColour = 0xFF00FF;

// The puppy's head in a unit box of 100 x 100, eyes closed when `blink` is set.
void drawHead(QPainter &p, bool blink, bool tongue)
{
    // The parts are painted from back to front: the ears come first so that the head covers their
    // inner edges, and the face is laid over the head.
    p.setPen(QPen(kOutline, 3));
    p.setBrush(kEar);
    p.drawEllipse(QRectF(4, 22, 26, 44));
    p.drawEllipse(QRectF(70, 22, 26, 44));
    p.setBrush(kFur);
    p.drawEllipse(QRectF(14, 12, 72, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(kBelly);
    p.drawEllipse(QRectF(32, 46, 36, 28));
    p.setBrush(kCheek);
    p.drawEllipse(QRectF(22, 52, 12, 8));
    p.drawEllipse(QRectF(66, 52, 12, 8));
    if (blink) {
        p.setPen(QPen(kEye, 3));
        p.drawLine(QPointF(33, 42), QPointF(43, 42));
        p.drawLine(QPointF(57, 42), QPointF(67, 42));
    } else {
        p.setBrush(kEye);
        p.drawEllipse(QRectF(33, 34, 10, 13));
        p.drawEllipse(QRectF(57, 34, 10, 13));
        p.setBrush(kShine);
        p.drawEllipse(QRectF(36, 36, 4, 4));
        p.drawEllipse(QRectF(60, 36, 4, 4));
    }
    // The blink branch leaves a 3-unit eye-coloured pen set, which would outline the nose and make
    // it larger on that frame alone.
    p.setPen(Qt::NoPen);
    p.setBrush(kEye);
    p.drawEllipse(QRectF(44, 49, 12, 8));
    p.setPen(QPen(kOutline, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree. Starting at 180 degrees and sweeping 180
    // more draws the lower half of each ellipse, and the two halves meet at x = 50 under the nose
    // to form the mouth.
    p.drawArc(QRectF(40, 54, 10, 8), 180 * 16, 180 * 16);
    p.drawArc(QRectF(50, 54, 10, 8), 180 * 16, 180 * 16);
    if (tongue) {
        p.setPen(QPen(kOutline, 2));
        p.setBrush(kTongue);
        p.drawRoundedRect(QRectF(45, 60, 10, 11), 4, 4);
    }
}

QImage drawIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the clear must come before any painting.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the unit box to the icon, using 92 units of height from y = 6 so that the head fills
    // more of the square. For size 96, unit y 52 lands at (52 - 6) * 96 / 92 = 48, the middle.
    p.scale(size / 100.0, size / 92.0);
    p.translate(0, -6);
    drawHead(p, false, true);
    return icon;
}

// One frame of the 12-frame loop: a hop with a wagging tail and a blink near the end.
QImage drawMascotFrame(int frame, int frameCount)
{
    // Must match the 150 x 150 that main passes to gifwriter::fromPictures, which does not measure
    // the pictures itself.
    constexpr int kWidth = 150;
    constexpr int kHeight = 150;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kKeyColour);
    QPainter p(&image);
    // Hard edges: a blended edge pixel would be neither figure nor key colour and would fringe.
    p.setRenderHint(QPainter::Antialiasing, false);

    // One full turn over the loop: frame 12 would equal frame 0, so the last frame leads into the
    // first without a repeat.
    const double phase = 2 * std::numbers::pi * frame / frameCount;
    // The negative half of the sine is cut off, so the puppy is in the air for the first half of
    // the loop and on the ground for the rest. Frame 3 of 12 is the top: sin(90°) * 14 = 14
    // pixels.
    const double hop = std::max(0.0, std::sin(phase)) * 14;
    // Twice the frequency of the hop gives two wags a loop. Frame 1 gives sin(60°) * 28, about 24
    // degrees.
    const double wag = std::sin(phase * 2) * 28;

    p.setPen(Qt::NoPen);
    p.setBrush(kShadow);
    // The shadow shrinks as the puppy rises, from 70 wide on the ground to 70 - 14 * 1.5 = 49 at
    // the top, and stays centred on x = 75.
    const double shadowWidth = 70 - hop * 1.5;
    p.drawEllipse(QRectF(75 - shadowWidth / 2, 136, shadowWidth, 8));

    // Set after the shadow is drawn, so the shadow stays on the ground while everything below
    // moves up together.
    p.translate(0, -hop);
    // Tail, wagging around its root.
    p.save();
    // Moving the origin to the tail's root makes the rotation pivot there. The tail is painted
    // before the body, which hides the part that overlaps it.
    p.translate(121, 106);
    p.rotate(-40 + wag);
    p.setPen(QPen(kOutline, 3));
    p.setBrush(kFur);
    p.drawRoundedRect(QRectF(-5, -30, 11, 32), 5, 5);
    p.restore();
    // Body and paws.
    p.setPen(QPen(kOutline, 3));
    p.setBrush(kFur);
    p.drawEllipse(QRectF(36, 80, 82, 58));
    p.setBrush(kBelly);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(58, 96, 38, 34));
    p.setPen(QPen(kOutline, 3));
    p.setBrush(kFur);
    p.drawEllipse(QRectF(46, 122, 24, 16));
    p.drawEllipse(QRectF(86, 122, 24, 16));
    // Collar with its tag.
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kCollar);
    p.drawRoundedRect(QRectF(52, 82, 52, 9), 4, 4);
    p.setBrush(kTag);
    p.drawEllipse(QRectF(73, 88, 10, 10));
    // Head, tilting a little with the hop.
    p.save();
    // Places the head's 100 x 100 box on the body. The next three calls turn it about the box's
    // own centre (50, 50), since without that pair of shifts it would swing around its top left
    // corner.
    p.translate(27, 6);
    p.translate(50, 50);
    p.rotate(std::sin(phase) * 6);
    p.translate(-50, -50);
    // With 12 frames the eyes close on frame 10 only. The tongue is out for two frames and in for
    // two, and 12 is a multiple of 4, so the rhythm holds across the wrap.
    drawHead(p, frame == frameCount - 2, frame % 4 < 2);
    p.restore();
    return image;
}

// Gives the pixels row by row as 0xRRGGBB, the form fromPictures takes. QImage::pixel returns an
// alpha byte on top, so 0xFFE8B878 becomes 0xE8B878.
std::vector<std::uint32_t> pixelsOf(const QImage &image)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(image.width()) *
                   static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
    return pixels;
}

} // namespace

int main(int argc, char **argv)
{
    const cli::CommandLine line = cli::parse(cli::arguments(argc, argv), {}, {"RES_DIR"});
    // Nothing has been created yet when help, the version or a wrong line ends the tool here. Past
    // this point exactly one operand is present, so operands[0] exists.
    if (const std::optional<int> status =
            cli::answer(line, "tumbo-make-art", kUsage, TUMBO_VERSION))
        return *status;
    // Qt reads this when the application object is built, so it must be set first. It lets the
    // tool run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::filesystem::path res = cli::pathOf(line.operands[0]);
    // Neither QImage::save nor the GIF writer makes directories. Ones that already exist are no
    // error.
    std::filesystem::create_directories(res / "icons");
    std::filesystem::create_directories(res / "sample");

    for (const int size : {16, 24, 32, 48, 64, 72, 96, 128}) {
        const auto file = res / "icons" / ("tumbo-" + std::to_string(size) + ".png");
        if (!drawIcon(size).save(QString::fromStdString(file.string())))
            return 1;
    }

    constexpr int kFrames = 12;
    std::vector<std::vector<std::uint32_t>> pictures;
    std::vector<int> delays;
    for (int frame = 0; frame < kFrames; ++frame) {
        const QImage image = drawMascotFrame(frame, kFrames);
        pictures.push_back(pixelsOf(image));
        // Hundredths of a second: 12 frames of 8 make a loop of 0.96 seconds.
        delays.push_back(8);
    }
    // All frames share one palette of at most 256 colours. Unblended edges keep them to the eleven
    // named colours and the key colour. A failed write throws instead of returning a status.
    gifwriter::write(res / "sample" / "mimbly.gif",
                     gifwriter::fromPictures(150, 150, pictures, delays));
    return 0;
}
