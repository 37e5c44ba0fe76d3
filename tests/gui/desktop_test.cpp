// The window as a person uses it: right clicks, menu prompts, focus, the menu key, deep
// items, the tree's lines, the font dialog, the first window's size, the busy cursor while
// the map is written, and every command of the two popup menus.

#include "app/mainframe.h"
#include "app/mapdialogs.h"
#include "app/messages.h"
#include "app/movedlg.h"
#include "app/siteapp.h"
#include "check/sitecheck.h"
#include "site/disk.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        g_site = new TempSite("DesktopSite");
        g_site->Write("index.htm", "<a href=\"install.htm\"><a href=\"docs/\">"
                                   "<a href=\"http://www.example.com/\"><a href=\"install.htm\">");
        g_site->Write("install.htm", "<img src=\"pic.gif\"><a href=\"index.htm\">");
        g_site->Write("pic.gif", "");
        g_site->Write("docs/index.htm", "");
    }
    static void TearDownTestSuite() { delete g_site; }
    void SetUp() override {
        messages::SetAnswerer([this](const QString& text, const QString& caption) {
            m_messages.push_back((caption + ": " + text).toStdString());
            return QMessageBox::Ok;
        });
        m_frame = new CMainFrame;
        m_frame->show();
        m_frame->RunScan({g_site->Path("index.htm"), g_site->Root(), 1, "index.htm", 10000});
        QApplication::setActiveWindow(m_frame); // as the window manager gives it back
    }
    void TearDown() override {
        messages::SetAnswerer(nullptr);
        messages::SetDialogRunner(nullptr);
        delete m_frame;
    }
    QTreeWidgetItem* ItemNamed(const QString& text, int kind = -1) {
        for (QTreeWidgetItemIterator it(m_frame->m_pTreeView); *it; ++it)
            if ((*it)->text(0) == text && (kind < 0 || NodeOf(*it)->m_nKind == kind))
                return *it;
        return nullptr;
    }
    static tre* NodeOf(QTreeWidgetItem* item) {
        return TheScanState().m_pRoot->FindById(item->data(0, Qt::UserRole).toInt());
    }
    QPoint CentreOf(QTreeWidgetItem* item) {
        return m_frame->m_pTreeView->visualItemRect(item).center();
    }
    // Runs `action`, which opens a popup menu, and returns the popup that opened (closed again).
    QWidget* PopupOpenedBy(const std::function<void()>& action) {
        QApplication::setActiveWindow(m_frame); // back from the last popup
        QWidget* popup = nullptr;
        QTimer::singleShot(0, [&] {
            popup = QApplication::activePopupWidget();
            if (popup)
                popup->close();
        });
        action();
        QCoreApplication::processEvents();
        return popup;
    }

    static TempSite* g_site;
    CMainFrame* m_frame = nullptr;
    std::vector<std::string> m_messages;
};
TempSite* DesktopTest::g_site = nullptr;

TEST_F(DesktopTest, ARightClickKeepsTheSelection) {
    WinVista* tree = m_frame->m_pTreeView;
    tree->expandAll();
    QTreeWidgetItem* install = ItemNamed("install.htm", KIND_HTML);
    tree->setCurrentItem(install);
    tre* selected = m_frame->m_pSelNode;
    QTreeWidgetItem* external = ItemNamed("http://www.example.com/");
    ASSERT_NE(external, nullptr);
    // The press, then the context-menu request that the window system makes of it.
    QWidget* popup = PopupOpenedBy([&] {
        QPoint at = CentreOf(external);
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &request);
    });
    EXPECT_EQ(m_frame->m_pSelNode, selected);
    EXPECT_EQ(tree->currentItem(), install);
    EXPECT_EQ(m_frame->m_pMapView->m_pCurNode, selected);
    // The menu opened over the tree is the tree's, for the node selected before.
    EXPECT_EQ(popup, m_frame->m_pTreeMenu);
    QTest::mouseDClick(tree->viewport(), Qt::RightButton, {}, CentreOf(external));
    EXPECT_EQ(tree->currentItem(), install);
}

TEST_F(DesktopTest, PopupItemsShowTheirPromptsInTheStatusBar) {
    // The tree's menu is for the selected node; for a page every item can be used.
    m_frame->m_pTreeView->SelectNodeItem(TheScanState().m_pRoot);
    for (QMenu* menu : {m_frame->m_pTreeMenu, m_frame->m_pMapMenu}) {
        menu->popup(m_frame->mapToGlobal(QPoint(50, 50)));
        for (QAction* a : menu->actions()) {
            menu->setActiveAction(a);
            EXPECT_EQ(m_frame->statusBar()->currentMessage(), a->statusTip())
                << a->text().toStdString();
        }
        menu->close();
        EXPECT_EQ(m_frame->statusBar()->currentMessage(), "");
    }
    EXPECT_EQ(m_frame->m_pTreeMenu->actions()[0]->statusTip(),
              "Jump to first reference of selected file");
}

TEST_F(DesktopTest, TakingTheFocusSelectsNothing) {
    WinVista* tree = m_frame->m_pTreeView;
    ASSERT_EQ(m_frame->m_pSelNode, nullptr);
    // As when a dialog or a message box closes and the tree gets the focus back.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::OtherFocusReason,
                                   Qt::TabFocusReason, Qt::PopupFocusReason}) {
        tree->clearFocus();
        tree->setFocus(reason);
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(tree, &in);
        EXPECT_EQ(m_frame->m_pSelNode, nullptr) << reason;
        EXPECT_EQ(m_frame->m_pMapView->m_pCurNode, nullptr);
        EXPECT_TRUE(m_frame->m_pInfoView->Lines().isEmpty());
    }
    // The arrow keys still move from there: the first press picks the first item.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(m_frame->m_pSelNode, TheScanState().m_pRoot);
}

TEST_F(DesktopTest, TheMenuKeyOpensTheMenuOfTheFocusedViewForTheSelectedNode) {
    WinVista* tree = m_frame->m_pTreeView;
    tree->setFocus();
    // The menu key arrives as a request from the keyboard, to the focused widget.
    auto menuKey = [](QWidget* w) {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                  w->mapToGlobal(QPoint()));
        QApplication::sendEvent(w, &request);
    };
    // Nothing selected: the tree has no menu to offer.
    EXPECT_EQ(PopupOpenedBy([&] { menuKey(tree); }), nullptr);
    tree->expandAll();
    tree->setCurrentItem(ItemNamed("install.htm", KIND_HTML));
    EXPECT_EQ(PopupOpenedBy([&] { menuKey(tree); }), m_frame->m_pTreeMenu);
    EXPECT_EQ(PopupOpenedBy([&] { QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier); }),
              m_frame->m_pTreeMenu);
    // On the link map the commands act on the middle box: the selected node.
    RVista* map = m_frame->m_pMapView;
    map->viewport()->grab();
    map->setFocus();
    EXPECT_EQ(PopupOpenedBy([&] { QTest::keyClick(map, Qt::Key_F10, Qt::ShiftModifier); }),
              m_frame->m_pMapMenu);
    EXPECT_EQ(m_frame->HitTestMap(), m_frame->m_pSelNode);
    // The menu bar keeps its commands.
    QStringList items;
    for (QAction* m : m_frame->menuBar()->actions())
        for (QAction* a : m->menu()->actions())
            items << a->text();
    EXPECT_EQ(items, QStringList({"Root file start", "Rescan", "Recent sites", "Font",
                                  "HTML output", "Check site", "Site health", "Undo repair", "",
                                  "Quit", "Follow changes", "Help", "A&bout  TAVISK..."}));
}

TEST_F(DesktopTest, AnAddressEndingInASlashIsShownByItsPath) {
    QTreeWidgetItem* external = ItemNamed("http://www.example.com/");
    ASSERT_NE(external, nullptr);
    tre* node = NodeOf(external);
    EXPECT_EQ(node->m_strName, ""); // the node itself is as the scan made it
    // The root's link map shows the box with the address, and the details keep their "???".
    m_frame->m_pTreeView->setCurrentItem(m_frame->m_pTreeView->topLevelItem(0));
    RVista* map = m_frame->m_pMapView;
    map->viewport()->grab();
    CHitRect* box = map->m_pHitList;
    while (box && box->m_pNode != node)
        box = box->m_pNext;
    ASSERT_NE(box, nullptr);
    QFontMetrics fm(*theApp().m_pFont);
    EXPECT_EQ(box->m_rect.right - box->m_rect.left,
              fm.horizontalAdvance("http://www.example.com/") + 5);
    m_frame->m_pTreeView->setCurrentItem(external);
    EXPECT_EQ(m_frame->m_pInfoView->Lines()[0], "       File: ???");
}

TEST_F(DesktopTest, ShowAsTextHandsTheEditorTheAddressAsItStands) {
    TempSite tools("EditorTool");
    const std::string out = tools.Path("args.txt");
    tools.Write("editor.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".tmp' && mv '" + out +
                                 ".tmp' '" + out + "'\n");
    ::chmod(tools.Path("editor.sh").c_str(), 0755);
    std::string saved = theApp().m_strEditor;
    theApp().m_strEditor = "\"" + tools.Path("editor.sh") + "\"";
    struct {
        QString label;
        std::string expected;
    } cases[] = {{"http://www.example.com/", "http://www.example.com/"},
                 {"pic.gif", g_site->Path("pic.gif")}};
    m_frame->m_pTreeView->expandAll();
    for (const auto& c : cases) {
        std::remove(out.c_str());
        theApp().ShowFileAsText(NodeOf(ItemNamed(c.label)));
        std::string got;
        for (int i = 0; i < 500 && got.empty(); ++i) {
            QTest::qWait(10);
            std::ifstream in(out);
            std::getline(in, got);
        }
        EXPECT_EQ(got, c.expected);
    }
    theApp().m_strEditor = saved;
}

TEST_F(DesktopTest, TheTreeDrawsItsConnectingLines) {
    WinVista* tree = m_frame->m_pTreeView;
    tree->expandAll();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QTreeWidgetItem* first = root->child(0);
    QTreeWidgetItem* last = root->child(root->childCount() - 1);
    QImage shot = tree->viewport()->grab().toImage();
    const QColor background = shot.pixelColor(1, shot.height() - 1);
    // The vertical line of the root's children runs in their column from the first to the
    // last child; the horizontal one leads to each child's icon.
    const int x = tree->visualItemRect(first).left() - tree->indentation() / 2;
    auto drawn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int px = x0; px <= x1; ++px)
            for (int y = y0; y <= y1; ++y)
                n += shot.pixelColor(px, y) != background;
        return n;
    };
    const int top = tree->visualItemRect(first).bottom(), bottom = tree->visualItemRect(last).top();
    EXPECT_GT(drawn(x, x, top, bottom), (bottom - top) / 3);
    const int y = tree->visualItemRect(last).center().y();
    EXPECT_GE(drawn(x + 1, tree->visualItemRect(last).left() - 1, y - 1, y + 1), 2);
}

TEST_F(DesktopTest, ADeepItemIsScrolledIntoViewSideways) {
    TempSite deep("DeepSite");
    const int levels = 1000;
    for (int i = 0; i <= levels; ++i)
        deep.Write(i == 0 ? "index.htm" : "p" + std::to_string(i) + ".htm",
                   "<a href=\"p" + std::to_string(i + 1) + ".htm\">");
    m_frame->resize(700, 500);
    m_frame->m_wndSplitter->setSizes({300, 400});
    m_frame->RunScan({deep.Path("index.htm"), deep.Root(), 1, "index.htm", 10000});
    tre* node = TheScanState().m_pRoot;
    while (node->m_pChild && node->m_nLevel < levels)
        node = node->m_pChild;
    ASSERT_EQ(node->m_nLevel, levels);
    WinVista* tree = m_frame->m_pTreeView;
    tree->SelectNodeItem(node);
    QRect r = tree->visualItemRect(WinVista::ItemOf(node));
    QRect view = tree->viewport()->rect();
    EXPECT_GE(r.left(), 0);
    EXPECT_LT(r.left() + tree->iconSize().width() +
                  tree->fontMetrics().horizontalAdvance(QString::fromStdString(node->m_strName)),
              view.width());
    // The coloured icon of the selected page is there on the screen.
    QImage shot = tree->viewport()->grab().toImage();
    QImage icon = tree->m_pImageList[KIND_HTML].toImage();
    int matches = 0;
    for (int dx = 0; dx < 40; ++dx)
        matches += r.left() + dx < shot.width() &&
                   shot.pixelColor(r.left() + dx, r.center().y()) == icon.pixelColor(15, 10);
    EXPECT_GT(matches, 0);
}

TEST_F(DesktopTest, TheFontDialogOpensOnTheDisplayFont) {
    QFontInfo display(*theApp().m_pFont);
    bool ran = false;
    messages::SetDialogRunner([&](QDialog& d) {
        auto* dialog = qobject_cast<QFontDialog*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        ran = true;
        EXPECT_EQ(QFontInfo(dialog->currentFont()).family(), display.family());
        EXPECT_EQ(dialog->currentFont().pointSize(), qRound(display.pointSizeF()));
        // In the style the face has: choosing a size keeps it, not an oblique of the dialog's.
        EXPECT_EQ(dialog->currentFont().styleName(), display.styleName());
        EXPECT_FALSE(QFontInfo(dialog->currentFont()).italic());
        QFont bigger = dialog->currentFont();
        bigger.setPixelSize(20);
        dialog->setCurrentFont(bigger);
        dialog->accept();
        return int(QDialog::Accepted);
    });
    QFont saved = *theApp().m_pFont;
    m_frame->OnSelectFont();
    EXPECT_TRUE(ran);
    EXPECT_EQ(theApp().m_nLineHeight, 30);
    theApp().SetDisplayFont(saved);
}

TEST_F(DesktopTest, TheFirstWindowFitsTheScreen) {
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    CMainFrame fresh;
    EXPECT_LE(fresh.width(), available.width());
    EXPECT_LE(fresh.height(), available.height());
    EXPECT_EQ(fresh.size().boundedTo(QSize(1000, 700)), fresh.size());
    // The empty tree has nothing to scroll to.
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fresh.m_pTreeView->horizontalScrollBar()->isVisible());
}

// Looks at the disk layer's calls while the map is written: the options dialog must be gone
// and the busy cursor up.
class WatchingFileSystem : public disk::FileSystem {
public:
    disk::EntryType Stat(const std::string& path) override {
        Look();
        return disk::FileSystem::Stat(path);
    }
    bool List(const std::string& path, std::vector<disk::RawEntry>& out) override {
        Look();
        return disk::FileSystem::List(path, out);
    }
    void Look() {
        ++calls;
        const QCursor* c = QApplication::overrideCursor();
        bool now = c && c->shape() == Qt::WaitCursor;
        busy += now;
        idleAfterBusy += busy > 0 && !now; // the write itself is busy from start to end
        for (QWidget* w : QApplication::topLevelWidgets())
            dialogShown += qobject_cast<CMapOptionsDlg*>(w) && w->isVisible();
    }
    int calls = 0, busy = 0, idleAfterBusy = 0, dialogShown = 0;
};

TEST_F(DesktopTest, TheMapIsWrittenAfterTheDialogClosedUnderTheBusyCursor) {
    messages::SetDialogRunner([](QDialog& d) {
        // The options dialog as a person sees it: on the screen until OK.
        if (auto* options = qobject_cast<CMapOptionsDlg*>(&d))
            options->OnInitDialog();
        d.show();
        QCoreApplication::processEvents();
        d.accept();
        return int(QDialog::Accepted);
    });
    WatchingFileSystem watch;
    disk::SetFileSystem(&watch);
    m_frame->OnHtmlOutput();
    disk::SetFileSystem(nullptr);
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
    EXPECT_GT(watch.busy, 0);
    EXPECT_EQ(watch.idleAfterBusy, 0);
    EXPECT_EQ(watch.dialogShown, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    std::ifstream map(g_site->Path("SiteMap.html"));
    std::stringstream text;
    text << map.rdbuf();
    // The address ending in "/" has its text in the map too.
    EXPECT_NE(text.str().find(">  http://www.example.com/ </a>"), std::string::npos);
    std::remove(g_site->Path("SiteMap.html").c_str());
}

TEST_F(DesktopTest, EveryPopupCommandRunsOnEveryNode) {
    // The desktop's opener is one of the test's own, which writes down what it was given.
    TempSite tools("DesktopTools");
    tools.Write("bin/xdg-open",
                "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + tools.Path("opened") + "\"\n");
    ::chmod(tools.Path("bin/xdg-open").c_str(), 0755);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(tools.Path("bin")) + ":" + path);
    std::string saved = theApp().m_strEditor;
    theApp().m_strEditor = "/bin/true";
    WinVista* tree = m_frame->m_pTreeView;
    RVista* map = m_frame->m_pMapView;
    // "Move or rename..." asks for the new path of a file or folder of the site, and only then.
    std::set<std::string> asked;
    messages::SetDialogRunner([&](QDialog& d) {
        EXPECT_NE(qobject_cast<CMoveDlg*>(&d), nullptr);
        asked.insert(BelowRoot(MovablePath(m_frame->m_pSelNode), g_site->Root()));
        return int(QDialog::Rejected);
    });
    std::vector<QTreeWidgetItem*> items;
    tree->expandAll();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        items.push_back(*it);
    for (QTreeWidgetItem* item : items) {
        tree->setCurrentItem(item);
        for (QAction* a : m_frame->m_pTreeMenu->actions()) {
            a->trigger();
            ASSERT_NE(tree->currentItem(), nullptr);
            tree->setCurrentItem(item);
        }
        map->viewport()->grab();
        // Each box of the map, then a point on none.
        std::vector<QPoint> points;
        for (CHitRect* r = map->m_pHitList; r; r = r->m_pNext)
            points.push_back(QPoint(r->m_rect.left + 1, r->m_rect.top + 1));
        points.push_back(QPoint(-10, -10));
        for (QPoint p : points) {
            map->m_ptRClick = p;
            for (QAction* a : m_frame->m_pMapMenu->actions())
                a->trigger();
        }
    }
    QElapsedTimer clock;
    clock.start();
    while (!fs::exists(tools.Path("opened")) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(fs::exists(tools.Path("opened")));
    qputenv("PATH", path);
    EXPECT_EQ(asked, (std::set<std::string>{"index.htm", "install.htm", "pic.gif", "docs",
                                            "docs/index.htm"}));
    theApp().m_strEditor = saved;
}

} // namespace
