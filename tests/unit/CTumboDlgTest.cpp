#include "window/CTumboDlg.h"

#include "ChosenLanguage.h"
#include "RenameWatch.h"
#include "TempDir.h"
#include "animation/AnimationWorker.h"
#include "catalogue/PositionRecord.h"
#include "gifwriter/GifWriter.h"
#include "platform/Desktop.h"
#include "platform/x11/QtPetWindow.h"
#include "window/Texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <unistd.h>

namespace window {

// The slot the dialog plays and its tray icon, for the steps where nothing outside it shows them
// yet.
class CTumboDlgProbe {
public:
    static int currentPicture(const CTumboDlg &dlg) { return dlg.m_nCurPicture; }
    static bool hasTrayIcon(const CTumboDlg &dlg) { return dlg.m_nid.isAdded(); }
};

namespace {

// What the dialog showed at the moment its record landed in the record file.
struct RecordLanding {
    int count = 0;
    bool workerRunning = false;
    int readyFlag = -1;
    bool trayIcon = false;
};

// Watches the record land while it lives.
class RecordLandingWatch {
public:
    explicit RecordLandingWatch(const CTumboDlg &dlg)
        : m_renames([this, &dlg](const char *target) {
            if (std::filesystem::path(target).filename() != catalogue::kPositionFileName)
                return;
            ++m_landing.count;
            m_landing.workerRunning = animation::g_hAnimThread.joinable();
            {
                const std::lock_guard lock(animation::g_csState);
                m_landing.readyFlag = animation::g_bAnimReady;
            }
            m_landing.trayIcon = CTumboDlgProbe::hasTrayIcon(dlg);
        })
    {}

    const RecordLanding &landing() const { return m_landing; }

private:
    RecordLanding m_landing;
    RenameWatch m_renames;
};

// Runs a test inside its own temporary directory, the program's current directory.
class InTempDir : public ::testing::Test {
protected:
    InTempDir()
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(m_dir.path());
    }
    ~InTempDir() override { std::filesystem::current_path(m_previous); }

    void writeGif(const std::string &name, std::uint32_t colour = 0x00FF00)
    {
        std::vector<std::uint32_t> picture(std::size_t{8} * 6, 0xFF00FF);
        picture[9] = colour;
        gifwriter::write(m_dir / name, gifwriter::fromPictures(8, 6, {picture, picture}, {2, 2}));
    }

    template<typename Condition> static bool waitFor(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    TempDir m_dir;

private:
    std::filesystem::path m_previous;
};

using PetWindowTest = InTempDir;

// Delivers what is pending, repaints requested with update() included.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Counts the paint events a widget receives from its creation on.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        settle();
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    PaintCounter(const PaintCounter &) = delete;
    PaintCounter &operator=(const PaintCounter &) = delete;

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            ++count;
        return false;
    }

private:
    QWidget *m_widget;
};

QMouseEvent mouseMove(int x, int y)
{
    return {QEvent::MouseMove, QPointF(x, y), QPointF(x, y),
            Qt::NoButton,      Qt::NoButton,  Qt::NoModifier};
}

QMouseEvent mouseButton(QEvent::Type type, int x, int y)
{
    return {type, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier};
}

// One item of a menu as the user sees it: id, label and check mark, or a separator (id 0).
struct MenuEntry {
    int id = 0;
    std::u16string label;
    bool checked = false;
    friend bool operator==(const MenuEntry &, const MenuEntry &) = default;
    friend std::ostream &operator<<(std::ostream &out, const MenuEntry &entry)
    {
        return out << entry.id << " \"" << QString::fromStdU16String(entry.label).toStdString()
                   << (entry.checked ? "\" checked" : "\"");
    }
};
const MenuEntry kSeparator{};

// Runs `open`, which shows a popup menu; reads the menu while it is open and then dismisses it,
// so `open` returns without a choice.
std::vector<MenuEntry> readShownMenu(const std::function<void()> &open)
{
    std::vector<MenuEntry> entries;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&entries, &poll] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator())
                entries.push_back(kSeparator);
            else
                entries.push_back(
                    {action->data().toInt(), action->text().toStdU16String(), action->isChecked()});
        }
        poll.stop();
        menu->close();
    });
    poll.start(1);
    open();
    return entries;
}

} // namespace

TEST_F(PetWindowTest, HoverRepaintsOncePerEntryAndLeaveEndsADrag)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.window().moveWindow(100, 100, 200, 150);
    dlg.window().show(platform::Activation::NoActivate);
    QWidget *widget = platform::toolkitWidget(dlg.window());
    PaintCounter paints(widget);
    const auto paintsAfter = [&](QEvent &&event) {
        QApplication::sendEvent(widget, &event);
        settle();
        return paints.count;
    };

    EXPECT_EQ(paintsAfter(mouseMove(36, 5)), 0) << "outside the strip";
    EXPECT_EQ(paintsAfter(mouseMove(35, 90)), 1) << "first move into the strip";
    EXPECT_EQ(paintsAfter(mouseMove(10, 10)), 1) << "second move into the strip";
    EXPECT_EQ(paintsAfter(QEvent(QEvent::Leave)), 1);
    EXPECT_EQ(paintsAfter(mouseMove(20, 20)), 2) << "first move after leaving";

    // A press starts a drag; leaving the window ends it, so later moves do not move the window.
    paintsAfter(mouseButton(QEvent::MouseButtonPress, 20, 30));
    paintsAfter(QEvent(QEvent::Leave));
    paintsAfter(mouseMove(60, 70));
    const platform::Rect r = dlg.window().windowRect();
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
}

TEST_F(PetWindowTest, DragMovesWithoutResizingAndStopsOnRelease)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.window().moveWindow(100, 100, 200, 150);
    dlg.OnLButtonDown({50, 50});
    dlg.OnMouseMove({70, 40});
    platform::Rect r = dlg.window().windowRect();
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    dlg.OnLButtonUp({70, 40});
    dlg.OnMouseMove({10, 10});
    r = dlg.window().windowRect();
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 90);
}

TEST_F(PetWindowTest, EnterAndEscapeAreConsumedOtherKeysAreNot)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.window().show(platform::Activation::NoActivate);
    for (const auto &[key, consumed] : {std::pair{Qt::Key_Return, true},
                                        {Qt::Key_Enter, true},
                                        {Qt::Key_Escape, true},
                                        {Qt::Key_Space, false}}) {
        SCOPED_TRACE(key);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(platform::toolkitWidget(dlg.window()), &press);
        EXPECT_EQ(press.isAccepted(), consumed);
        EXPECT_TRUE(dlg.isPetVisible());
    }
}

TEST_F(PetWindowTest, TrayLeftPressTogglesVisibilityAndForeignIdsChangeNothing)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.window().show(platform::Activation::NoActivate);
    EXPECT_EQ(dlg.OnTrayNotify(101, platform::TrayClick::LeftPress), 1);
    EXPECT_TRUE(dlg.isPetVisible());
    using platform::TrayClick;
    for (const TrayClick ignored : {TrayClick::LeftRelease, TrayClick::LeftDoubleClick,
                                    TrayClick::RightPress, TrayClick::RightDoubleClick}) {
        EXPECT_EQ(dlg.OnTrayNotify(IDC_TRAY_ICON, ignored), 0);
        EXPECT_TRUE(dlg.isPetVisible());
    }
    EXPECT_EQ(dlg.OnTrayNotify(IDC_TRAY_ICON, platform::TrayClick::LeftPress), 0);
    EXPECT_FALSE(dlg.isPetVisible());
    dlg.OnCommand(ID_MENU_SHOWHIDE);
    EXPECT_TRUE(dlg.isPetVisible());
}

TEST_F(PetWindowTest, BothMenusShowTheirItemsIdsSeparatorAndCheckMark)
{
    struct Labels {
        UiLanguage language;
        const char16_t *topmost, *contact, *help, *exit, *showHide;
    };
    const Labels languages[] = {
        {UiLanguage::Chinese, u"总在最前", u"联系作者", u"帮助", u"退出", u"显示/隐藏"},
        {UiLanguage::English, u"Always on Top", u"Contact the Author", u"Help", u"Exit",
         u"Show/Hide"},
    };
    for (const Labels &l : languages) {
        SCOPED_TRACE(l.language == UiLanguage::English ? "English" : "Chinese");
        const ChosenLanguage chosen(l.language);
        CTumboDlg dlg;
        dlg.Create();
        const std::vector<MenuEntry> context = {{ID_MENU_TOPMOST, l.topmost, false},
                                                {ID_MENU_CONTACT, l.contact, false},
                                                {ID_MENU_HELP, l.help, false},
                                                kSeparator,
                                                {ID_MENU_EXIT, l.exit, false}};
        // The topmost item carries no mark in either state.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(readShownMenu([&] { dlg.OnRButtonUp({5, 5}); }), context);
            dlg.OnToggleTopmost();
        }

        for (const bool visible : {true, false}) {
            SCOPED_TRACE(visible ? "pet visible" : "pet hidden");
            if (visible)
                dlg.window().show(platform::Activation::NoActivate);
            else
                dlg.window().hide();
            const std::vector<MenuEntry> tray = {{ID_MENU_SHOWHIDE, l.showHide, visible},
                                                 {ID_MENU_CONTACT, l.contact, false},
                                                 {ID_MENU_HELP, l.help, false},
                                                 kSeparator,
                                                 {IDOK, l.exit, false}};
            EXPECT_EQ(readShownMenu([&] {
                          dlg.OnTrayNotify(IDC_TRAY_ICON, platform::TrayClick::RightRelease);
                      }),
                      tray);
        }
    }
}

TEST_F(PetWindowTest, WithoutPicturesTheExitPathsSaveTheBlankBoxWhereverItWasMoved)
{
    const catalogue::PositionRecord saved{333, 444, 1};
    ASSERT_EQ(saved.write(catalogue::kPositionFileName),
              catalogue::PositionRecord::WriteResult::Written);
    CTumboDlg dlg;
    dlg.Create();
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_FALSE(animation::g_hAnimThread.joinable());
    const platform::Rect r = dlg.window().windowRect();
    EXPECT_EQ(r.right - r.left, kBlankWidth);
    EXPECT_EQ(r.bottom - r.top, kBlankHeight);

    dlg.OnLButtonDblClk({0, 0});
    EXPECT_EQ(CTumboDlgProbe::currentPicture(dlg), 0);
    EXPECT_FALSE(animation::g_hAnimThread.joinable());

    // The blank box is what the user sees and may have dragged: every exit path saves where it
    // is, with picture 0, and the record of an earlier folder's content gives way to it.
    for (void (CTumboDlg::*exitPath)() :
         {&CTumboDlg::OnSessionCheckpoint, &CTumboDlg::OnDisplayLost, &CTumboDlg::OnDestroy}) {
        ASSERT_EQ(saved.write(catalogue::kPositionFileName),
                  catalogue::PositionRecord::WriteResult::Written);
        dlg.window().moveWindow(123, 45, kBlankWidth, kBlankHeight);
        (dlg.*exitPath)();
        EXPECT_EQ(catalogue::PositionRecord::read(catalogue::kPositionFileName),
                  (catalogue::PositionRecord{123, 45, 0}));
    }
}

TEST_F(PetWindowTest, DoubleClickAdvancesSavesAndRestarts)
{
    struct Case {
        int pictures;
        int savedSlot;
        int expectedNext;
    };
    for (const Case c : {Case{1, 0, 0}, Case{3, 1, 2}, Case{3, 2, 0}, Case{24, 23, 0}}) {
        SCOPED_TRACE(std::to_string(c.pictures) + " pictures at " + std::to_string(c.savedSlot));
        for (const auto &entry : std::filesystem::directory_iterator(m_dir.path()))
            std::filesystem::remove(entry.path());
        for (int i = 0; i < c.pictures; ++i)
            writeGif("p" + std::to_string(100 + i) + ".gif");
        ASSERT_EQ(
            (catalogue::PositionRecord{10, 20, c.savedSlot}.write(catalogue::kPositionFileName)),
            catalogue::PositionRecord::WriteResult::Written);

        CTumboDlg dlg;
        dlg.Create();
        ASSERT_TRUE(dlg.OnInitDialog());
        ASSERT_TRUE(animation::g_hAnimThread.joinable());
        dlg.OnLButtonDblClk({0, 0});
        EXPECT_TRUE(animation::g_hAnimThread.joinable());
        // The record names the slot after the saved one: the saved slot came back at the start.
        const auto saved = catalogue::PositionRecord::read(catalogue::kPositionFileName);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->picture, c.expectedNext);
        dlg.OnDestroy();
        EXPECT_FALSE(animation::g_hAnimThread.joinable());
    }
}

TEST_F(PetWindowTest, APictureThatCannotBeOpenedGivesWayToTheNextOne)
{
    m_dir.writeFile("a.gif", "not a picture");
    writeGif("b.gif");
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.ShowAfterInit();
    // The pet shows with its first frame, which only b.gif has.
    ASSERT_TRUE(waitFor([&] { return dlg.window().isVisible(); }));
    EXPECT_TRUE(waitFor([&] {
        const std::lock_guard lock(animation::g_csState);
        return animation::g_bAnimReady == 1;
    }));
    EXPECT_EQ(dlg.exitStatus(), 0);
    dlg.OnSessionCheckpoint();
    const auto saved = catalogue::PositionRecord::read(catalogue::kPositionFileName);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->picture, 1);
}

TEST_F(PetWindowTest, TheTrayIconComesWithTheFirstFrameOrAtOnceWhenNoneIsComing)
{
    struct Case {
        const char *name;
        std::function<void()> files;
        // The icon is up as ShowAfterInit returns: no worker is going to show a frame.
        bool atOnce;
        // The due timer fires before the worker's first frame has reached the window.
        bool dueFirst;
    };
    const Case cases[] = {
        {"no picture", [] {}, true, false},
        {"a picture", [this] { writeGif("a.gif"); }, false, false},
        {"a broken picture, then one that plays",
         [this] {
             m_dir.writeFile("a.gif", "not a picture");
             writeGif("b.gif");
         },
         false, false},
        {"a picture slower than the due time", [this] { writeGif("a.gif"); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove(entry.path());
        c.files();
        CTumboDlg dlg;
        dlg.Create();
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.ShowAfterInit();
        // Nothing has served the worker's window calls yet, so no frame has been shown.
        EXPECT_EQ(CTumboDlgProbe::hasTrayIcon(dlg), c.atOnce);
        if (c.dueFirst) {
            dlg.OnTimer(TIMER_TRAY_DUE);
            EXPECT_TRUE(CTumboDlgProbe::hasTrayIcon(dlg));
            EXPECT_FALSE(dlg.window().isVisible());
        }
        // Whichever way it came, the icon is up once the pet shows, and it stays up.
        EXPECT_TRUE(waitFor([&] { return dlg.window().isVisible(); }));
        EXPECT_TRUE(waitFor([&] { return CTumboDlgProbe::hasTrayIcon(dlg); }));
        EXPECT_EQ(dlg.exitStatus(), 0);
        dlg.OnDestroy();
        EXPECT_FALSE(CTumboDlgProbe::hasTrayIcon(dlg));
    }
}

TEST_F(PetWindowTest, WhenNoPictureOpensTheProgramEndsWithStatusOne)
{
    m_dir.writeFile("a.gif", "not a picture");
    m_dir.writeFile("b.gif", "");
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(waitFor([&] { return dlg.exitStatus() == 1; }));
    EXPECT_FALSE(animation::g_hAnimThread.joinable());
}

TEST_F(PetWindowTest, ACheckpointOrALostDisplaySavesThePlayingPicture)
{
    writeGif("a.gif");
    writeGif("b.gif");
    struct Case {
        const char *name;
        void (CTumboDlg::*save)();
        bool playsOn;
    };
    for (const Case c : {Case{"checkpoint", &CTumboDlg::OnSessionCheckpoint, true},
                         Case{"display lost", &CTumboDlg::OnDisplayLost, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ((catalogue::PositionRecord{10, 20, 1}.write(catalogue::kPositionFileName)),
                  catalogue::PositionRecord::WriteResult::Written);
        CTumboDlg dlg;
        dlg.Create();
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.ShowAfterInit();
        // The pet shows with its first frame.
        ASSERT_TRUE(waitFor([&] { return dlg.window().isVisible(); }));
        dlg.window().moveWindow(70, 80, 8, 6);
        (dlg.*c.save)();
        EXPECT_EQ(catalogue::PositionRecord::read(catalogue::kPositionFileName),
                  (catalogue::PositionRecord{70, 80, 1}));
        EXPECT_EQ(animation::g_hAnimThread.joinable(), c.playsOn);
        if (c.playsOn) {
            EXPECT_EQ(animation::g_bAnimReady, 1);
        }
        dlg.OnDestroy();
    }
}

TEST_F(PetWindowTest, APlacePulledInsideTheScreenIsShownButTheRecordKeepsTheUserPlace)
{
    // Saved beyond the screen's bottom-right corner, as on a larger screen: the 8 x 6 picture
    // opens flush with the corner, and the user's place is what is saved again, until a drag
    // chooses another.
    writeGif("a.gif");
    const platform::Rect screen = platform::primaryScreenRect();
    const catalogue::PositionRecord saved{screen.right + 300, screen.bottom + 200, 0};
    ASSERT_EQ(saved.write(catalogue::kPositionFileName),
              catalogue::PositionRecord::WriteResult::Written);
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.ShowAfterInit();
    ASSERT_TRUE(waitFor([&] { return dlg.window().isVisible(); }));
    platform::Rect r = dlg.window().windowRect();
    EXPECT_EQ(r.left, screen.right - 8);
    EXPECT_EQ(r.top, screen.bottom - 6);

    dlg.OnDisplayChange();
    r = dlg.window().windowRect();
    EXPECT_EQ(r.left, screen.right - 8);
    EXPECT_EQ(r.top, screen.bottom - 6);
    dlg.OnSessionCheckpoint();
    EXPECT_EQ(catalogue::PositionRecord::read(catalogue::kPositionFileName), saved);

    dlg.OnLButtonDown({4, 3});
    dlg.OnMouseMove({-96, -97});
    dlg.OnLButtonUp({-96, -97});
    dlg.OnDestroy();
    EXPECT_EQ(catalogue::PositionRecord::read(catalogue::kPositionFileName),
              (catalogue::PositionRecord{screen.right - 108, screen.bottom - 106, 0}));
}

TEST_F(PetWindowTest, AGoodPictureStoppedBeforeItsFirstFrameHasNotFailed)
{
    // The UI thread serves no window call between the two double clicks, so a.gif never gets to
    // its first frame before it is stopped; only b.gif fails, twice.
    writeGif("a.gif");
    m_dir.writeFile("b.gif", "not a picture");
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.OnLButtonDblClk({0, 0});
    ASSERT_TRUE(waitFor([&] { return CTumboDlgProbe::currentPicture(dlg) == 0; }));
    dlg.OnLButtonDblClk({0, 0});
    EXPECT_TRUE(waitFor([&] {
        const std::lock_guard lock(animation::g_csState);
        return animation::g_bAnimReady == 1 || dlg.exitStatus() != 0;
    }));
    EXPECT_EQ(dlg.exitStatus(), 0);
    EXPECT_EQ(CTumboDlgProbe::currentPicture(dlg), 0);
    dlg.OnDestroy();
}

TEST_F(PetWindowTest, TheRecordLandsOnceTheWorkerHasStoppedAndWhileTheTrayIconIsUp)
{
    writeGif("a.gif");
    writeGif("b.gif");
    struct Case {
        const char *name;
        std::function<void(CTumboDlg &)> act;
        bool trayIconAfter;
        bool playsAfter;
    };
    const Case cases[] = {
        {"double click",
         [](CTumboDlg &dlg) {
             QMouseEvent click = mouseButton(QEvent::MouseButtonDblClick, 20, 20);
             QApplication::sendEvent(platform::toolkitWidget(dlg.window()), &click);
         },
         true, true},
        // The exit takes the tray icon away only after the record is safe.
        {"exit", [](CTumboDlg &dlg) { dlg.OnDestroy(); }, false, false},
        {"display lost", [](CTumboDlg &dlg) { dlg.OnDisplayLost(); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTumboDlg dlg;
        dlg.Create();
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.ShowAfterInit();
        // The worker is in its frame loop, handing frames over, and the tray icon that comes
        // with the first frame is up, when the user acts.
        ASSERT_TRUE(waitFor([&] {
            const std::lock_guard lock(animation::g_csState);
            return dlg.window().isVisible() && animation::g_bAnimReady == 1 &&
                   CTumboDlgProbe::hasTrayIcon(dlg);
        }));

        RecordLandingWatch watch(dlg);
        c.act(dlg);
        const RecordLanding &landing = watch.landing();
        ASSERT_EQ(landing.count, 1);
        // No frame or window call of the worker can come after the record: it has ended.
        EXPECT_FALSE(landing.workerRunning);
        EXPECT_EQ(landing.readyFlag, 0);
        EXPECT_TRUE(landing.trayIcon);
        EXPECT_EQ(CTumboDlgProbe::hasTrayIcon(dlg), c.trayIconAfter);
        EXPECT_EQ(animation::g_hAnimThread.joinable(), c.playsAfter);
    }
}

} // namespace window
