#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the process with a failure when the thread it watches makes no progress for `limit`, so a
// deadlock fails the run, saying where it stuck, instead of hanging it. The limit is generous:
// it catches a hang, not a slow machine.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_limit(limit)
        , m_thread([this] { watch(); })
    {}

    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // The watched thread goes on, to what `doing` says.
    void progress(std::string doing)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_doing = std::move(doing);
            ++m_progress;
        }
        m_changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_ended) {
            const unsigned long long seen = m_progress;
            if (m_changed.wait_for(lock, m_limit,
                                   [this, seen] { return m_ended || m_progress != seen; }))
                continue;
            std::fprintf(stderr, "watchdog: no progress for %lld s while %s\n",
                         static_cast<long long>(m_limit.count()), m_doing.c_str());
            // The seed and the counts printed so far must reach the log before the process ends.
            std::fflush(nullptr);
            std::_Exit(3);
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_doing = "starting";
    unsigned long long m_progress = 0;
    bool m_ended = false;
    std::thread m_thread;
};
