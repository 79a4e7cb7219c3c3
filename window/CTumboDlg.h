#pragma once

#include "animation/AnimationWindow.h"
#include "catalogue/GifCatalogue.h"
#include "platform/Icon.h"
#include "platform/PetWindow.h"
#include "platform/TrayIcon.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace animation {
class AnimationWorker;
} // namespace animation

namespace platform {
class PopupMenu;
class ScreenWatcher;
class SessionWatcher;
class UiCallChannel;
} // namespace platform

namespace window {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int ID_MENU_EXIT = 40007;
inline constexpr int ID_MENU_TOPMOST = 40008;
inline constexpr int ID_MENU_SHOWHIDE = 40009;
inline constexpr int ID_MENU_CONTACT = 40010;
inline constexpr int ID_MENU_HELP = 40011;

inline constexpr int TIMER_REPAINT = 1;
inline constexpr int kRepaintPeriodMs = 360;
// The latest the tray icon comes after the window is shown, while the first frame is prepared.
inline constexpr int TIMER_TRAY_DUE = 2;
inline constexpr int kTrayDueMs = 250;
inline constexpr int IDC_TRAY_ICON = 102;
inline constexpr std::uint32_t kBackgroundRgb = 0xFEFEFE;
inline constexpr int kHoverRepaintWidth = 36;
// The blank window's size: 320 x 200 dialog units at 6 x 12 pixel base units.
inline constexpr int kBlankWidth = 480;
inline constexpr int kBlankHeight = 300;

// The pet window: the mascot on the desktop, its tray icon, gestures, menus and commands. It
// owns the picture catalogue and the saved position, and plays pictures through the worker.
class CTumboDlg final : public platform::PetWindowEvents, public animation::AnimationWindow {
public:
    // `pictureFolder`: the folder the program plays when it is its mascot folder, which the
    // About box names; empty for the current folder of a terminal's run. `failuresOnDesktop`:
    // a failure that ends the program is shown on the desktop too, for a user who started it
    // from a menu and sees no terminal.
    explicit CTumboDlg(std::u16string pictureFolder = {}, bool failuresOnDesktop = false);
    ~CTumboDlg() override;
    CTumboDlg(const CTumboDlg &) = delete;
    CTumboDlg &operator=(const CTumboDlg &) = delete;

    // Creates the window, runs it until EndDialog() and destroys it; returns EndDialog's result.
    int DoModal();
    // Ends the run of DoModal() with `result`.
    void EndDialog(int result);
    // 0, or 1 when no picture of the catalogue could be opened.
    int exitStatus() const { return m_nExitStatus; }
    // For a session manager's checkpoint: OnSessionCheckpoint() of the running dialog, if any.
    static void checkpointRun();
    // For the display going away: OnDisplayLost() of the running dialog, if any.
    static void displayLostRun();
    // For a later start in the folder: OnShowRequested() of the running dialog, if any.
    static void showRequestedRun();

    // Creation and the steps DoModal() runs around them; the tests drive them directly.
    void Create();
    bool OnInitDialog();
    void ShowAfterInit();
    // The tray icon and the session watch, once a run: with the first frame, at the latest
    // TIMER_TRAY_DUE after the window is shown.
    void AddTrayIconAndSessionWatch();
    void OnDestroy();
    // Saves the record as the exit would, and goes on running.
    void OnSessionCheckpoint();
    // Stops the worker and saves the record as the exit would, for a run the process ends
    // without returning from; the window and the tray icon are left alone, as the display they
    // were on may be gone.
    void OnDisplayLost();
    // Another start in the folder asked to see the pet: it shows, hidden or not, in front.
    void OnShowRequested();

    // Window messages.
    void OnPaint(platform::FramePainter &painter) override;
    void OnTimer(int id) override;
    void OnLButtonDown(platform::Point client) override;
    void OnLButtonUp(platform::Point client) override;
    void OnMouseMove(platform::Point client) override;
    void OnMouseLeave() override;
    void OnLButtonDblClk(platform::Point client) override;
    void OnRButtonUp(platform::Point client) override;
    bool PreTranslateMessage(platform::Key key) override;
    void OnCommand(int id) override;
    void OnClose() override;
    // A click on the tray icon `id`: a left press shows or hides the pet, a right release opens
    // the tray menu; 1 when the icon is not the program's.
    int OnTrayNotify(int id, platform::TrayClick click);
    // The primary screen was replaced or resized, or its scale changed: the pet shows at the
    // user's place, pulled inside the screen while it does not fit there.
    void OnDisplayChange() override;

    // Commands.
    void OnToggleTopmost();
    void OnToggleShow();
    void OnContactAuthor();
    void OnHelpAbout();
    void OnExitPet();

    // The menus as they are shown.
    static void buildContextMenu(platform::PopupMenu &menu);
    static void buildTrayMenu(platform::PopupMenu &menu, bool petVisible);

    bool isPetVisible() const;
    platform::PetWindow &window() { return *m_window; }

    // The pet window as the animation worker sees it.
    animation::PlacementContext placementContext() override;
    void moveWindow(int x, int y, int width, int height) override;
    void setForegroundWindow() override;
    void presentFrame(const animation::FrameHandOff &frame) override;
    bool presentFrameFromWorker(const animation::FrameHandOff &frame) override;
    bool setWindowRgn(const platform::Region &shape);
    void releaseFrames() override;
    void animationFailed(const std::u16string &name, image::ImageStatus status) override;

private:
    // The unit tests read the playing slot where no behaviour shows it yet.
    friend class CTumboDlgProbe;

    void writePositionRecord();
    // Pauses the worker and the repaint while nobody can see the pet, and resumes them after.
    void followSight();
    bool hasUserPlace() const { return m_nPosX >= 0 && m_nPosY >= 0; }
    // Puts the window at `shown`, noting whether it is the user's place.
    void showAt(const platform::Rect &shown, platform::Placing placing);
    // The exit paths save the record whenever the window's position is the user's: a picture has
    // played, or the folder holds none and the blank box is what the user sees and may have
    // moved. While the folder's pictures are still being prepared, or all have failed, the
    // position is only where the box was put, and writing it would lose the one saved last time.
    void writePositionRecordIfPlaced();
    bool startSlot(int slot);
    int filledSlotCount() const;

    // The user's place: where a drag left the pet, or the saved place read at the start (or,
    // with none, where the first picture opened). The record keeps it.
    std::int32_t m_nPosX = -1;
    std::int32_t m_nPosY = -1;
    // Where the pet stands instead of the user's place, while the screen has no room there.
    std::optional<platform::Point> m_ptShownElsewhere;
    std::int32_t m_nCurPicture = 0;
    catalogue::GifNameTable m_szGifNames{};
    platform::Icon m_hIcon;
    bool m_bTopmost = true;
    std::uint32_t m_brBack = kBackgroundRgb;
    bool m_bDragging = false;
    bool m_bTracking = false;
    bool m_bHoverPainted = false;
    platform::Point m_ptDragAnchor{0, 0};
    platform::TrayIcon m_nid;

    std::unique_ptr<platform::PetWindow> m_window;
    std::unique_ptr<platform::UiCallChannel> m_channel;
    // After the channel, so it is stopped while the channel still serves its calls.
    std::unique_ptr<animation::AnimationWorker> m_worker;
    std::unique_ptr<platform::ScreenWatcher> m_screenWatcher;
    std::unique_ptr<platform::SessionWatcher> m_sessionWatcher;
    // Nobody can see the desktop: the session is locked, or the display off.
    bool m_bSessionUnseen = false;
    // The dialog inside DoModal(), if any.
    static CTumboDlg *s_pRunning;
    int m_nResult = IDCANCEL;
    int m_nExitStatus = 0;
    // The first frame shows the window, so no blank rectangle flashes before the picture.
    bool m_bShowOnFirstFrame = false;
    // The tray icon and the session watch are still to come (see ShowAfterInit).
    bool m_bTrayDue = false;
    // The worker and the repaint timer run: someone may see the pet.
    bool m_bWorking = true;
    // Slots that failed to open since a frame was last shown; when every filled slot has, none
    // can play and the program ends.
    std::bitset<catalogue::kGifSlotCount> m_failedSlots;
    // Why each of those slots failed.
    std::array<image::ImageStatus, catalogue::kGifSlotCount> m_failedStatus{};
    // A frame of some picture has been shown in this run.
    bool m_bPlayed = false;
    // The catalogue holds at least one picture.
    bool m_bHasPictures = false;
    std::u16string m_strPictureFolder;
    bool m_bFailuresOnDesktop = false;
    // The user has been told that "config.ini" is not ours to write.
    bool m_bToldRecordNotOurs = false;
};

} // namespace window
