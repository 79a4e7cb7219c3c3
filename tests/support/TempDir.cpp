/*
 * Makes a randomly named directory, lets tests put files in it, and deletes the whole tree at the
 * end. The constructor throws when it cannot get a directory, while the destructor passes over
 * errors, since it must not throw.
 */
#include "TempDir.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

TempDir::TempDir()
{
    // A name nobody else picks, made by creating it: creation fails for a name already taken.
    // Only its owner may enter it, as with mkdtemp.
    std::random_device device;
    std::mt19937_64 random(
        device() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("tumbo-test-" + std::to_string(random() % 1000000000));
        // False means the directory already exists, and another name is tried.
        if (std::filesystem::create_directory(candidate)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken rights away from the directory, and without them its entries could not
    // be removed.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void TempDir::writeFile(const std::filesystem::path &name, const std::string &bytes) const
{
    // A missing subfolder is not created: the open fails and the check below throws.
    std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + name.string());
}
