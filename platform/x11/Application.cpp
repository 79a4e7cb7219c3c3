#include "platform/Application.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

int g_signalPipe[2] = {-1, -1};

// Why the program cannot draw on screen `screenNumber` of `connection`, if it cannot: the
// toolkit paints in true colour only, and on fewer colours its windows stay blank.
std::optional<DisplayProblem> colourProblem(xcb_connection_t *connection, int screenNumber,
                                            const std::string &display)
{
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem != 0; ++i)
        xcb_screen_next(&screen);
    if (screen.rem == 0)
        return DisplayProblem{DisplayProblem::Kind::NoScreen, display};
    const xcb_screen_t *root = screen.data;
    if (root->root_depth < 15)
        return DisplayProblem{DisplayProblem::Kind::FewColours, display, root->root_depth};
    for (auto depth = xcb_screen_allowed_depths_iterator(root); depth.rem != 0;
         xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
             xcb_visualtype_next(&visual))
            if (visual.data->visual_id == root->root_visual)
                return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                           ? std::nullopt
                           : std::optional(
                                 DisplayProblem{DisplayProblem::Kind::NoTrueColour, display});
    return DisplayProblem{DisplayProblem::Kind::NoTrueColour, display};
}

// While it is set, an exit() comes from the toolkit, which makes one when it loses its display.
bool g_inEventLoop = false;

std::function<void()> &displayLostHandler()
{
    // A static, as the exit handlers may run after the Application is gone.
    static std::function<void()> handler;
    return handler;
}

void callDisplayLostHandler()
{
    if (g_inEventLoop && displayLostHandler())
        displayLostHandler()();
}

void onSignal(int)
{
    // Another thread may take the signal in the middle of a call that reads errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// From here on SIGTERM, SIGINT and SIGHUP only leave a byte in the pipe, which the event loop
// reads once it runs: a signal that lands while the toolkit starts, before any window, still ends
// the program through its exit path.
void catchTerminationSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// Set by a quit asked for while no event loop of the program runs, when the toolkit would drop it:
// the next runEventLoop() then returns at once.
bool g_quitAsked = false;

int &prepareEnvironment(int &argc)
{
    catchTerminationSignals();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return argc;
}

} // namespace

class Application::Impl {
public:
    Impl(int &argc, char **argv)
        : app(prepareEnvironment(argc), argv)
    {
        // A write to an X server that has just gone away must fail, not kill the program, so the
        // toolkit can end it through its exit path and the record is saved.
        std::signal(SIGPIPE, SIG_IGN);
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(QStringLiteral("tumbo"));
        QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
        QApplication::setDesktopFileName(QStringLiteral("org.example.tumbo"));
        watchSignals();
    }

    ~Impl()
    {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
    }

    void watchSignals()
    {
        if (g_signalPipe[0] < 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (termination)
                termination();
            else
                terminationPending = true;
        });
    }

    void setTermination(const std::function<void()> &handler)
    {
        termination = handler;
        if (terminationPending) {
            terminationPending = false;
            termination();
        }
    }

    QApplication app;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> termination;
    // A signal read before the program said what a signal does.
    bool terminationPending = false;
};

Application::Application(int &argc, char **argv)
    : m_impl(std::make_unique<Impl>(argc, argv))
{}

Application::~Application() = default;

void Application::onTermination(const std::function<void()> &handler)
{
    m_impl->setTermination(handler);
}

void Application::onSessionCheckpoint(const std::function<void()> &handler)
{
    // Asked before the session ends and at every checkpoint alike, so it must not end the program.
    QObject::connect(&m_impl->app, &QGuiApplication::commitDataRequest, &m_impl->app,
                     [handler](QSessionManager &) { handler(); });
}

void Application::onDisplayLost(const std::function<void()> &handler)
{
    displayLostHandler() = handler;
    static const bool registered = std::atexit(callDisplayLostHandler) == 0;
    static_cast<void>(registered);
}

std::optional<DisplayProblem> Application::displayProblem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Without a choice of the user's, the program runs on X11, under Wayland too.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return DisplayProblem{DisplayProblem::Kind::NotSet, {}};
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return DisplayProblem{DisplayProblem::Kind::Refused, display.toStdString()};
    }
    std::optional<DisplayProblem> colours =
        colourProblem(connection, screenNumber, display.toStdString());
    xcb_disconnect(connection);
    return colours;
}

void Application::runEventLoop()
{
    g_inEventLoop = true;
    if (!g_quitAsked)
        QApplication::exec();
    g_quitAsked = false;
    g_inEventLoop = false;
}

void Application::quitEventLoop()
{
    // The toolkit ignores an exit() while none of its loops runs.
    g_quitAsked = true;
    QApplication::exit(0);
}

} // namespace platform
