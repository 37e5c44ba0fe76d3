// The window as a Linux desktop program: the title names the site, the shortcuts, Rescan, the
// recent sites, a dropped page, Help, the site map offered once written, and the window, its
// panes and font as the user left them.

#include "app/healthpane.h"
#include "app/helpreader.h"
#include "app/mainframe.h"
#include "app/mapdialogs.h"
#include "app/mapwatch.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "site/profilefile.h"
#include "tests/support/tempsite.h"
#include "views/splitted.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Drives a live CMainFrame over a small temporary site through its menu actions, drag events and
// public calls, then reads the outcome from the title, the status bar, the widgets and the global
// scan state. The application object, its font and the message hooks outlive each window, so the
// fixture redirects them before the window is made and puts them back afterwards. Message boxes
// are answered by a hook that records their text, so no test waits for a user. The last tests need
// no main window: they check the search for the README on disk and the watch over a dialog that
// never reached the screen.
class ConventionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared state is prepared once per process; a font already present means an earlier
        // test has done it.
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        m_oldIni = theApp().m_szIniPath;
        // Must come before the window is made, since a new window restores its geometry, panes and
        // font from this path.
        theApp().m_szIniPath = m_settings.Path("tavisk.ini");
        messages::SetAnswerer([this](const QString& text, const QString& caption) {
            m_told.push_back((caption + ": " + text).toStdString());
            return QMessageBox::Ok;
        });
        // The two pages link to each other, so a scan from either gives the root one child. The
        // capital in Docs shows where a path keeps its case and where it is lowered.
        m_site.Write("index.htm", "<a href=\"Docs/guide.htm\">");
        m_site.Write("Docs/guide.htm", "<a href=\"../index.htm\">");
        m_frame = new CMainFrame;
        m_frame->show();
    }
    void TearDown() override {
        // The window goes first, while the settings path still names the temporary file and the
        // hooks it may call are still set.
        delete m_frame;
        QFont normal = *theApp().m_pFont;
        // The font belongs to the application, so a size set by one test would otherwise carry
        // over into the next.
        normal.setPixelSize(12);
        theApp().SetDisplayFont(normal);
        messages::SetAnswerer(nullptr);
        messages::SetDialogRunner(nullptr);
        theApp().m_szIniPath = m_oldIni;
    }
    // Finds an action by its exact text, looking only at the direct entries of each top-level
    // menu, not in submenus. The callers use the result unchecked, so renaming a menu entry
    // crashes the test instead of failing it.
    QAction* Command(const QString& text) {
        for (QAction* menu : m_frame->menuBar()->actions())
            for (QAction* a : menu->menu()->actions())
                if (a->text() == text)
                    return a;
        return nullptr;
    }

    TempSite m_settings{"ConventionsIni"};
    TempSite m_site{"ConventionsSite"};
    std::string m_oldIni;
    CMainFrame* m_frame = nullptr;
    std::vector<std::string> m_told;
};

TEST_F(ConventionsTest, ShortcutsTitleRescanAndTheRecentSites) {
    EXPECT_EQ(Command("Root file start")->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(Command("Quit")->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(Command("Rescan")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Command("Help")->shortcut(), QKeySequence(QKeySequence::HelpContents));
    EXPECT_EQ(m_frame->windowTitle(), "tavisk");
    EXPECT_FALSE(Command("Rescan")->isEnabled());
    // A site opened from a start file in a sub-folder: the title names both.
    ASSERT_TRUE(m_frame->OpenSite(m_site.Path("Docs/guide.htm"), m_site.Root()));
    EXPECT_EQ(m_frame->windowTitle().toStdString(),
              "tavisk \u2014 Docs/guide.htm (" + m_site.Root() + ")");
    // Rescan reads the site again, as it is now.
    m_site.Write("Docs/guide.htm", "<a href=\"../index.htm\"><a href=\"new.htm\">");
    ASSERT_TRUE(Command("Rescan")->isEnabled());
    Command("Rescan")->trigger();
    // The page had one link at the first scan and has two now, so a count of 2 can only come from
    // reading the file again.
    int children = 0;
    for (const tre* c = TheScanState().m_pRoot->m_pChild; c; c = c->m_pNext)
        ++children;
    EXPECT_EQ(children, 2);
    // The recent sites list what was opened; picking one scans it.
    emit m_frame->m_pRecentMenu->aboutToShow();
    // The signal is emitted by hand because the menu is never opened here. One entry is expected
    // although the site was scanned twice: Rescan adds no duplicate.
    QList<QAction*> recent = m_frame->m_pRecentMenu->actions();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0]->text().toStdString(), m_site.Path("Docs/guide.htm"));
    // Moves the root to index.htm first; otherwise guide.htm would still be the root and the check
    // after the trigger would prove nothing.
    m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 100});
    recent[0]->trigger();
    EXPECT_EQ(TheScanState().m_pRoot->m_strName.str(), "guide.htm");
    // A start file outside its root is refused, naming both.
    EXPECT_FALSE(m_frame->OpenSite(m_site.Path("index.htm"), m_site.Path("Docs/")));
    // Exactly one message in the whole test also shows that the opens and rescans before it raised
    // none.
    ASSERT_EQ(m_told.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(m_told[0].rfind("Root file: The start file " + m_site.Path("index.htm"), 0), 0u);
}

TEST_F(ConventionsTest, ADroppedPageIsScannedAndOtherDropsAreRefused) {
    QMimeData page, picture;
    page.setUrls({QUrl::fromLocalFile(QString::fromStdString(m_site.Path("Docs/guide.htm")))});
    m_site.Write("logo.gif", "");
    picture.setUrls({QUrl::fromLocalFile(QString::fromStdString(m_site.Path("logo.gif")))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &picture, Qt::LeftButton, {});
    QApplication::sendEvent(m_frame, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &page, Qt::LeftButton, {});
    QApplication::sendEvent(m_frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &page, Qt::LeftButton, {});
    QApplication::sendEvent(m_frame, &drop);
    ASSERT_NE(TheScanState().m_pRoot, nullptr);
    EXPECT_EQ(TheScanState().m_pRoot->m_strName.str(), "guide.htm");
    // A drop carries no root, so the page's own folder becomes the root, in lower case:
    // Docs/guide.htm gives docs/.
    EXPECT_EQ(TheScanState().m_strRoot, m_site.LowerRoot() + "docs/");
}

TEST_F(ConventionsTest, TheWindowPanesAndFontAreKeptInTheSettingsFile) {
    m_frame->resize(900, 640);
    QList<int> columns = m_frame->m_wndSplitter->sizes();
    // Keeps the total width: columns of 300 and 600 would become 260 and 640.
    m_frame->m_wndSplitter->setSizes({260, columns[0] + columns[1] - 260});
    m_frame->m_pHealth->show();
    QFont font = *theApp().m_pFont;
    font.setPixelSize(17);
    theApp().SetDisplayFont(font);
    QApplication::processEvents();
    // The width is read back instead of taken as 260, because the splitter may adjust what it was
    // asked for.
    const int tree = m_frame->m_wndSplitter->sizes()[0];
    m_frame->close();
    EXPECT_NE(GetProfileString("WINDOW", "Geometry", "", theApp().m_szIniPath), "");
    // Sets the live font back to 12, so the 17 found later must come from the settings file and
    // not from the font still in memory.
    font.setPixelSize(12);
    theApp().SetDisplayFont(font);
    delete m_frame;
    m_frame = new CMainFrame;
    m_frame->show();
    QApplication::processEvents();
    EXPECT_EQ(m_frame->m_wndSplitter->sizes()[0], tree);
    EXPECT_TRUE(m_frame->m_pHealth->isVisibleTo(m_frame));
    EXPECT_EQ(QFontInfo(*theApp().m_pFont).pixelSize(), 17);
    EXPECT_EQ(m_frame->size(), QSize(900, 640));
    // Values that make no sense are passed over, and the window still opens.
    for (const char* bad : {"Arial,-1,90000,0,400,0,0,0,0,0,0,0,0,0,0,1", "nonsense"}) {
        WriteProfileString("WINDOW", "Font", bad, theApp().m_szIniPath);
        WriteProfileString("WINDOW", "Geometry", "!!not base64", theApp().m_szIniPath);
        delete m_frame;
        m_frame = new CMainFrame;
        m_frame->show();
        QApplication::processEvents();
        const int pixels = QFontInfo(*theApp().m_pFont).pixelSize();
        EXPECT_TRUE(pixels >= 4 && pixels <= 200) << bad << ": " << pixels;
        EXPECT_TRUE(m_frame->isVisible());
    }
}

TEST_F(ConventionsTest, TheSiteMapWrittenIsNamedAndOfferedAndHelpOpens) {
    m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 100});
    // Accepts every dialog without showing it. The options dialog therefore has its initialisation
    // called by hand before it counts as accepted.
    messages::SetDialogRunner([](QDialog& d) {
        if (auto* options = qobject_cast<CMapOptionsDlg*>(&d))
            options->OnInitDialog();
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(m_frame->m_pOpenMap->isVisibleTo(m_frame));
    m_frame->OnHtmlOutput();
    EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(),
              "Site map written to " + m_site.Path("SiteMap.html"));
    EXPECT_TRUE(m_frame->m_pOpenMap->isVisibleTo(m_frame));
    EXPECT_EQ(m_frame->m_strWrittenMap, m_site.Path("SiteMap.html"));
    // A new scan takes the offer away.
    m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 100});
    EXPECT_FALSE(m_frame->m_pOpenMap->isVisibleTo(m_frame));
    bool helped = false;
    // Replaces the real help display, so the test sees only that the command reaches it.
    m_frame->m_showHelp = [&] { helped = true; };
    Command("Help")->trigger();
    EXPECT_TRUE(helped);
}

TEST_F(ConventionsTest, TheTitleNamesTheNewSiteWhileTheLimitsBoxIsUp) {
    m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 100});
    TempSite other("ConventionsOther");
    other.Write("start.htm", "<a href=\"a.htm\"><a href=\"b.htm\"><a href=\"c.htm\">");
    QString titleAtBox;
    // Takes the place of the fixture's recording hook and reads the title at the moment the box
    // would be up, before the scan call returns.
    messages::SetAnswerer([&](const QString&, const QString& caption) {
        if (caption == "Search interrupted!!!")
            titleAtBox = m_frame->windowTitle();
        return QMessageBox::Ok;
    });
    // The limit of 2 is too low for a start page with three links, so the box must appear; without
    // it titleAtBox stays empty and the comparison fails.
    m_frame->RunScan({other.Path("start.htm"), other.Root(), 1, "index.htm", 2});
    EXPECT_EQ(titleAtBox.toStdString(), "tavisk \u2014 start.htm (" + other.Root() + ")");
}

TEST(HelpReadme, FoundInTheDocFolderBesideTheProgramElseInTheSources) {
    TempSite tree("HelpTree");
    tree.Write("share/doc/tavisk/README.md", "# tavisk\n");
    tree.Write("src/README.md", "# tavisk\n");
    tree.Write("bin/tavisk", "");
    const std::string bin = tree.Path("bin"), source = tree.Path("src/README.md");
    // The path is expected as joined, with the ".." left in, so a normalised result would fail
    // here.
    EXPECT_EQ(FindReadme(bin, source), bin + "/../share/doc/tavisk/README.md");
    EXPECT_EQ(FindReadme(tree.Path("elsewhere"), source), source);
    tree.MakeFifo("fifo.md"); // never opened, so never waited on
    EXPECT_EQ(FindReadme(tree.Path("elsewhere"), tree.Path("fifo.md")), "");
    EXPECT_EQ(FindReadme("", tree.Path("none.md")), "");
}

TEST_F(ConventionsTest, HelpWithoutAManualPageShowsTheReadmeUntilEscape) {
    QProcess where;
    where.start("man", {"-w", "tavisk"});
    // A zero exit from man -w means a page was found, and Help would then not fall back to the
    // README. If man cannot be started, waitForFinished returns false and the test goes on.
    if (where.waitForFinished(3000) && where.exitCode() == 0)
        GTEST_SKIP() << "the manual page is installed here";
    Command("Help")->trigger();
    EXPECT_TRUE(m_told.empty()) << m_told.front();
    // QPointer turns null when the browser is deleted, which is how the closing is detected below.
    QPointer<QTextBrowser> browser = m_frame->findChild<QTextBrowser*>("readme");
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->toPlainText().contains("tavisk manages a static HTML site"));
    EXPECT_TRUE(browser->window()->isVisible());
    Command("Help")->trigger(); // F1 again brings the same window up
    EXPECT_EQ(m_frame->findChildren<QTextBrowser*>("readme").size(), 1);
    QTest::keyClick(browser, Qt::Key_Escape);
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
    // hand; otherwise the pointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(browser);
    // A README that cannot be read shows nothing.
    EXPECT_EQ(ShowReadme(m_frame, m_site.Path("none.md")), nullptr);
}

// A dialog shown but not on the screen (its map request lost by a window manager that ended)
// is mapped again, and its modal loop goes on; one on the screen, or hidden, is left alone.
TEST(MapWatchTest, MapsAgainADialogShownButNotOnTheScreen) {
    QDialog unseen;
    unseen.setAttribute(Qt::WA_DontShowOnScreen); // shown, never exposed
    MapWatch watch(&unseen);
    EXPECT_FALSE(watch.Check()); // not shown yet
    int result = -1;
    // exec() blocks, so the checks are queued to run inside its loop.
    QTimer::singleShot(0, &unseen, [&] {
        EXPECT_TRUE(unseen.isVisible());
        EXPECT_TRUE(watch.Check());
        EXPECT_TRUE(unseen.isVisible()); // still in its loop
        EXPECT_EQ(unseen.windowHandle()->windowStates(), Qt::WindowNoState);
        // 7 differs from the initial -1 and from Accepted and Rejected, so getting it back proves
        // the loop lasted until this call and was not ended by the remapping.
        unseen.done(7);
    });
    result = unseen.exec();
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(watch.Check());

    QDialog seen;
    MapWatch seenWatch(&seen);
    seen.show();
    // Until it is exposed, a dialog just shown looks the same as one whose map request was lost.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&seen));
    QApplication::processEvents(); // its first paint
    EXPECT_FALSE(seenWatch.Check());
}

} // namespace
