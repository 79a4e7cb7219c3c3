// bare_qt_window: the least a Qt 6 program can do to show a shaped mascot window, so that the
// desktop benchmark can set the program's figures against a floor measured in the same session.
//
//     bare_qt_window          shows one 200x200 shaped frame until SIGTERM (start-up figure)
//     bare_qt_window FPS      changes the shape and repaints the frame FPS times a second
//     bare_qt_window FPS --window-mask
//                             the same, shaping the window through QWindow instead of QWidget

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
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
    BareWindow(int fps, bool windowMask)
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
        m_windowMask = windowMask;
        setShape(m_shapes.front());
        if (fps > 0)
            startTimer(1000 / fps, Qt::PreciseTimer);
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        m_current = (m_current + 1) % kFrames;
        setShape(m_shapes[static_cast<std::size_t>(m_current)]);
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_pictures[static_cast<std::size_t>(m_current)]);
    }

private:
    // QWidget::setMask also clips every paint to the shape, and Qt blends a many-rectangle clip
    // span by span on its GUI thread pool; the window's own mask shapes the X window only.
    void setShape(const QRegion &shape)
    {
        if (!m_windowMask) {
            setMask(shape);
            return;
        }
        if (!windowHandle())
            create();
        windowHandle()->setMask(shape);
    }

    std::vector<QImage> m_pictures;
    std::vector<QRegion> m_shapes;
    int m_current = 0;
    bool m_windowMask = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool windowMask = argc > 2 && std::strcmp(argv[2], "--window-mask") == 0;
    BareWindow window(argc > 1 ? std::atoi(argv[1]) : 0, windowMask);
    window.show();
    return QApplication::exec();
}
