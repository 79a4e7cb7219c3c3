#include "DesktopActions.h"
#include "IgnoredEvents.h"
#include "platform/AboutBox.h"
#include "platform/FailureMessage.h"
#include "platform/PetWindow.h"
#include "platform/PopupMenu.h"
#include "platform/UiCallChannel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {} // namespace

// The worker's calls go on while the UI thread is inside a modal loop of the system's: every frame
// of the Windows program goes through the UI thread, and the menus and the About box must not
// stop the animation or leave the worker waiting.
TEST(ModalLoopCalls, CallsFromAnotherThreadAreServedInsideEachModalLoopOfTheProgram)
{
    struct Case {
        const char *what;
        std::function<void(platform::PetWindow &)> run;
    };
    const Case cases[] = {
        {"a popup menu",
         [](platform::PetWindow &) {
             platform::PopupMenu menu;
             menu.appendItem(1, u"item");
             menu.track({100, 100});
         }},
        {"the About box",
         [](platform::PetWindow &owner) {
             platform::runAboutBox({u"About", u"name", u"credit", u"usage", u"OK"}, owner);
         }},
        {"a message box",
         [](platform::PetWindow &) {
             platform::showFailure(u"tumbo", u"text");
         }},
    };
    // As many calls as frames of a few seconds' play.
    constexpr int kCallsInside = 50;
    // The owner the About box disables, which answers none of its events.
    IgnoredEvents events;
    platform::PetWindow owner(events, 0xFEFEFE);
    owner.moveWindow(200, 200, 64, 64);
    owner.show(platform::Activation::Activate);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::UiCallChannel channel;
        bool inside = false; // UI thread only
        int servedInside = 0;
        std::atomic<bool> modalReturned = false;
        std::atomic<bool> callerEnded = false;

        std::thread caller([&] {
            while (!modalReturned)
                // A loop told to end may serve a few more calls before it returns, the more so
                // on a busy machine: only the calls that made it end are counted.
                channel.call([&] {
                    if (inside && servedInside < kCallsInside && ++servedInside == kCallsInside)
                        endModalLoop();
                });
            callerEnded = true;
            channel.wake();
        });
        {
            // Ends a modal loop that does not serve the calls, so the case fails instead of
            // hanging.
            const ModalSpell giveUp(30s, nullptr);
            inside = true;
            c.run(owner);
            inside = false;
            EXPECT_FALSE(giveUp.ended()) << "the modal loop served no call for 30 s";
        }
        modalReturned = true;
        channel.serveUntil([&callerEnded] { return callerEnded.load(); });
        caller.join();

        EXPECT_EQ(servedInside, kCallsInside);
    }
}
