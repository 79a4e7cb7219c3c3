/*
 * Keeps a toolkit menu and an index of its items by number, so that an item appended under a
 * number can be checked by it later and is what track() reports when the user picks it.
 */
#include "platform/PopupMenu.h"

#include <QAction>
#include <QMenu>

#include <map>

namespace platform {

class PopupMenu::Impl {
public:
    QMenu menu;
    std::map<int, QAction *> actions;
};

PopupMenu::PopupMenu()
    : m_impl(std::make_unique<Impl>())
{}
PopupMenu::~PopupMenu() = default;

void PopupMenu::appendItem(int id, std::u16string_view label)
{
    QAction *action = m_impl->menu.addAction(
        QString::fromUtf16(label.data(), static_cast<qsizetype>(label.size())));
    action->setData(id);
    m_impl->actions[id] = action;
}

void PopupMenu::appendSeparator()
{
    m_impl->menu.addSeparator();
}

void PopupMenu::checkItem(int id, bool checked)
{
    const auto it = m_impl->actions.find(id);
    if (it == m_impl->actions.end())
        return;
    it->second->setCheckable(true);
    it->second->setChecked(checked);
}

int PopupMenu::track(Point screenPos)
{
    const QAction *chosen = m_impl->menu.exec(QPoint(screenPos.x, screenPos.y));
    // exec() gives null when the menu closes without a choice, which comes back as 0.
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace platform
