#pragma once

#include <memory>
#include <utility>

namespace platform {

// The program's icon as the window system holds it, in every size it is drawn at: a handle the
// core keeps and hands back, whose pixels only the backend reads.
class Icon {
public:
    // What the backend keeps of the icon; each backend defines it.
    struct Pixels;

    Icon() = default;
    explicit Icon(std::shared_ptr<const Pixels> pixels)
        : m_pixels(std::move(pixels))
    {}
    bool isNull() const { return m_pixels == nullptr; }
    const Pixels *pixels() const { return m_pixels.get(); }

private:
    std::shared_ptr<const Pixels> m_pixels;
};

// The application icon.
Icon applicationIcon();

} // namespace platform
