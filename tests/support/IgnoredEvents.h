#pragma once

#include "platform/PetWindow.h"

// A pet window's events for tests that drive the window itself: every one is ignored, and a test
// overrides the few it needs.
class IgnoredEvents : public platform::PetWindowEvents {
public:
    void OnPaint(platform::FramePainter &) override {}
    void OnTimer(int) override {}
    void OnLButtonDown(platform::Point) override {}
    void OnLButtonUp(platform::Point) override {}
    void OnMouseMove(platform::Point) override {}
    void OnMouseLeave() override {}
    void OnLButtonDblClk(platform::Point) override {}
    void OnRButtonUp(platform::Point) override {}
    bool PreTranslateMessage(platform::Key) override { return false; }
    void OnCommand(int) override {}
    void OnClose() override {}
};
