#include "platform/EventLoopSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// An eventfd that the toolkit's loop watches: a write from any thread makes it readable, and one
// read takes every signal raised until then.
class EventFdSignal final : public EventLoopSignal {
public:
    explicit EventFdSignal(std::function<void()> onSignal)
        : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_onSignal(std::move(onSignal))
    {
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "eventfd");
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            eventfd_t signals = 0;
            eventfd_read(m_fd, &signals);
            m_onSignal();
        });
    }

    ~EventFdSignal() override
    {
        m_notifier.reset();
        ::close(m_fd);
    }

    EventFdSignal(const EventFdSignal &) = delete;
    EventFdSignal &operator=(const EventFdSignal &) = delete;

    void raise() override { eventfd_write(m_fd, 1); }

private:
    int m_fd;
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<EventLoopSignal> EventLoopSignal::create(std::function<void()> onSignal)
{
    return std::make_unique<EventFdSignal>(std::move(onSignal));
}

} // namespace platform
