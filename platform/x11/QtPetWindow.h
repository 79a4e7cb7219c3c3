#pragma once

#include "platform/PetWindow.h"

class QWidget;

namespace platform {

// The pet window's toolkit widget, for the toolkit code that opens dialogs over it and for tests
// that drive it.
QWidget *toolkitWidget(const PetWindow &window);

} // namespace platform
