#include <QApplication>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Tests of what the program sends to an X server run against a real one: an Xvfb of their own,
// started before the application object connects to it and ended with the run.
int main(int argc, char **argv)
{
    int numberPipe[2];
    if (pipe(numberPipe) != 0)
        return 2;
    const pid_t server = fork();
    if (server == 0) {
        close(numberPipe[0]);
        const std::string fd = std::to_string(numberPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    // The server writes its display number once it listens, ended by a line feed.
    std::string number;
    char c = 0;
    while (server > 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(numberPipe[0]);
    if (c != '\n' || number.empty()) {
        std::fputs("cannot start Xvfb\n", stderr);
        return 2;
    }
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return status;
}
