/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor gives
 * the child the write end as descriptor 3 and reads digits up to the newline; an empty answer
 * counts as a failed start, and a child already spawned is then killed and reaped before the
 * throw. The destructor asks the server to end and waits until it has.
 */
#include "XvfbServer.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The server writes its display number and a newline once it takes connections.
std::string readDisplayNumber(int fd)
{
    // Applies to each wait for a byte, not to the whole number.
    constexpr int kStartLimitMs = 20000;
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kStartLimitMs);
        if (polled < 0 && errno == EINTR)
            continue;
        // A timeout drops the digits read so far, so half a number is not taken for a display.
        if (polled <= 0)
            return {};
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return number;
        number.push_back(c);
    }
}

} // namespace

XvfbServer::XvfbServer(const std::string &screen)
{
    std::array<int, 2> pipe{};
    // O_CLOEXEC closes both ends when the child starts; the copy made at descriptor 3 does not
    // carry the flag.
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end is the only descriptor the server keeps besides its standard ones, which
    // go nowhere: its messages would drown the test's.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // With the parent's write end closed, a server that dies early gives end of file at once
    // instead of a full timeout.
    const std::string number = spawned == 0 ? readDisplayNumber(pipe[0]) : std::string();
    ::close(pipe[0]);
    if (number.empty()) {
        if (spawned == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        throw std::runtime_error("Xvfb did not start");
    }
    m_display = ":" + number;
}

XvfbServer::~XvfbServer()
{
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}
