/*
 * Creates the pipe in the constructor and takes it away in the destructor, once for Windows and
 * once for POSIX. Both constructors throw when the system refuses.
 */
#include "SilentPipe.h"

#include <stdexcept>

#ifdef _WIN32
#include <atomic>
#include <string>
#include <windows.h>

SilentPipe::SilentPipe(const std::filesystem::path &place)
{
    // The process id and this running number keep apart the pipes of two objects given the same
    // file name.
    static std::atomic<unsigned> counter{0};
    m_path = L"\\\\.\\pipe\\tumbo-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(counter++) + L"-" + place.filename().wstring();
    // One instance, waiting for its client: the one open of it succeeds at once, and only a
    // read would wait.
    m_server = ::CreateNamedPipeW(m_path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                  PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (m_server == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create a named pipe");
}

SilentPipe::~SilentPipe()
{
    ::CloseHandle(m_server);
}
#else
#include <sys/stat.h>

SilentPipe::SilentPipe(const std::filesystem::path &place)
    : m_path(place)
{
    // mkfifo fails on a path that exists, so no file already there is replaced.
    if (::mkfifo(place.c_str(), 0600) != 0)
        throw std::runtime_error("cannot create a FIFO");
}

SilentPipe::~SilentPipe()
{
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}
#endif
