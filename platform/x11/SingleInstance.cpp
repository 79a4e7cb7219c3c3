#include "platform/SingleInstance.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// An abstract socket: a name the kernel drops with the last process that holds it, which leaves
// no file in the user's folder or anywhere else. Keyed by the user, as the abstract names are
// shared by every user of the machine, and by the folder.
sockaddr_un socketAddress(socklen_t &length)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(".", error);
    if (error)
        folder = std::filesystem::current_path(error);
    const std::string name = "tumbo-" + std::to_string(getuid()) + "-" + folderKey(folder.native());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading zero byte makes the name abstract.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// Asks the pet that holds `address` to show itself; false when none answers.
bool askToShow(const sockaddr_un &address, socklen_t length)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    close(fd);
    return connected;
}

} // namespace

class SingleInstance::Impl final : public QObject {
public:
    Impl(int fd, std::function<void()> showAsked)
        : m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
        , m_showAsked(std::move(showAsked))
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { answer(); });
    }
    ~Impl() override { close(m_fd); }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

private:
    void answer()
    {
        const int peer = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            return;
        // Only the user's own starts may call the pet up.
        ucred credentials{};
        socklen_t size = sizeof credentials;
        const bool ours = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                          credentials.uid == getuid();
        close(peer);
        if (ours)
            m_showAsked();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<void()> m_showAsked;
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(std::function<void()> showAsked)
{
    socklen_t length = 0;
    const sockaddr_un address = socketAddress(length);
    // Two starts at once: one binds the name, and the other finds it bound; a pet that binds it
    // and has not listened yet is waited for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        if (bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 &&
            listen(fd, 8) == 0)
            return std::make_unique<SingleInstance>(
                std::make_unique<Impl>(fd, std::move(showAsked)));
        const int error = errno;
        close(fd);
        if (error != EADDRINUSE)
            break;
        if (askToShow(address, length))
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::make_unique<SingleInstance>(nullptr);
}

} // namespace platform
