#pragma once

#include <chrono>
#include <functional>

// Runs the application's event loop until `done` is true, checking every millisecond. Gives up
// after `limit` and returns false, so a broken channel or worker fails its test instead of
// hanging it.
bool runEventLoopUntil(const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));
