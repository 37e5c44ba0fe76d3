// Commands act on what the user pointed at: the tree menu's commands on the item the right
// click was on, whatever is selected, and the dialogs they open name that item.

#include "app/mainframe.h"
#include "app/messages.h"
#include "app/movedlg.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/treeview.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

class PointingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        messages::SetAnswerer([](const QString&, const QString&) { return QMessageBox::Ok; });
        m_site.Write("index.htm",
                     "<img src=\"paper.gif\"><a href=\"sub/a.htm\"><img src=\"logo.gif\">");
        m_site.Write("sub/a.htm", "<a href=\"b.htm\">");
        m_site.Write("sub/b.htm", "");
        m_site.Write("paper.gif", "p");
        m_site.Write("logo.gif", "l");
        m_frame = new CMainFrame;
        m_frame->show();
        m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 10000});
        m_frame->m_pTreeView->expandAll();
    }
    void TearDown() override {
        messages::SetAnswerer(nullptr);
        messages::SetDialogRunner(nullptr);
        delete m_frame;
    }
    QTreeWidgetItem* Item(const QString& text) {
        for (QTreeWidgetItemIterator it(m_frame->m_pTreeView); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }
    tre* Node(const QString& text) {
        return TheScanState().m_pRoot->FindById(Item(text)->data(0, Qt::UserRole).toInt());
    }
    // The menu as a right click on `text` opens it, without showing it.
    QMenu* RightClick(const QString& text) {
        WinVista* tree = m_frame->m_pTreeView;
        QPoint at = tree->visualItemRect(Item(text)).center();
        QMenu* menu = m_frame->OnContextMenu(tree->viewport()->mapToGlobal(at), false);
        if (menu)
            emit menu->aboutToShow();
        return menu;
    }
    QAction* Command(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    TempSite m_site{"PointingSite"};
    CMainFrame* m_frame = nullptr;
};

TEST_F(PointingTest, TheTreeMenuActsOnTheItemRightClickedAndTheSelectionStays) {
    m_frame->m_pTreeView->SelectNodeItem(Node("paper.gif"));
    tre* selected = m_frame->m_pSelNode;
    ASSERT_EQ(selected->m_strName.str(), "paper.gif");
    // "Move or rename..." names the file clicked, not the one selected.
    QMenu* menu = RightClick("logo.gif");
    ASSERT_EQ(menu, m_frame->m_pTreeMenu);
    QString asked;
    messages::SetDialogRunner([&](QDialog& d) {
        if (auto* ask = qobject_cast<CMoveDlg*>(&d))
            asked = ask->m_pText->text() + " " + ask->m_pPath->text();
        return int(QDialog::Rejected);
    });
    QAction* move = Command(menu, "Move or rename...");
    ASSERT_TRUE(move && move->isEnabled());
    move->trigger();
    EXPECT_EQ(asked, "Move logo.gif to: logo.gif");
    EXPECT_EQ(m_frame->m_pSelNode, selected);
    // "Show child" and "CollapseChild" open and close the branch clicked.
    m_frame->m_pTreeView->collapseAll();
    menu = RightClick("a.htm");
    Command(menu, "Show child")->trigger();
    EXPECT_TRUE(Item("a.htm")->isExpanded());
    menu = RightClick("a.htm");
    Command(menu, "CollapseChild")->trigger();
    EXPECT_FALSE(Item("a.htm")->isExpanded());
    // "First reference" jumps from the item clicked.
    m_frame->m_pTreeView->expandAll();
    menu = RightClick("b.htm");
    Command(menu, "First reference")->trigger();
    EXPECT_EQ(m_frame->m_pSelNode, Node("b.htm"));
}

TEST_F(PointingTest, AMenuFromTheKeyboardActsOnTheSelectedNode) {
    m_frame->m_pTreeView->SelectNodeItem(Node("logo.gif"));
    RightClick("paper.gif"); // a menu opened on another item and closed without a choice
    m_frame->m_pMenuNode = nullptr;
    QApplication::setActiveWindow(m_frame);
    m_frame->m_pTreeView->setFocus();
    QPoint at;
    ASSERT_EQ(m_frame->KeyboardMenu(at), m_frame->m_pTreeMenu);
    EXPECT_EQ(m_frame->MenuNode(), m_frame->m_pSelNode);
    EXPECT_EQ(MovablePath(m_frame->MenuNode()), m_site.Path("logo.gif"));
}

} // namespace
