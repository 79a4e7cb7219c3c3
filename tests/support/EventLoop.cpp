#include "EventLoop.h"

#include <QCoreApplication>
#include <QTimer>

bool runEventLoopUntil(const std::function<bool()> &done)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&done] {
        if (done())
            QCoreApplication::quit();
    });
    poll.start(1);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec() == 0;
}
