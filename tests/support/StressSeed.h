#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

// The seed of a stress run: TUMBO_STRESS_SEED when set, so a failing run can be repeated, else a
// fresh one, printed either way.
inline std::uint32_t stressSeed()
{
    const char *seedText = std::getenv("TUMBO_STRESS_SEED");
    const auto seed = seedText != nullptr
                          ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10))
                          : std::random_device{}();
    std::printf("stress seed %u (set TUMBO_STRESS_SEED to repeat)\n", seed);
    return seed;
}

// Keeps the current thread busy without sleeping, as a UI thread handling other events would.
inline void spin(std::chrono::microseconds length)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
    }
}
