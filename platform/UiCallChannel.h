#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace platform {

// Runs calls from another thread on the UI thread and makes the caller wait for each one, like a
// sent window message. The UI thread serves them from its event loop, and also while it waits
// in serveUntil(), which needs no nested event loop and so cannot deadlock against a caller that
// is waiting inside call().
class UiCallChannel : public QObject {
    Q_OBJECT
public:
    // Created on the UI thread, which must run a Qt event loop.
    UiCallChannel();
    ~UiCallChannel() override;

    // Any thread but the UI thread: runs `work` on the UI thread and returns when it has run.
    // On the UI thread itself the work runs at once.
    void call(const std::function<void()> &work);

    // UI thread: serves calls until `done()` is true. `done` is checked after every call and
    // whenever wake() is called.
    void serveUntil(const std::function<bool()> &done);

    // Any thread: makes serveUntil() check its condition again.
    void wake();

private:
    struct Pending;
    void serveQueued();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Pending>> m_queue;
    int m_eventFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Qt::HANDLE m_uiThread;
};

} // namespace platform
