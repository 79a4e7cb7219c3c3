#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kUsage = "Usage: tumbo\n"
                               "A desktop mascot: plays the GIF pictures of the current directory.\n";

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("tumbo 1.0.0.1\n", stdout);
        return 0;
    }
    std::fputs(kUsage, argc > 1 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
    return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
}
