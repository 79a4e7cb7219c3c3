#include "window/CTumboDlg.h"

#include "TempDir.h"
#include "animation/AnimationWorker.h"
#include "catalogue/PositionRecord.h"
#include "gifwriter/GifWriter.h"
#include "platform/PopupMenu.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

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

} // namespace

TEST_F(PetWindowTest, HoverRepaintsOncePerEntryAndLeaveClearsEveryFlag)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.OnMouseMove({36, 5});
    EXPECT_TRUE(dlg.m_bTracking);
    EXPECT_FALSE(dlg.m_bHoverPainted);
    dlg.OnMouseMove({35, 90});
    EXPECT_TRUE(dlg.m_bHoverPainted);

    dlg.OnLButtonDown({20, 30});
    EXPECT_TRUE(dlg.m_bDragging);
    EXPECT_EQ(dlg.m_ptDragAnchor.x, 20);
    EXPECT_EQ(dlg.m_ptDragAnchor.y, 30);
    dlg.OnMouseLeave();
    EXPECT_FALSE(dlg.m_bTracking);
    EXPECT_FALSE(dlg.m_bHoverPainted);
    EXPECT_FALSE(dlg.m_bDragging);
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
    EXPECT_TRUE(dlg.PreTranslateMessage(Qt::Key_Return));
    EXPECT_TRUE(dlg.PreTranslateMessage(Qt::Key_Enter));
    EXPECT_TRUE(dlg.PreTranslateMessage(Qt::Key_Escape));
    EXPECT_FALSE(dlg.PreTranslateMessage(Qt::Key_Space));
}

TEST_F(PetWindowTest, TrayLeftPressTogglesVisibilityAndForeignIdsChangeNothing)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.window().show(platform::Activation::NoActivate);
    EXPECT_EQ(dlg.OnTrayNotify(101, platform::kWmLButtonDown), 1);
    EXPECT_TRUE(dlg.isPetVisible());
    for (const int ignored : {platform::kWmLButtonUp, platform::kWmLButtonDblClk,
                              platform::kWmMouseMove, platform::kWmRButtonDown}) {
        EXPECT_EQ(dlg.OnTrayNotify(IDC_TRAY_ICON, ignored), 0);
        EXPECT_TRUE(dlg.isPetVisible());
    }
    EXPECT_EQ(dlg.OnTrayNotify(IDC_TRAY_ICON, platform::kWmLButtonDown), 0);
    EXPECT_FALSE(dlg.isPetVisible());
    dlg.OnCommand(ID_MENU_SHOWHIDE);
    EXPECT_TRUE(dlg.isPetVisible());
}

TEST_F(PetWindowTest, OnlyTheTrayMenuCarriesACheckMarkAndItFollowsVisibility)
{
    platform::PopupMenu visible;
    CTumboDlg::buildTrayMenu(visible, true);
    EXPECT_TRUE(visible.isChecked(ID_MENU_SHOWHIDE));
    platform::PopupMenu hidden;
    CTumboDlg::buildTrayMenu(hidden, false);
    EXPECT_FALSE(hidden.isChecked(ID_MENU_SHOWHIDE));
    platform::PopupMenu context;
    CTumboDlg::buildContextMenu(context);
    EXPECT_FALSE(context.isChecked(ID_MENU_TOPMOST));
}

TEST_F(PetWindowTest, TopmostTogglesBackAndForthWithoutMovingTheWindow)
{
    CTumboDlg dlg;
    dlg.Create();
    dlg.OnInitDialog();
    dlg.window().moveWindow(40, 50, 200, 150);
    EXPECT_TRUE(dlg.window().isTopmost());
    dlg.OnCommand(ID_MENU_TOPMOST);
    EXPECT_FALSE(dlg.m_bTopmost);
    EXPECT_FALSE(dlg.window().isTopmost());
    dlg.OnCommand(ID_MENU_TOPMOST);
    EXPECT_TRUE(dlg.m_bTopmost);
    EXPECT_TRUE(dlg.window().isTopmost());
    const platform::Rect r = dlg.window().windowRect();
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(r.bottom, 200);
}

TEST_F(PetWindowTest, WithoutPicturesTheSavedRecordIsLeftAsItWas)
{
    const PositionRecord saved{333, 444, 1};
    ASSERT_TRUE(saved.write(kPositionFileName));
    CTumboDlg dlg;
    dlg.Create();
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_FALSE(g_hAnimThread.joinable());
    const platform::Rect r = dlg.window().windowRect();
    EXPECT_EQ(r.right - r.left, kBlankWidth);
    EXPECT_EQ(r.bottom - r.top, kBlankHeight);

    dlg.OnLButtonDblClk({0, 0});
    EXPECT_EQ(dlg.m_nCurPicture, 0);
    EXPECT_FALSE(g_hAnimThread.joinable());

    // The blank box's position is not the mascot's: the exit paths keep the saved one.
    dlg.window().moveWindow(123, 45, kBlankWidth, kBlankHeight);
    dlg.OnSessionCheckpoint();
    EXPECT_EQ(PositionRecord::read(kPositionFileName), saved);
    dlg.OnDestroy();
    EXPECT_EQ(PositionRecord::read(kPositionFileName), saved);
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
        ASSERT_TRUE((PositionRecord{10, 20, c.savedSlot}.write(kPositionFileName)));

        CTumboDlg dlg;
        dlg.Create();
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_EQ(dlg.m_nCurPicture, c.savedSlot);
        ASSERT_TRUE(g_hAnimThread.joinable());
        dlg.OnLButtonDblClk({0, 0});
        EXPECT_EQ(dlg.m_nCurPicture, c.expectedNext);
        EXPECT_TRUE(g_hAnimThread.joinable());
        const auto saved = PositionRecord::read(kPositionFileName);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->picture, c.expectedNext);
        dlg.OnDestroy();
        EXPECT_FALSE(g_hAnimThread.joinable());
    }
}

TEST_F(PetWindowTest, APictureThatCannotBeOpenedGivesWayToTheNextOne)
{
    m_dir.writeFile("a.gif", "not a picture");
    writeGif("b.gif");
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(waitFor([&] { return dlg.m_nCurPicture == 1; }));
    EXPECT_TRUE(waitFor([&] {
        const std::lock_guard lock(g_csState);
        return g_bAnimReady == 1;
    }));
    EXPECT_EQ(dlg.exitStatus(), 0);
}

TEST_F(PetWindowTest, WhenNoPictureOpensTheProgramEndsWithStatusOne)
{
    m_dir.writeFile("a.gif", "not a picture");
    m_dir.writeFile("b.gif", "");
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(waitFor([&] { return dlg.exitStatus() == 1; }));
    EXPECT_FALSE(g_hAnimThread.joinable());
}

TEST_F(PetWindowTest, ACheckpointSavesThePlayingPictureAndPlayGoesOn)
{
    writeGif("a.gif");
    writeGif("b.gif");
    ASSERT_TRUE((PositionRecord{10, 20, 1}.write(kPositionFileName)));
    CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_TRUE(waitFor([&] {
        const std::lock_guard lock(g_csState);
        return g_bAnimReady == 1;
    }));
    dlg.window().moveWindow(70, 80, 8, 6);
    dlg.OnSessionCheckpoint();
    EXPECT_EQ(PositionRecord::read(kPositionFileName), (PositionRecord{70, 80, 1}));
    EXPECT_TRUE(g_hAnimThread.joinable());
    EXPECT_EQ(g_bAnimReady, 1);
    dlg.OnDestroy();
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
    ASSERT_TRUE(waitFor([&] { return dlg.m_nCurPicture == 0; }));
    dlg.OnLButtonDblClk({0, 0});
    EXPECT_TRUE(waitFor([&] {
        const std::lock_guard lock(g_csState);
        return g_bAnimReady == 1 || dlg.exitStatus() != 0;
    }));
    EXPECT_EQ(dlg.exitStatus(), 0);
    EXPECT_EQ(dlg.m_nCurPicture, 0);
    dlg.OnDestroy();
}
