#pragma once

#include "PetWindow.h"

#include <memory>
#include <string_view>

namespace platform {

// A popup menu built at each use: items with command ids, separators and check marks.
class PopupMenu {
public:
    PopupMenu();
    ~PopupMenu();
    PopupMenu(const PopupMenu &) = delete;
    PopupMenu &operator=(const PopupMenu &) = delete;

    void appendItem(int id, std::u16string_view label);
    void appendSeparator();
    void checkItem(int id, bool checked);

    // Shows the menu with its top-left corner at `screenPos` and returns when it has closed:
    // the chosen item's id, or 0 when the menu was dismissed.
    int track(Point screenPos);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
