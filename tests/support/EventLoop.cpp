#include "EventLoop.h"

#include <QCoreApplication>
#include <QTimer>

bool runEventLoopUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&done] {
        if (done())
            QCoreApplication::quit();
    });
    poll.start(1);
    // Owned by this call, so the limit ends with it and cannot end a later wait.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(limit);
    return QCoreApplication::exec() == 0;
}
