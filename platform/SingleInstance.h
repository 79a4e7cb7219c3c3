#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// One pet a folder: two pets in one folder would show one above the other and each write the
// record at its end, the last one's winning over what the user dragged. The first start in a
// folder holds a name the system lets go of with the process, so a pet that was killed stops no
// later start; a later start finds the name and asks that pet to show itself.
class SingleInstance {
public:
    // Claims the current folder for this process, calling `showAsked` on the UI thread whenever a
    // later start in the folder asks to see the pet. Null when another pet holds the folder; it
    // has then been asked to show itself. Where the system gives no such name, the start goes on
    // as if it were the only one.
    static std::unique_ptr<SingleInstance> claim(std::function<void()> showAsked);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    class Impl;
    explicit SingleInstance(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

// The folder's part of the name: FNV-1a over the bytes of its canonical path, in 16 hex digits,
// so that any path fits the system's short names and the same folder always gives the same one.
inline std::string folderKey(std::string_view canonicalPathBytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : canonicalPathBytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        key[static_cast<std::size_t>(i)] = kDigits[hash & 0xFu];
    return key;
}

} // namespace platform
