// Repairs from the window: the preview dialog with its diff and summary, its keys, Apply that
// writes and scans again, Cancel that writes nothing, and a failed write reported with every
// page left whole.

#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/movedlg.h"
#include "app/repairdlg.h"
#include "app/siteapp.h"
#include "check/movestub.h"
#include "cli/scancli.h"
#include "site/node.h"
#include "tests/support/files.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempsite.h"
#include "views/treeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// Every file below `root` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keyed by full path, so the order in which the folder is walked does not matter. A folder is
    // kept with empty text: a folder left behind or removed makes two snapshots differ, as does a
    // changed byte.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[e.path().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "";
    return files;
}

// Applies the preview with writes failing past 32 KiB, as on a disk that fills up part way.
int ApplyOnAFillingDisk(CRepairDlg& preview) {
    // The limit is a local, in force while OnApply() runs. 1 << 15 is 32768 bytes: the small
    // index.htm fits, while a page padded with 1 << 16 spaces does not.
    FileSizeLimit limit(1 << 15);
    EXPECT_TRUE(limit.Set());
    preview.OnApply();
    return preview.result();
}

class RepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        m_oldIni = theApp().m_szIniPath;
        theApp().m_szIniPath = m_settings.Path("tavisk.ini");
        messages::SetBoxAnswerer([this](messages::Box& box) {
            // A question before a repair that leaves references: the answer the test gives.
            if (box.buttons & QMessageBox::Yes) {
                EXPECT_EQ(box.defaultButton, QMessageBox::No);
                m_questions.push_back(box.caption + ": " + box.text);
                return m_leftAnswer;
            }
            m_boxes.push_back(box.caption + ": " + box.text);
            m_details.push_back(box.detail);
            return QMessageBox::Ok;
        });
        m_frame = new CMainFrame;
        m_frame->show();
        // Two pages with a case trap each, and a reference that cannot be rewritten safely.
        m_site.Write("index.htm", "<a href=\"sub/b.htm\">b</a>\r\n<img src=\"PIC.png\">\r\n"
                                  "<img src=\"P&#73;C.png\">\r\n");
        m_site.Write("sub/b.htm", "<a href=\"../INDEX.htm\">i</a>");
        m_site.Write("pic.png", "x");
    }
    void TearDown() override {
        delete m_frame;
        messages::SetBoxAnswerer(nullptr);
        messages::SetDialogRunner(nullptr);
        theApp().m_szIniPath = m_oldIni;
    }

    CHealthPane& Pane() { return *m_frame->m_pHealth; }
    void Scan(const std::string& root) {
        // The name is appended without a separator, so `root` has to end in "/".
        m_frame->RunScan({root + "index.htm", root, 1, "index.htm", 10000});
    }
    bool CheckAndWait() {
        // wait() counts a signal that arrives while its event loop runs, so the check has to
        // report after trigger() has returned. The result is false if nothing came within 30
        // seconds.
        QSignalSpy shown(&Pane(), &CHealthPane::CheckShown);
        Pane().CheckAction()->trigger();
        return shown.wait(30000);
    }
    std::vector<QString> TreeLabels() {
        std::vector<QString> labels;
        m_frame->m_pTreeView->expandAll();
        for (QTreeWidgetItemIterator it(m_frame->m_pTreeView); *it; ++it)
            labels.push_back((*it)->text(0));
        return labels;
    }
    // "Fix case traps..." with `answer` standing in for the person at the preview.
    void FixCase(const std::function<int(CRepairDlg&)>& answer) {
        // The runner holds `answer` by reference, so it is removed before this method returns.
        // That works because the click runs the dialog to its end before mouseClick() returns. A
        // disabled button ignores the click, and then `answer` is not called at all.
        messages::SetDialogRunner([&](QDialog& d) {
            auto* preview = qobject_cast<CRepairDlg*>(&d);
            EXPECT_NE(preview, nullptr);
            return preview ? answer(*preview) : int(QDialog::Rejected);
        });
        QTest::mouseClick(Pane().FixCaseButton(), Qt::LeftButton);
        messages::SetDialogRunner(nullptr);
    }

    TempSite m_settings{"RepairSettings"};
    TempSite m_site{"RepairSite"};
    std::string m_oldIni;
    CMainFrame* m_frame = nullptr;
    std::vector<QString> m_boxes, m_details, m_questions;
    QMessageBox::StandardButton m_leftAnswer = QMessageBox::Yes;
};

TEST_F(RepairTest, ThePreviewShowsTheDiffAndTheSummaryAndCancelWritesNothing) {
    Scan(m_site.Root());
    EXPECT_FALSE(Pane().FixCaseButton()->isEnabled());
    ASSERT_TRUE(CheckAndWait());
    ASSERT_TRUE(Pane().FixCaseButton()->isEnabled());
    EXPECT_EQ(Pane().FixCaseButton()->text(), "Fix case traps...");
    auto before = Snapshot(m_site.Root());
    int rootId = theApp().m_scan.m_pRoot->m_nId;
    bool shown = false;
    FixCase([&](CRepairDlg& preview) {
        shown = true;
        EXPECT_EQ(preview.windowTitle(), "Fix case traps");
        EXPECT_EQ(preview.m_pSummary->text(),
                  "References to rewrite: 2\nPages to change: 2\nReferences left: 1");
        QString diff = preview.m_pDiff->toPlainText();
        EXPECT_TRUE(diff.contains("--- index.htm\n+++ index.htm\n")) << diff.toStdString();
        EXPECT_TRUE(diff.contains("\n-<img src=\"PIC.png\">\n+<img src=\"pic.png\">\n"))
            << diff.toStdString();
        EXPECT_TRUE(diff.contains("\n-<a href=\"../INDEX.htm\">i</a>\n")) << diff.toStdString();
        EXPECT_FALSE(diff.contains('\r'));
        EXPECT_TRUE(preview.m_pDiff->isReadOnly());
        QFontMetrics monospace(preview.m_pDiff->font());
        EXPECT_EQ(monospace.horizontalAdvance("iiii"), monospace.horizontalAdvance("MMMM"));
        EXPECT_EQ(preview.m_pDiff->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_TRUE(preview.m_pLeft->isVisibleTo(&preview));
        EXPECT_EQ(preview.m_pLeft->toPlainText(),
                  "index.htm:3:1: PIC.png: not rewritten: an entity in the stored form");
        EXPECT_TRUE(preview.m_pCancel->isDefault());
        EXPECT_TRUE(preview.m_pApply->isEnabled());
        QTest::mouseClick(preview.m_pCancel, Qt::LeftButton);
        return preview.result();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(Snapshot(m_site.Root()), before);
    EXPECT_EQ(theApp().m_scan.m_pRoot->m_nId, rootId); // no scan either
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RepairTest, ARepairThatLeavesReferencesAsksFirstAndNoWritesNothing) {
    Scan(m_site.Root());
    ASSERT_TRUE(CheckAndWait());
    auto before = Snapshot(m_site.Root());
    m_leftAnswer = QMessageBox::No;
    bool open = false;
    FixCase([&](CRepairDlg& preview) {
        preview.show();
        QTest::mouseClick(preview.m_pApply, Qt::LeftButton);
        open = preview.isVisible() && !preview.Applied();
        preview.reject();
        return preview.result();
    });
    EXPECT_TRUE(open); // the preview stays, for Cancel or another look
    EXPECT_EQ(Snapshot(m_site.Root()), before);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0],
              "Fix case traps: 1 reference cannot be rewritten and will keep its wrong case:\n"
              "  index.htm:3:1: PIC.png: not rewritten: an entity in the stored form\n\n"
              "Fix the others anyway?");
    // A move names what will break, with Move anyway.
    RepairPlan plan;
    plan.moveFrom = m_site.Path("a.htm");
    plan.moveTo = m_site.Path("b.htm");
    for (int line = 1; line <= 7; ++line)
        plan.left.push_back({{m_site.Path("index.htm"), line, "a.htm"}, "an entity"});
    QString question = LeftQuestion(plan, m_site.Root());
    EXPECT_TRUE(question.startsWith("7 references cannot be rewritten and will stop working:\n"
                                    "  index.htm:1: a.htm: not rewritten: an entity\n"))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith("  and 2 more\n\nMove anyway?")) << question.toStdString();
}

// The keys as a person gives them to the running dialog: Enter in the diff and Escape
// cancel; Tab goes from the diff through the buttons, and Enter on Apply applies.
TEST_F(RepairTest, EnterAndEscapeCancelAndTabReachesApply) {
    Scan(m_site.Root());
    ASSERT_TRUE(CheckAndWait());
    // One plan serves all four dialogs. It stays true to the disk because the first three cases
    // write nothing; the case that applies must come last.
    RepairPlan plan = PlanCaseFix(Pane().Outcome()->check, m_site.Root());
    auto before = Snapshot(m_site.Root());
    struct {
        const char* name;
        std::vector<int> keys;
        bool applied;
    } cases[] = {{"Enter", {Qt::Key_Return}, false},
                 {"Escape", {Qt::Key_Escape}, false},
                 {"Tab Tab Tab Enter: Cancel",
                  {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return},
                  false},
                 {"Tab Tab Enter: Apply", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRepairDlg preview(m_frame, "Fix case traps", plan, m_site.Root());
        std::vector<QWidget*> visited;
        // Queued before the dialog runs and carried out by the dialog's own event loop. The
        // references it captures stay valid because RunDialog() returns before they go out of
        // scope.
        QTimer::singleShot(0, [&] {
            QApplication::setActiveWindow(&preview);
            for (int key : c.keys) {
                // Focus is read again for each key, before the key is sent, so visited[i] is the
                // widget that receives key i. For Tab, Tab, Enter that is the diff, the list of
                // references left, then Apply.
                QWidget* focus = QApplication::focusWidget();
                visited.push_back(focus);
                QTest::keyClick(focus ? focus : &preview, Qt::Key(key));
            }
            if (preview.isVisible())
                preview.reject(); // the keys did not close it
        });
        int result = messages::RunDialog(preview);
        EXPECT_EQ(preview.Applied(), c.applied);
        EXPECT_EQ(result, c.applied ? QDialog::Accepted : QDialog::Rejected);
        ASSERT_FALSE(visited.empty());
        EXPECT_EQ(visited[0], preview.m_pDiff);
        // The Enter and Escape cases send a single key and so have one entry.
        if (visited.size() >= 3) {
            EXPECT_EQ(visited[1], preview.m_pLeft);
            EXPECT_EQ(visited[2], preview.m_pApply);
        }
        if (!c.applied) {
            EXPECT_EQ(Snapshot(m_site.Root()), before);
        }
    }
    EXPECT_EQ(ReadFile(m_site.Path("sub/b.htm")), "<a href=\"../index.htm\">i</a>");
}

TEST_F(RepairTest, ApplyWritesThenTheTreeAndThePaneShowTheRepairedSite) {
    Scan(m_site.Root());
    ASSERT_TRUE(CheckAndWait());
    int rootId = theApp().m_scan.m_pRoot->m_nId;
    m_frame->m_pTreeView->SelectNodeItem(
        theApp().m_scan.m_pRoot->FindByPath(m_site.LowerRoot() + "sub/b.htm"));
    // Set up before the repair, but waited on after it: the check that follows the new scan
    // reports once the event loop runs again.
    QSignalSpy shown(&Pane(), &CHealthPane::CheckShown);
    FixCase([](CRepairDlg& preview) {
        QTest::mouseClick(preview.m_pApply, Qt::LeftButton);
        return preview.result();
    });
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFile(m_site.Path("index.htm")),
              "<a href=\"sub/b.htm\">b</a>\r\n<img src=\"pic.png\">\r\n"
              "<img src=\"P&#73;C.png\">\r\n");
    EXPECT_EQ(ReadFile(m_site.Path("sub/b.htm")), "<a href=\"../index.htm\">i</a>");
    // Scanned again, the selection kept where it was; then checked.
    EXPECT_NE(theApp().m_scan.m_pRoot->m_nId, rootId);
    // The nodes of the first scan are replaced, so the selection has to be found again by path in
    // the new tree.
    ASSERT_NE(m_frame->m_pSelNode, nullptr);
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, m_site.LowerRoot() + "sub/b.htm");
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(Pane().Outcome()->check.caseOnly.size(), 1u); // the one left: P&#73;C.png
    // A second fix finds nothing more to rewrite.
    FixCase([](CRepairDlg& preview) {
        EXPECT_EQ(preview.m_pSummary->text(),
                  "References to rewrite: 0\nPages to change: 0\nReferences left: 1");
        EXPECT_FALSE(preview.m_pApply->isEnabled());
        return int(QDialog::Rejected);
    });
}

// A full disk, as the file size limit makes it for root too: the second page fails; the
// first stays rewritten, the second as it was, and the box says both.
TEST_F(RepairTest, AFailedWriteIsReportedAndLeavesEveryPageWhole) {
    // 28 bytes of link and 65536 spaces: 65564 bytes, past the 32768 that ApplyOnAFillingDisk()
    // allows.
    const std::string big = "<a href=\"../INDEX.htm\">i</a>" + std::string(1 << 16, ' ');
    m_site.Write("sub/b.htm", big);
    Scan(m_site.Root());
    ASSERT_TRUE(CheckAndWait());
    int rootId = theApp().m_scan.m_pRoot->m_nId;
    FixCase(ApplyOnAFillingDisk);
    ASSERT_EQ(m_boxes.size(), 1u);
    // The system's own reason stands between the two parts and can vary, so the start and the end
    // are compared apart.
    EXPECT_TRUE(m_boxes[0].startsWith("Write error!!: sub/b.htm can not be written: "))
        << m_boxes[0].toStdString();
    EXPECT_TRUE(m_boxes[0].endsWith("It is unchanged, and the change stopped there.\n"
                                    "Pages already written: 1\n  index.htm\n"))
        << m_boxes[0].toStdString();
    EXPECT_EQ(m_details[0], "Pages already written:\n  index.htm\n");
    EXPECT_EQ(ReadFile(m_site.Path("index.htm")),
              "<a href=\"sub/b.htm\">b</a>\r\n<img src=\"pic.png\">\r\n"
              "<img src=\"P&#73;C.png\">\r\n");
    EXPECT_EQ(ReadFile(m_site.Path("sub/b.htm")), big);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_site.Path("sub")), fs::directory_iterator()),
              1)
        << "no temporary file left";
    // What was written is scanned again.
    EXPECT_NE(theApp().m_scan.m_pRoot->m_nId, rootId);
}

// The new path as typed: below the root, or absolute; "." and "..", doubled and final "/"
// taken out.
TEST_F(RepairTest, TheMoveDialogOpensOnThePathBelowTheRootAndTakesEitherForm) {
    const std::string root = m_site.Root();
    CMoveDlg ask(m_frame, root, root + "sub/b.htm");
    EXPECT_EQ(ask.windowTitle(), "Move or rename");
    EXPECT_EQ(ask.m_pPath->text(), "sub/b.htm");
    // Just the file name is selected: typing over it renames the page within its folder.
    EXPECT_EQ(ask.m_pPath->selectedText(), "b.htm");
    EXPECT_TRUE(ask.m_pOk->isDefault()); // nothing is written before the preview
    // In "sub/../x//y.htm" the ".." takes out "sub" and the doubled "/" becomes one, leaving
    // x/y.htm below the root. An absolute path keeps its place outside the root, and empty input
    // stays empty instead of becoming the root.
    struct {
        const char* typed;
        std::string target;
    } cases[] = {{"sub/c.htm", root + "sub/c.htm"},        {"c.htm", root + "c.htm"},
                 {"new/folder/", root + "new/folder"},     {"sub/../x//y.htm", root + "x/y.htm"},
                 {"/elsewhere/z.htm", "/elsewhere/z.htm"}, {"", ""}};
    for (const auto& c : cases) {
        ask.m_pPath->setText(c.typed);
        EXPECT_EQ(ask.Target(), c.target) << c.typed;
    }
    // Relies on the last case above having left the field empty.
    ask.accept(); // empty: stays open
    EXPECT_NE(ask.result(), QDialog::Accepted);
}

// A name that is not UTF-8 (Latin-1 "caf\xe9.htm") shows U+FFFD; left as shown it keeps its
// bytes, wherever it goes, and no shown escape is read back as a path.
TEST_F(RepairTest, TheMoveDialogKeepsTheBytesOfANameThatIsNotUtf8) {
    const std::string root = m_site.Root();
    CMoveDlg ask(m_frame, root, root + "d\xfcr/caf\xe9.htm");
    const QString shown = QString("d%1r/caf%1.htm").arg(QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(ask.m_pPath->text(), shown);
    struct {
        QString typed;
        std::string target;
        bool unknown;
    } cases[] = {
        {shown, root + "d\xfcr/caf\xe9.htm", false},
        {"new/" + shown.mid(shown.indexOf('/') + 1), root + "new/caf\xe9.htm", false},
        {QString::fromStdString(root) + shown, root + "d\xfcr/caf\xe9.htm", false},
        {QString("d%1r/caf\u00e9.htm").arg(QChar(QChar::ReplacementCharacter)),
         root + "d\xfcr/caf\xc3\xa9.htm", false},
        {QString("caf%1s.htm").arg(QChar(QChar::ReplacementCharacter)), "", true},
    };
    for (const auto& c : cases) {
        ask.m_pPath->setText(c.typed);
        EXPECT_EQ(ask.HasUnknownBytes(), c.unknown) << c.typed.toStdString();
        if (!c.unknown) {
            EXPECT_EQ(ask.Target(), c.target) << c.typed.toStdString();
        }
    }
}

class MoveTest : public RepairTest {
protected:
    // "Move or rename..." on the node of `path` (below the root), the new path typed as
    // `typed`; `preview` answers the preview, when it comes.
    void Move(const std::string& path, const QString& typed,
              const std::function<int(CRepairDlg&)>& preview) {
        tre* node = theApp().m_scan.m_pRoot->FindByPath(m_site.LowerRoot() + path);
        ASSERT_NE(node, nullptr) << path;
        m_frame->m_pTreeView->SelectNodeItem(node);
        m_previewed = false;
        messages::SetDialogRunner([&](QDialog& d) {
            if (auto* ask = qobject_cast<CMoveDlg*>(&d)) {
                std::string shown = path;
                if (shown.back() == '/') // a folder
                    shown.pop_back();
                EXPECT_EQ(ask->m_pPath->text().toStdString(), shown);
                ask->m_pPath->setText(typed);
                EXPECT_FALSE(ask->m_pStub->isChecked()); // off until asked for
                ask->m_pStub->setChecked(m_leaveStub);
                ask->show();
                QTest::keyClick(ask->m_pPath, Qt::Key_Return); // OK
                return ask->result();
            }
            m_previewed = true;
            return preview(*qobject_cast<CRepairDlg*>(&d));
        });
        QAction* move = m_frame->m_pTreeMenu->actions().back();
        EXPECT_EQ(move->text(), "Move or rename...");
        emit m_frame->m_pTreeMenu->aboutToShow();
        ASSERT_TRUE(move->isEnabled());
        move->trigger();
        messages::SetDialogRunner(nullptr);
    }
    static int Apply(CRepairDlg& preview) {
        QTest::mouseClick(preview.m_pApply, Qt::LeftButton);
        return preview.result();
    }
    bool m_previewed = false;
    bool m_leaveStub = false; // the dialog's "Leave a page at the old address"
};

// "Leave a page at the old address" is offered for a page only; checked, the preview names
// the stub and Apply leaves it at the old place, sending the reader to the new one.
TEST_F(MoveTest, TheMoveDialogLeavesAPageAtTheOldAddressOfAPageOnly) {
    const std::string root = m_site.Root();
    struct {
        const char* from;
        bool offered;
    } cases[] = {{"sub/b.htm", true}, {"sub", false}, {"pic.png", false}};
    for (const auto& c : cases) {
        CMoveDlg ask(m_frame, root, root + c.from);
        EXPECT_EQ(ask.m_pStub->text(), "Leave a page at the old address");
        EXPECT_EQ(ask.m_pStub->isEnabled(), c.offered) << c.from;
        EXPECT_FALSE(ask.m_pStub->isChecked()) << c.from;
        ask.m_pStub->setChecked(true);
        EXPECT_EQ(ask.LeaveStub(), c.offered) << c.from;
    }
    Scan(root);
    m_leaveStub = true;
    Move("sub/b.htm", "sub/c.htm", [](CRepairDlg& preview) {
        EXPECT_TRUE(preview.m_pSummary->text().startsWith(
            "Move sub/b.htm to sub/c.htm\nStub to leave at: sub/b.htm\n"))
            << preview.m_pSummary->text().toStdString();
        return Apply(preview);
    });
    EXPECT_TRUE(m_previewed);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].toStdString();
    EXPECT_EQ(ReadFile(m_site.Path("sub/c.htm")), "<a href=\"../INDEX.htm\">i</a>");
    EXPECT_EQ(ReadFile(m_site.Path("sub/b.htm")),
              StubText(m_site.Path("sub/b.htm"), m_site.Path("sub/c.htm")));
    EXPECT_NE(ReadFile(m_site.Path("sub/b.htm")).find("url=c.htm\""), std::string::npos);
    // Without the box, no stub: the old place is empty after the move.
    m_leaveStub = false;
    Move("sub/c.htm", "sub/d.htm", Apply);
    EXPECT_FALSE(fs::exists(m_site.Path("sub/c.htm")));
    EXPECT_TRUE(fs::exists(m_site.Path("sub/d.htm")));
}

TEST_F(MoveTest, ARenameIsPreviewedAppliedAndTheTreeShowsTheNewName) {
    Scan(m_site.Root());
    Move("sub/b.htm", "sub/renamed.htm", [](CRepairDlg& preview) {
        EXPECT_TRUE(preview.m_pSummary->text().startsWith(
            "Move sub/b.htm to sub/renamed.htm\nReferences to rewrite: 1\n"))
            << preview.m_pSummary->text().toStdString();
        EXPECT_TRUE(preview.m_pDiff->toPlainText().startsWith(
            "Move: sub/b.htm sub/renamed.htm\n--- index.htm\n"));
        EXPECT_TRUE(preview.m_pDiff->toPlainText().contains("+<a href=\"sub/renamed.htm\">b</a>"))
            << preview.m_pDiff->toPlainText().toStdString();
        return Apply(preview);
    });
    EXPECT_TRUE(m_previewed);
    // The streamed m_boxes[0] is evaluated only when the expectation fails, and then there is a
    // box to read.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].toStdString();
    EXPECT_FALSE(fs::exists(m_site.Path("sub/b.htm")));
    // The page stays in the same folder, so its relative link still holds and is left alone, wrong
    // case included.
    EXPECT_EQ(ReadFile(m_site.Path("sub/renamed.htm")), "<a href=\"../INDEX.htm\">i</a>");
    EXPECT_EQ(ReadFile(m_site.Path("index.htm")).substr(0, 31),
              "<a href=\"sub/renamed.htm\">b</a>");
    std::vector<QString> labels = TreeLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "renamed.htm"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "b.htm"), labels.end());
    ASSERT_NE(m_frame->m_pSelNode, nullptr); // the moved page, where it now stands
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, m_site.LowerRoot() + "sub/renamed.htm");
}

// The sitemap.xml that tavisk wrote follows a move made in the window.
TEST_F(MoveTest, AMoveKeepsTheSitemapXmlUp) {
    m_site.Write("sitemap.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!-- sitemap written by tavisk -->\n<urlset>\n"
                 "  <url><loc>https://example.org/sub/b.htm</loc></url>\n</urlset>\n");
    Scan(m_site.Root());
    Move("sub/b.htm", "sub/c.htm", Apply);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_NE(ReadFile(m_site.Path("sitemap.xml")).find("<loc>https://example.org/sub/c.htm</loc>"),
              std::string::npos)
        << ReadFile(m_site.Path("sitemap.xml"));
}

// A folder moves with what is in it; the start page moved is where the next scan starts.
TEST_F(MoveTest, CancelDuringTheCheckBeforeTheMoveChangesNothing) {
    Scan(m_site.Root());
    auto before = Snapshot(m_site.Root());
    bool offered = false;
    SetMoveCheckHook([&](QDialog& progress) {
        QPushButton* cancel = progress.findChild<QPushButton*>();
        offered = cancel && cancel->text() == "Cancel";
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton); // held input lets it by
    });
    Move("sub/b.htm", "sub/renamed.htm", [](CRepairDlg& preview) { return preview.result(); });
    SetMoveCheckHook(nullptr);
    EXPECT_TRUE(offered);
    EXPECT_FALSE(m_previewed);
    EXPECT_EQ(Snapshot(m_site.Root()), before);
    EXPECT_EQ(m_frame->statusBar()->currentMessage(),
              "The move was cancelled; nothing was changed.");
}

TEST_F(MoveTest, AFolderMovesWholeAndTheStartPageIsFollowed) {
    m_site.Write("index.htm", "<a href=\"guide/\">g</a>");
    m_site.Write("guide/index.htm", "<a href=\"../index.htm\">i</a>");
    Scan(m_site.Root());
    Move("guide/", "manual", Apply);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFile(m_site.Path("index.htm")), "<a href=\"manual/\">g</a>");
    EXPECT_EQ(ReadFile(m_site.Path("manual/index.htm")), "<a href=\"../index.htm\">i</a>");
    ASSERT_NE(m_frame->m_pSelNode, nullptr);
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, m_site.LowerRoot() + "manual/");

    Move("index.htm", "home.htm", Apply);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFile(m_site.Path("manual/index.htm")), "<a href=\"../home.htm\">i</a>");
    ASSERT_TRUE(theApp().m_scan.m_bScanDone);
    EXPECT_EQ(theApp().m_scan.m_pRoot->m_strPath, m_site.LowerRoot() + "home.htm");
    EXPECT_EQ(m_frame->m_pSelNode, theApp().m_scan.m_pRoot);
    // Into a folder, and out again: the start page is that file, wherever it went.
    Move("home.htm", "manual/home.htm", Apply);
    ASSERT_TRUE(theApp().m_scan.m_bScanDone);
    EXPECT_EQ(theApp().m_scan.m_pRoot->m_strPath, m_site.LowerRoot() + "manual/home.htm");
    EXPECT_EQ(theApp().m_scan.m_strRoot, m_site.LowerRoot());
    Move("manual/home.htm", "start.htm", Apply);
    EXPECT_EQ(theApp().m_scan.m_pRoot->m_strPath, m_site.LowerRoot() + "start.htm");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MoveTest, ATargetThatExistsIsShownAndNothingChanges) {
    Scan(m_site.Root());
    auto before = Snapshot(m_site.Root());
    Move("sub/b.htm", "index.htm", [](CRepairDlg&) { return int(QDialog::Rejected); });
    // The refusal comes before the preview, so the function passed above is not called.
    EXPECT_FALSE(m_previewed);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].toStdString(),
              "Move or rename: The move can not be made: " + m_site.Path("index.htm") +
                  " exists already.\nNothing was changed.");
    EXPECT_EQ(Snapshot(m_site.Root()), before);
}

// A move whose second page cannot be written is undone: the first page is put back, nothing
// moves, and the box says so.
TEST_F(MoveTest, AMoveThatFailsPartWayIsUndoneAndReported) {
    // Both pages refer to pic.png and need rewriting. index.htm is small and is written; this page
    // is too large under the limit and fails, which forces the first to be restored.
    const std::string big = "<a href=\"../pic.png\">p</a>" + std::string(1 << 16, ' ');
    m_site.Write("index.htm", "<a href=\"sub/b.htm\">b</a><img src=\"pic.png\">");
    m_site.Write("sub/b.htm", big);
    Scan(m_site.Root());
    auto before = Snapshot(m_site.Root());
    Move("pic.png", "img/pic.png", ApplyOnAFillingDisk);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].startsWith("Write error!!: sub/b.htm can not be written: "))
        << m_boxes[0].toStdString();
    EXPECT_TRUE(m_boxes[0].endsWith("It is unchanged.\nThe move stopped there, and nothing was "
                                    "moved.\nPages put back as they were: 1\n  index.htm\n"))
        << m_boxes[0].toStdString();
    // Folders count in a snapshot, so this also shows that no "img" folder was left behind.
    EXPECT_EQ(Snapshot(m_site.Root()), before);
}

} // namespace

namespace {

// The File menu's undo command, as it reads once the menu opens.
QAction* UndoCommand(CMainFrame& frame) {
    QMenu* file = frame.menuBar()->actions().first()->menu();
    emit file->aboutToShow();
    for (QAction* a : file->actions())
        if (a->text().startsWith("Undo"))
            return a;
    return nullptr;
}

} // namespace

// A move and a case fix made in the window are undone from the File menu, through the same
// preview, byte for byte.
TEST_F(MoveTest, TheFileMenuUndoesTheLastMoveAndCaseFix) {
    TempSite state{"RepairState"};
    ::setenv("XDG_STATE_HOME", state.Root().c_str(), 1);
    Scan(m_site.Root());
    const auto original = Snapshot(m_site.Root());
    ASSERT_NE(UndoCommand(*m_frame), nullptr);
    EXPECT_FALSE(UndoCommand(*m_frame)->isEnabled());
    Move("sub/b.htm", "Docs/b.htm", Apply);
    ASSERT_TRUE(fs::exists(m_site.Path("Docs/b.htm")));
    QAction* undo = UndoCommand(*m_frame);
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo move");
    bool previewed = false;
    auto answer = [&](const QString& title, const QString& diff) {
        messages::SetDialogRunner([&, title, diff](QDialog& d) {
            auto* preview = qobject_cast<CRepairDlg*>(&d);
            previewed = preview && preview->windowTitle() == title &&
                        preview->m_pDiff->toPlainText().startsWith(diff);
            return preview ? Apply(*preview) : int(QDialog::Rejected);
        });
    };
    answer("Undo move", "Move: Docs/b.htm sub/b.htm\n");
    undo->trigger();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(Snapshot(m_site.Root()), original);
    ASSERT_TRUE(CheckAndWait());
    FixCase(Apply);
    EXPECT_NE(Snapshot(m_site.Root()), original);
    undo = UndoCommand(*m_frame);
    EXPECT_EQ(undo->text(), "Undo case fix");
    previewed = false;
    answer("Undo case fix", "--- index.htm\n");
    undo->trigger();
    EXPECT_TRUE(previewed);
    messages::SetDialogRunner(nullptr);
    EXPECT_EQ(Snapshot(m_site.Root()), original);
    EXPECT_FALSE(UndoCommand(*m_frame)->isEnabled());
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].toStdString();
    // A stub left by a move from the command line is named in the preview and goes with it.
    std::ostringstream out, err;
    ASSERT_EQ(runScan({"--move", "--write", "--leave-stub", m_site.Path("sub/b.htm"),
                       m_site.Path("b.htm"), m_site.Path("index.htm")},
                      out, err),
              0)
        << err.str();
    Scan(m_site.Root()); // the command line shares the scan state: the window scans again
    QString summary;
    messages::SetDialogRunner([&](QDialog& d) {
        auto* preview = qobject_cast<CRepairDlg*>(&d);
        summary = preview ? preview->m_pSummary->text() : QString();
        return preview ? Apply(*preview) : int(QDialog::Rejected);
    });
    UndoCommand(*m_frame)->trigger();
    messages::SetDialogRunner(nullptr);
    EXPECT_TRUE(summary.startsWith("Move b.htm to sub/b.htm\nStub to remove: sub/b.htm\n"))
        << summary.toStdString();
    EXPECT_EQ(Snapshot(m_site.Root()), original);
    ::unsetenv("XDG_STATE_HOME");
}
