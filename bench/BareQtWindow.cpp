// bare_qt_window: the least a Qt 6 program can do to show a shaped mascot window, so that the
// desktop benchmark can set the program's figures against a floor measured in the same session.
//
//     bare_qt_window          shows one 200x200 shaped frame until SIGTERM (start-up figure)
//     bare_qt_window FPS      changes the shape and repaints the frame FPS times a second

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimerEvent>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 200;
constexpr int kFrames = 20;

// The same moving diagonal cut-out as the benchmark's test picture, so both draw the same shapes.
bool cut(int x, int y, int frame)
{
    return (x + y + 7 * frame) % 40 < 10;
}

QImage framePicture(int frame)
{
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < kSide; ++x)
            line[x] = cut(x, y, frame) ? qRgb(255, 0, 255) : qRgb(40, 160, 60);
    }
    return picture;
}

QRegion frameShape(int frame)
{
    std::vector<QRect> runs;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide;) {
            if (cut(x, y, frame)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < kSide && !cut(x, y, frame))
                ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion shape;
    shape.setRects(runs.data(), static_cast<int>(runs.size()));
    return shape;
}

class BareWindow : public QWidget {
public:
    explicit BareWindow(int fps)
        : QWidget(nullptr,
                  Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("BareQt"));
        setGeometry(100, 100, kSide, kSide);
        // Prepared once, as the mascot prepares a picture before it plays it.
        const int count = fps > 0 ? kFrames : 1;
        for (int frame = 0; frame < count; ++frame) {
            m_pictures.push_back(framePicture(frame));
            m_shapes.push_back(frameShape(frame));
        }
        setMask(m_shapes.front());
        if (fps > 0)
            startTimer(1000 / fps, Qt::PreciseTimer);
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        m_current = (m_current + 1) % kFrames;
        setMask(m_shapes[static_cast<std::size_t>(m_current)]);
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_pictures[static_cast<std::size_t>(m_current)]);
    }

private:
    std::vector<QImage> m_pictures;
    std::vector<QRegion> m_shapes;
    int m_current = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window(argc > 1 ? std::atoi(argv[1]) : 0);
    window.show();
    return QApplication::exec();
}
