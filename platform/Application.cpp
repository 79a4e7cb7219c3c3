#include "Application.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

int g_signalPipe[2] = {-1, -1};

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
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(g_signalPipe[1], &byte, 1);
}

int &prepareEnvironment(int &argc)
{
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
    }

    ~Impl()
    {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
    }

    void watchSignals(const std::function<void()> &handler)
    {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [handler] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            handler();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaction(sig, &action, nullptr);
    }

    QApplication app;
    std::unique_ptr<QSocketNotifier> notifier;
};

Application::Application(int &argc, char **argv)
    : m_impl(std::make_unique<Impl>(argc, argv))
{}

Application::~Application() = default;

void Application::onTermination(const std::function<void()> &handler)
{
    m_impl->watchSignals(handler);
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

std::optional<std::string> Application::displayProblem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Without a choice of the user's, the program runs on X11, under Wayland too.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return std::string("cannot connect to the X display: DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return "cannot connect to the X display '" + display.toStdString() + "'";
    return std::nullopt;
}

void Application::runEventLoop()
{
    g_inEventLoop = true;
    QApplication::exec();
    g_inEventLoop = false;
}

void Application::quitEventLoop()
{
    QApplication::exit(0);
}

} // namespace platform
