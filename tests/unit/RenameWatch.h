#pragma once

#include <functional>

// Calls `watch` with the new name of every file this test program renames, right after the
// rename, for as long as the object lives. The position record lands in its file by such a
// rename, so a test sees the program as it is at that very moment.
class RenameWatch {
public:
    explicit RenameWatch(std::function<void(const char *target)> watch);
    ~RenameWatch();
    RenameWatch(const RenameWatch &) = delete;
    RenameWatch &operator=(const RenameWatch &) = delete;
};
