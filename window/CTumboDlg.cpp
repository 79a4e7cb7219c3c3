#include "CTumboDlg.h"

#include "CAboutDlg.h"
#include "DragClamp.h"
#include "Texts.h"
#include "animation/AnimationWorker.h"
#include "catalogue/PositionRecord.h"
#include "image/Image.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/FailureMessage.h"
#include "platform/PopupMenu.h"
#include "platform/ScreenWatcher.h"
#include "platform/SessionWatcher.h"
#include "platform/UiCallChannel.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace window {

#ifndef TUMBO_CONTACT_URL
#define TUMBO_CONTACT_URL "https://example.org/tumbo/contact"
#endif

CTumboDlg::CTumboDlg(std::u16string pictureFolder, bool failuresOnDesktop)
    : m_hIcon(platform::applicationIcon())
    , m_strPictureFolder(std::move(pictureFolder))
    , m_bFailuresOnDesktop(failuresOnDesktop)
{}

CTumboDlg::~CTumboDlg()
{
    if (m_window)
        OnDestroy();
    if (m_worker)
        animation::setAnimationWorker(nullptr);
}

CTumboDlg *CTumboDlg::s_pRunning = nullptr;

int CTumboDlg::DoModal()
{
    Create();
    OnInitDialog();
    ShowAfterInit();
    s_pRunning = this;
    platform::Application::runEventLoop();
    s_pRunning = nullptr;
    OnDestroy();
    m_window.reset();
    return m_nResult;
}

void CTumboDlg::checkpointRun()
{
    if (s_pRunning != nullptr)
        s_pRunning->OnSessionCheckpoint();
}

void CTumboDlg::displayLostRun()
{
    if (s_pRunning != nullptr)
        s_pRunning->OnDisplayLost();
}

void CTumboDlg::showRequestedRun()
{
    if (s_pRunning != nullptr)
        s_pRunning->OnShowRequested();
}

void CTumboDlg::OnShowRequested()
{
    if (!isPetVisible())
        OnToggleShow();
    else
        m_window->setForeground();
}

void CTumboDlg::OnSessionCheckpoint()
{
    writePositionRecordIfPlaced();
}

void CTumboDlg::OnDisplayLost()
{
    // The worker's pending window calls are dropped once it is asked to stop, so none reaches
    // the display.
    animation::StopAnimation();
    writePositionRecordIfPlaced();
}

void CTumboDlg::EndDialog(int result)
{
    m_nResult = result;
    platform::Application::quitEventLoop();
}

void CTumboDlg::Create()
{
    m_window = std::make_unique<platform::PetWindow>(*this, m_brBack);
    m_window->moveWindow(0, 0, kBlankWidth, kBlankHeight);
    m_channel = std::make_unique<platform::UiCallChannel>();
    m_worker = std::make_unique<animation::AnimationWorker>(*this, *m_channel);
    animation::setAnimationWorker(m_worker.get());
    m_screenWatcher = std::make_unique<platform::ScreenWatcher>([this] { OnDisplayChange(); });
}

bool CTumboDlg::OnInitDialog()
{
    m_bDragging = false;
    m_bTracking = false;
    m_bHoverPainted = false;
    m_window->setTimer(TIMER_REPAINT, kRepaintPeriodMs);

    m_nPosX = -1;
    m_nPosY = -1;
    m_nCurPicture = 0;
    m_bHasPictures = catalogue::LoadGifList(m_szGifNames);
    if (m_bHasPictures) {
        if (const auto record = catalogue::PositionRecord::read(catalogue::kPositionFileName)) {
            m_nPosX = record->x;
            m_nPosY = record->y;
            m_nCurPicture = catalogue::selectSlot(m_szGifNames, record->picture);
        }
        if (!startSlot(m_nCurPicture))
            return false;
    }
    m_window->setTopmost(platform::Topmost::On);
    return true;
}

void CTumboDlg::ShowAfterInit()
{
    // Centred in the work area as a new dialog is; a worker then places it by the picture.
    const platform::Rect work = platform::primaryWorkArea();
    const platform::Rect rect = m_window->windowRect();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    m_window->moveWindow(work.left + (work.right - work.left - width) / 2,
                         work.top + (work.bottom - work.top - height) / 2, width, height);
    m_bTrayDue = true;
    if (animation::g_hAnimThread.joinable()) {
        m_bShowOnFirstFrame = true;
        // The tray icon and the session watch cost the toolkit several milliseconds, spent
        // talking to the tray and the session bus: they come once the first frame is on its way
        // to the screen, so the pet shows as soon as a bare window would, or after a moment when
        // the picture takes long to prepare.
        m_window->setTimer(TIMER_TRAY_DUE, kTrayDueMs);
    } else {
        m_window->show(platform::Activation::Activate);
        AddTrayIconAndSessionWatch();
    }
}

void CTumboDlg::AddTrayIconAndSessionWatch()
{
    if (!std::exchange(m_bTrayDue, false))
        return;
    m_window->killTimer(TIMER_TRAY_DUE);
    m_nid.add(m_hIcon, uiText(UiText::TrayTip),
              [this](platform::TrayClick click) { OnTrayNotify(IDC_TRAY_ICON, click); });
    m_sessionWatcher = std::make_unique<platform::SessionWatcher>([this](bool seen) {
        m_bSessionUnseen = !seen;
        followSight();
    });
}

void CTumboDlg::OnDestroy()
{
    animation::StopAnimation();
    writePositionRecordIfPlaced();
    m_bTrayDue = false;
    m_window->killTimer(TIMER_TRAY_DUE);
    m_nid.remove();
    // It came with the icon, and its reports reach for the window, which goes next.
    m_sessionWatcher.reset();
}

void CTumboDlg::writePositionRecordIfPlaced()
{
    if (m_bPlayed || !m_bHasPictures)
        writePositionRecord();
}

void CTumboDlg::writePositionRecord()
{
    // While the screen has no room at the user's place the pet stands elsewhere, and the record
    // keeps the user's place. A window found anywhere else was moved there by someone else, and
    // where it stands is the user's place from now on.
    const platform::Rect rect = m_window->windowRect();
    if (!m_ptShownElsewhere || rect.left != m_ptShownElsewhere->x ||
        rect.top != m_ptShownElsewhere->y) {
        m_nPosX = rect.left;
        m_nPosY = rect.top;
        m_ptShownElsewhere.reset();
    }
    const auto written = catalogue::PositionRecord{m_nPosX, m_nPosY, m_nCurPicture}.write(
        catalogue::kPositionFileName);
    // Said once a run: the record is written at a switch, a checkpoint and the end.
    if (written == catalogue::PositionRecord::WriteResult::NotOurs &&
        !std::exchange(m_bToldRecordNotOurs, true))
        std::fputs(toUtf8(uiText(UiText::RecordNotOursLine)).c_str(), stderr);
}

bool CTumboDlg::startSlot(int slot)
{
    return animation::StartAnimation(m_szGifNames[static_cast<std::size_t>(slot)].data());
}

int CTumboDlg::filledSlotCount() const
{
    int count = 0;
    while (count < catalogue::kGifSlotCount && !catalogue::isSlotEmpty(m_szGifNames, count))
        ++count;
    return count;
}

void CTumboDlg::OnPaint(platform::FramePainter &painter)
{
    const std::lock_guard state(animation::g_csState);
    const std::lock_guard draw(animation::g_csDraw);
    // The frame the worker handed over is the one shown; the worker's image is not read here.
    if (animation::g_pCurImage == nullptr || animation::g_bAnimReady != 1)
        return;
    painter.drawHeldFrame();
}

void CTumboDlg::OnTimer(int id)
{
    if (id == TIMER_REPAINT)
        m_window->invalidate();
    else if (id == TIMER_TRAY_DUE)
        AddTrayIconAndSessionWatch();
}

bool CTumboDlg::PreTranslateMessage(platform::Key key)
{
    return key != platform::Key::Other;
}

void CTumboDlg::OnLButtonDown(platform::Point client)
{
    // The X server sends every pointer event to the pressed window until the button goes up,
    // which is the capture a drag needs.
    m_bDragging = true;
    m_ptDragAnchor = client;
}

void CTumboDlg::OnLButtonUp(platform::Point)
{
    m_bDragging = false;
}

void CTumboDlg::OnMouseMove(platform::Point client)
{
    // The window is told of every leave without asking; the flag keeps the one-request rule.
    m_bTracking = true;
    if (!m_bHoverPainted && client.x < kHoverRepaintWidth) {
        m_bHoverPainted = true;
        m_window->invalidate();
    }
    if (m_bDragging) {
        const platform::Rect moved = dragWindowRect(m_window->windowRect(), client, m_ptDragAnchor,
                                                    platform::primaryScreenRect());
        m_nPosX = moved.left;
        m_nPosY = moved.top;
        showAt(moved, platform::Placing::UserPlace);
        m_window->setMoveCursor();
    }
}

void CTumboDlg::OnMouseLeave()
{
    m_bTracking = false;
    m_bHoverPainted = false;
    m_bDragging = false;
}

void CTumboDlg::OnLButtonDblClk(platform::Point)
{
    {
        const std::lock_guard state(animation::g_csState);
        animation::g_bAnimReady = 0;
    }
    m_nCurPicture = catalogue::nextSlot(m_szGifNames, m_nCurPicture);
    if (animation::g_hAnimThread.joinable()) {
        animation::StopAnimation();
        writePositionRecord();
    }
    if (catalogue::isSlotEmpty(m_szGifNames, m_nCurPicture))
        return;
    startSlot(m_nCurPicture);
}

void CTumboDlg::buildContextMenu(platform::PopupMenu &menu)
{
    menu.appendItem(ID_MENU_TOPMOST, uiText(UiText::MenuTopmost));
    menu.appendItem(ID_MENU_CONTACT, uiText(UiText::MenuContact));
    menu.appendItem(ID_MENU_HELP, uiText(UiText::MenuHelp));
    menu.appendSeparator();
    menu.appendItem(ID_MENU_EXIT, uiText(UiText::MenuExit));
}

void CTumboDlg::buildTrayMenu(platform::PopupMenu &menu, bool petVisible)
{
    menu.appendItem(ID_MENU_SHOWHIDE, uiText(UiText::MenuShowHide));
    menu.appendItem(ID_MENU_CONTACT, uiText(UiText::MenuContact));
    menu.appendItem(ID_MENU_HELP, uiText(UiText::MenuHelp));
    menu.appendSeparator();
    menu.appendItem(IDOK, uiText(UiText::MenuExit));
    menu.checkItem(ID_MENU_SHOWHIDE, petVisible);
}

void CTumboDlg::OnRButtonUp(platform::Point)
{
    const platform::Point cursor = platform::cursorPos();
    platform::PopupMenu menu;
    buildContextMenu(menu);
    m_window->setForeground();
    // The chosen command arrives after the menu has closed, as a posted command.
    if (const int id = menu.track(cursor))
        m_window->postCommand(id);
}

int CTumboDlg::OnTrayNotify(int id, platform::TrayClick click)
{
    if (id != IDC_TRAY_ICON)
        return 1;
    if (click == platform::TrayClick::LeftPress) {
        OnToggleShow();
    } else if (click == platform::TrayClick::RightRelease) {
        const platform::Point cursor = platform::cursorPos();
        platform::PopupMenu menu;
        buildTrayMenu(menu, isPetVisible());
        m_window->setForeground();
        if (const int chosen = menu.track(cursor))
            m_window->postCommand(chosen);
    }
    return 0;
}

void CTumboDlg::OnDisplayChange()
{
    // A monitor unplugged, a smaller resolution or a higher scale may leave the pet where nobody
    // can reach it; a screen that grows back has room at the user's place again.
    if (!m_window)
        return;
    const platform::Rect rect = m_window->windowRect();
    const platform::Point user =
        hasUserPlace() ? platform::Point{m_nPosX, m_nPosY} : platform::Point{rect.left, rect.top};
    const platform::Rect shown = placeOnScreen(user, rect.right - rect.left, rect.bottom - rect.top,
                                               platform::primaryScreenRect());
    if (!hasUserPlace()) {
        m_nPosX = user.x;
        m_nPosY = user.y;
    }
    showAt(shown, platform::Placing::ForDisplay);
}

void CTumboDlg::showAt(const platform::Rect &shown, platform::Placing placing)
{
    if (shown.left == m_nPosX && shown.top == m_nPosY)
        m_ptShownElsewhere.reset();
    else
        m_ptShownElsewhere = platform::Point{shown.left, shown.top};
    const platform::Rect rect = m_window->windowRect();
    if (placing == platform::Placing::UserPlace || shown.left != rect.left ||
        shown.top != rect.top || shown.right != rect.right || shown.bottom != rect.bottom)
        m_window->moveWindow(shown.left, shown.top, shown.right - shown.left,
                             shown.bottom - shown.top, placing);
}

void CTumboDlg::OnCommand(int id)
{
    switch (id) {
    case ID_MENU_TOPMOST:
        OnToggleTopmost();
        break;
    case ID_MENU_SHOWHIDE:
        OnToggleShow();
        break;
    case ID_MENU_CONTACT:
        OnContactAuthor();
        break;
    case ID_MENU_HELP:
        OnHelpAbout();
        break;
    case ID_MENU_EXIT:
        OnExitPet();
        break;
    case IDOK:
    case IDCANCEL:
        EndDialog(id);
        break;
    default:
        break;
    }
}

void CTumboDlg::OnClose()
{
    EndDialog(IDCANCEL);
}

bool CTumboDlg::isPetVisible() const
{
    return m_bShowOnFirstFrame || m_window->isVisible();
}

void CTumboDlg::OnToggleTopmost()
{
    m_bTopmost = !m_bTopmost;
    m_window->setTopmost(m_bTopmost ? platform::Topmost::On : platform::Topmost::Off);
}

void CTumboDlg::OnToggleShow()
{
    if (isPetVisible()) {
        m_bShowOnFirstFrame = false;
        m_window->hide();
    } else {
        m_window->show(platform::Activation::NoActivate);
        m_window->setForeground();
    }
    followSight();
}

void CTumboDlg::followSight()
{
    // Nobody sees a hidden pet, nor one on a locked session or a display that is off: the worker
    // makes no frame and the repaint rests, so the pet costs no wake-up; seen again, it goes on at
    // once at the frame its clock says.
    const bool seen = isPetVisible() && !m_bSessionUnseen;
    if (seen == m_bWorking)
        return;
    m_bWorking = seen;
    if (seen) {
        m_worker->resume();
        m_window->setTimer(TIMER_REPAINT, kRepaintPeriodMs);
        m_window->invalidate();
    } else {
        m_worker->pause();
        m_window->killTimer(TIMER_REPAINT);
    }
}

void CTumboDlg::OnContactAuthor()
{
    platform::openUrl(TUMBO_CONTACT_URL);
}

void CTumboDlg::OnHelpAbout()
{
    CAboutDlg about(m_strPictureFolder);
    about.DoModal(*m_window);
}

void CTumboDlg::OnExitPet()
{
    EndDialog(IDCANCEL);
}

animation::PlacementContext CTumboDlg::placementContext()
{
    return {platform::primaryScreenRect(), m_nPosX, m_nPosY};
}

void CTumboDlg::moveWindow(int x, int y, int width, int height)
{
    // The first placement of a run without a saved place is the user's place from then on;
    // one pulled inside the screen leaves the user's place as it was.
    if (!hasUserPlace()) {
        m_nPosX = x;
        m_nPosY = y;
    }
    showAt({x, y, x + width, y + height}, x == m_nPosX && y == m_nPosY
                                              ? platform::Placing::UserPlace
                                              : platform::Placing::ForDisplay);
}

void CTumboDlg::setForegroundWindow()
{
    m_window->setForeground();
}

bool CTumboDlg::setWindowRgn(const platform::Region &shape)
{
    const bool accepted = m_window->setShape(shape);
    m_failedSlots.reset();
    m_bPlayed = true;
    if (m_bShowOnFirstFrame) {
        m_bShowOnFirstFrame = false;
        m_window->show(platform::Activation::Activate);
        // From the due timer, made short: a timer comes after the window's first paint, so the
        // frame is on the screen before the tray, which at logon may keep the shell busy a while.
        m_window->setTimer(TIMER_TRAY_DUE, 1);
    }
    return accepted;
}

void CTumboDlg::presentFrame(const animation::FrameHandOff &frame)
{
    // The new outline first, so no pixel of the new frame shows through the old one.
    if (frame.shape != nullptr)
        setWindowRgn(*frame.shape);
    m_window->holdFrame(frame.image);
}

bool CTumboDlg::presentFrameFromWorker(const animation::FrameHandOff &frame)
{
    // The window's own connection takes the frame; the UI thread's state is not touched.
    return m_window->presentFromWorkerThread(frame.image, frame.shape);
}

void CTumboDlg::releaseFrames()
{
    if (m_window)
        m_window->releaseFrame();
}

void CTumboDlg::animationFailed(const std::u16string &name, image::ImageStatus status)
{
    animation::StopAnimation();
    m_failedSlots.set(static_cast<std::size_t>(m_nCurPicture));
    m_failedStatus[static_cast<std::size_t>(m_nCurPicture)] = status;
    if (static_cast<int>(m_failedSlots.count()) >= filledSlotCount()) {
        // Every picture of the folder is named, each with its reason, in the catalogue's order.
        std::u16string lines;
        for (int slot = 0; slot < filledSlotCount(); ++slot)
            lines += formatText(uiText(UiText::CannotOpenLine),
                                {slot == m_nCurPicture ? std::u16string_view(name)
                                                       : catalogue::slotName(m_szGifNames, slot),
                                 reasonText(m_failedStatus[static_cast<std::size_t>(slot)])});
        std::fputs(toUtf8(lines).c_str(), stderr);
        if (m_bFailuresOnDesktop)
            platform::showFailure(uiText(UiText::FailureTitle), lines);
        m_nExitStatus = 1;
        EndDialog(IDCANCEL);
        return;
    }
    m_nCurPicture = catalogue::nextSlot(m_szGifNames, m_nCurPicture);
    startSlot(m_nCurPicture);
}

} // namespace window
