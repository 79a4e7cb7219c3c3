#pragma once

#include <filesystem>

// A pipe that nobody ever writes to, at a path the file layer can be given: an ordinary read of
// it waits for ever. On Linux it is a FIFO at `place`; on Windows, where a pipe cannot sit in a
// folder, it is a named pipe (\\.\pipe\...) named after `place`, for one open, held by this
// object as its server.
class SilentPipe {
public:
    explicit SilentPipe(const std::filesystem::path &place);
    ~SilentPipe();
    SilentPipe(const SilentPipe &) = delete;
    SilentPipe &operator=(const SilentPipe &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
#ifdef _WIN32
    void *m_server = nullptr;
#endif
};
