// The site health pane: "Check site" on the scanned site, on worker threads; the pane's groups
// against the command line's JSON report, every row's action, the marks on the tree, Cancel,
// a new scan during a check, the ignore patterns in the settings file and the saved report.

#include "app/checkrunner.h"
#include "app/healthmodel.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "cli/checkreport.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/profilefile.h"
#include "tests/support/tempsite.h"
#include "views/linkmapview.h"
#include "views/treeview.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Ends with a slash, so a page's path is this string plus its name, and it can be passed as the
// root unchanged.
const std::string kFaults = TAVISK_SOURCE_DIR "/examples/faults/";

// Taken by value because ToLowerAscii changes its argument in place. Used wherever a path is
// compared with a tree node's, which is kept in lower case.
std::string Lower(std::string s) {
    ToLowerAscii(s);
    return s;
}

std::string AllReportsList() {
    std::string list;
    for (const std::string& r : AllReports())
        list += (list.empty() ? "" : ",") + r;
    return list;
}

// What tavisk-scan --check --format json writes for the site, every report chosen.
QJsonObject CommandLineJson(const std::string& start) {
    // When the run fails or prints no valid JSON the result is an empty object, so the comparisons
    // that follow fail instead of the helper ending the test.
    QProcess scan;
    scan.start(TAVISK_SCAN,
               {"--check", "--quiet", "--format", "json", "--report",
                QString::fromStdString(AllReportsList()), QString::fromStdString(start)});
    EXPECT_TRUE(scan.waitForFinished(30000));
    return QJsonDocument::fromJson(scan.readAllStandardOutput()).object();
}

// Every file below `root` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Every entry gets a key, folders and pipes with empty bytes, so a file added or removed
        // shows up as well as one changed.
        std::string& bytes = files[e.path().string()];
        // Only regular files are opened: reading a named pipe, such as the one the odd site has,
        // would block until something wrote to it.
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

// Page 0 is the start file, so the scan has its way into the other pages.
std::string PageName(int p) {
    return p ? "p" + std::to_string(p) + ".htm" : "index.htm";
}

// 500 pages, each with many references to the others: a check that takes a while.
void WriteLargeSite(const TempSite& site, int pages = 500, int links = 400) {
    // Targets are spread by page: link 5 on page 3 goes to page (3 * 7 + 5) % 500 = 26, as
    // p26.htm#s5. Image names depend on the link alone, so the site has exactly `links` different
    // missing images, however many pages refer to them.
    for (int p = 0; p < pages; ++p) {
        std::string html = "<html><body><h1 id=\"top\">Page</h1>\n";
        for (int l = 0; l < links; ++l)
            html += "<p><a href=\"" + PageName((p * 7 + l) % pages) + "#s" + std::to_string(l % 9) +
                    "\">x</a> <img src=\"missing" + std::to_string(l) + ".png\"></p>\n";
        site.Write(PageName(p), html);
    }
}

// Gives each test a window with a settings file of its own and records every message box instead
// of showing it. The usual course is Scan, then CheckAndWait, then a look at the pane's model
// through Group for the plain rows, or through GroupIndex and Find for what the view shows under
// the current filter.
class HealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        m_oldIni = theApp().m_szIniPath;
        theApp().m_szIniPath = m_settings.Path("tavisk.ini");
        // The text is kept so that a test can tell which box came up, and that no other did.
        messages::SetBoxAnswerer([this](messages::Box& box) {
            m_boxes.push_back(box.caption + ": " + box.text + " " + box.detail);
            return QMessageBox::Ok;
        });
        m_frame = new CMainFrame;
        m_frame->show();
    }
    void TearDown() override {
        // Closed before the settings path is restored, so that its settings go to the test's file.
        delete m_frame;
        // The answerer holds a pointer to this fixture and must not outlive it.
        messages::SetBoxAnswerer(nullptr);
        theApp().m_szIniPath = m_oldIni;
    }

    CHealthPane& Pane() { return *m_frame->m_pHealth; }
    // `root` has to end with a slash, as the start file's name is simply appended.
    void Scan(const std::string& root, const std::string& start = "index.htm") {
        m_frame->RunScan({root + start, root, 1, "index.htm", 10000});
    }
    // "Check site" as the user gives it, and the wait for the pane to show the outcome.
    bool CheckAndWait() {
        // The spy's wait sees only signals sent while it runs, so the outcome has to arrive
        // through the event loop and not from within trigger().
        QSignalSpy shown(&Pane(), &CHealthPane::CheckShown);
        Pane().CheckAction()->trigger();
        return shown.wait(30000);
    }
    const HealthRow* Group(const std::string& report) {
        for (const HealthRow& g : Pane().Model().Groups())
            if (g.report == report)
                return &g;
        return nullptr;
    }
    // The model index of the row whose first column reads `item` under `parent`.
    QModelIndex Find(const QModelIndex& parent, const QString& item) {
        // Sees only the rows the filter lets through. An invalid `parent` stands for the top
        // level, so after a failed lookup a nested Find searches the group headings and normally
        // ends in an invalid index too.
        HealthModel& m = Pane().Model();
        for (int r = 0; r < m.rowCount(parent); ++r)
            if (m.RowAt(m.index(r, 0, parent))->item == item)
                return m.index(r, 0, parent);
        return {};
    }
    QModelIndex GroupIndex(const std::string& report) {
        // Matches the report's key and not its heading, whose text changes with the count and the
        // filter.
        HealthModel& m = Pane().Model();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.RowAt(m.index(r, 0))->report == report)
                return m.index(r, 0);
        return {};
    }
    static std::vector<QString> MenuTexts(QMenu* menu) {
        std::vector<QString> texts;
        // No menu gives an empty list, the same as a menu without actions.
        if (menu)
            for (QAction* a : menu->actions())
                texts.push_back(a->text());
        return texts;
    }

    TempSite m_settings{"HealthSettings"};
    std::string m_oldIni;
    CMainFrame* m_frame = nullptr;
    std::vector<QString> m_boxes;
};

TEST_F(HealthTest, CheckSiteFollowsTheExistingCommandsAndWaitsForAScan) {
    QMenu* file = m_frame->menuBar()->actions().first()->menu();
    std::vector<QString> items;
    for (QAction* a : file->actions())
        items.push_back(a->text());
    // The whole list is compared, so an item added or moved anywhere in the menu fails here. The
    // empty text before "Quit" is what a separator action has.
    EXPECT_EQ(items, (std::vector<QString>{"Root file start", "Rescan", "Recent sites", "Font",
                                           "HTML output", "Check site", "Site health",
                                           "Undo repair", "", "Quit"}));
    QList<QAction*> buttons = m_frame->m_wndToolBar->actions();
    // The very same action sits on the tool bar, so enabling or disabling it in one place counts
    // for both.
    EXPECT_EQ(buttons.back(), Pane().CheckAction());
    EXPECT_EQ(buttons[buttons.size() - 2]->text(), "HTML output");
    EXPECT_EQ(Pane().CheckAction()->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_FALSE(Pane().CheckAction()->statusTip().isEmpty());
    EXPECT_FALSE(Pane().CheckAction()->isEnabled());
    Scan(kFaults);
    EXPECT_TRUE(Pane().CheckAction()->isEnabled());
}

// The pane against the command line on the same site: the same reports in the same order,
// each with as many entries, and each entry with as many referrers.
TEST_F(HealthTest, TheGroupsAndCountsEqualTheCommandLinesJson) {
    // One site with the awkward cases: a missing page, a link that differs from the disk only in
    // case, a named pipe where a page is expected, a missing anchor that the settings file
    // ignores, and a file name that is not valid UTF-8.
    TempSite odd("HealthOdd");
    odd.Write("index.htm", "<a href=\"gone.htm\">g</a> <a href=\"Caps.HTM\">c</a>\n"
                           "<a href=\"pipe.htm\">p</a> <a href=\"caps.htm#nowhere\">n</a>");
    odd.Write("caps.htm", "<p>x</p>");
    odd.Write("stray\xE9.htm", "<a href=\"gone.htm\">");
    odd.MakeFifo("pipe.htm");
    odd.Write("tavisk-check.toml", "ignore = [\"caps.htm#*\"]\n"); // read by both
    for (const std::string& root : {kFaults, odd.Root()}) {
        SCOPED_TRACE(root);
        // Taken after the site is complete, so that any difference at the end comes from the scan,
        // the check or the command line.
        auto before = Snapshot(root);
        Scan(root);
        ASSERT_TRUE(CheckAndWait());
        QJsonObject json = CommandLineJson(root + "index.htm");
        const std::vector<HealthRow>& groups = Pane().Model().Groups();
        size_t reports = 0;
        // At the top level of the JSON the reports are the arrays; other members, such as the
        // object with the totals, are not counted.
        for (const auto& v : json)
            reports += v.isArray();
        ASSERT_EQ(groups.size(), reports);
        for (const HealthRow& g : groups) {
            SCOPED_TRACE(g.report);
            // Groups are looked up by name, because a QJsonObject does not keep the order in which
            // its keys were written. Entries and referrers are arrays and are compared position by
            // position.
            QJsonArray entries = json.value(QString::fromStdString(g.report)).toArray();
            ASSERT_EQ(g.count, size_t(entries.size()));
            // The heading's count and the rows below it are separate values; the loop indexes by
            // the count, so this has to stop the test if they differ.
            ASSERT_EQ(g.children.size(), g.count);
            for (size_t i = 0; i < g.count; ++i) {
                QJsonObject e = entries[qsizetype(i)].toObject();
                // An entry names its file under "target" or under "path". BytesOfJsonString brings
                // back the raw bytes, which the name that is not UTF-8 needs in order to match.
                std::string path =
                    BytesOfJsonString((e.contains("target") ? e["target"] : e["path"]).toString());
                // The command line gives paths below the root, the pane keeps them whole.
                EXPECT_EQ(BelowRoot(g.children[i].path, root), path);
                EXPECT_EQ(g.children[i].item, ShownText(path));
                // An entry without "referrers" gives an empty array here, and its row must then
                // have no children.
                QJsonArray from = e["referrers"].toArray();
                ASSERT_EQ(g.children[i].children.size(), size_t(from.size()));
                for (size_t j = 0; j < size_t(from.size()); ++j) {
                    QJsonObject r = from[qsizetype(j)].toObject();
                    EXPECT_EQ(g.children[i].children[j].line, QString::number(r["line"].toInt()));
                    EXPECT_EQ(g.children[i].children[j].detail,
                              ShownText(BytesOfJsonString(r["ref"].toString())));
                }
                // The notes the report gives the entry, as the pane words them.
                const QString& detail = g.children[i].detail;
                if (e.contains("onDisk")) {
                    EXPECT_EQ(detail,
                              "on disk: " + ShownText(BytesOfJsonString(e["onDisk"].toString())));
                }
                // Only the beginning is compared, since further notes may follow the size, as in
                // "63 bytes; linked only from orphans: old/two.htm".
                if (e.contains("size")) {
                    EXPECT_TRUE(
                        detail.startsWith(QString::number(e["size"].toInteger()) + " bytes"))
                        << detail.toStdString();
                }
                if (e.contains("error")) {
                    EXPECT_EQ(detail, ShownText(e["error"].toString().toStdString()));
                }
            }
        }
        EXPECT_EQ(Snapshot(root), before); // the check wrote nothing into the site
    }
}

TEST_F(HealthTest, TheHeadingsCountAndTheFilterNarrowsEveryGroup) {
    Scan(kFaults);
    ASSERT_TRUE(CheckAndWait());
    HealthModel& m = Pane().Model();
    // Without a filter the heading has a single number; with one it reads "1 of 3", the rows that
    // match out of all.
    EXPECT_EQ(m.data(GroupIndex("broken"), Qt::DisplayRole).toString(), "Broken (3)");
    EXPECT_EQ(m.data(GroupIndex("case"), Qt::DisplayRole).toString(), "Case traps (2)");
    QModelIndex broken = GroupIndex("broken");
    QModelIndex missing = Find(broken, "missing.htm");
    ASSERT_TRUE(missing.isValid());
    // Row 1 is the second referrer; column 1 holds the line of the link and column 2 the text of
    // the reference.
    EXPECT_EQ(m.data(m.index(1, 1, missing), Qt::DisplayRole).toString(), "5");
    EXPECT_EQ(m.data(m.index(1, 2, missing), Qt::DisplayRole).toString(), "missing.htm");
    QModelIndex caseTrap = Find(GroupIndex("case"), "IMG/Logo.PNG");
    EXPECT_EQ(m.data(caseTrap.siblingAtColumn(2), Qt::DisplayRole).toString(),
              "on disk: img/logo.png");
    EXPECT_EQ(m.data(Find(GroupIndex("orphans"), "old/one.htm").siblingAtColumn(2), Qt::DisplayRole)
                  .toString(),
              "63 bytes; linked only from orphans: old/two.htm");

    // Upper case on purpose: the entry img/logo.png has to match all the same. A group without a
    // match keeps its heading, with 0 before the total.
    Pane().FilterBox()->setText("LOGO");
    EXPECT_EQ(m.data(GroupIndex("broken"), Qt::DisplayRole).toString(), "Broken (1 of 3)");
    EXPECT_EQ(m.data(GroupIndex("case"), Qt::DisplayRole).toString(), "Case traps (1 of 2)");
    EXPECT_EQ(m.data(GroupIndex("anchors"), Qt::DisplayRole).toString(),
              "Missing anchors (0 of 1)");
    // A referrer's text keeps its entry, with only the referrers that hold it.
    Pane().FilterBox()->setText("about.htm");
    // Looked up again, because changing the filter may invalidate the indexes taken before.
    missing = Find(GroupIndex("broken"), "missing.htm");
    ASSERT_TRUE(missing.isValid());
    ASSERT_EQ(m.rowCount(missing), 1);
    EXPECT_EQ(m.RowAt(m.index(0, 0, missing))->item, "about.htm");
    Pane().FilterBox()->clear();
    // With the filter gone the second referrer is back, so filtering hides rows and does not drop
    // them.
    EXPECT_EQ(m.rowCount(Find(GroupIndex("broken"), "missing.htm")), 2);
}

TEST_F(HealthTest, ActivatingARowSelectsItsPageOrTargetInTheTree) {
    Scan(kFaults);
    ASSERT_TRUE(CheckAndWait());
    HealthModel& m = Pane().Model();
    QModelIndex missing = Find(GroupIndex("broken"), "missing.htm");
    QModelIndex fromAbout = Find(missing, "about.htm");
    ASSERT_TRUE(fromAbout.isValid());
    // The key acts on the current row, so the row has to be made current first.
    Pane().View()->setCurrentIndex(fromAbout);
    QTest::keyClick(Pane().View(), Qt::Key_Return); // activates the current row
    ASSERT_NE(m_frame->m_pSelNode, nullptr);
    // The folder is lowered along with the name, as the node's path is in lower case from its
    // first character.
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, Lower(kFaults + "about.htm"));
    // The link map follows the same selection as the tree.
    EXPECT_EQ(m_frame->m_pMapView->m_pCurNode, m_frame->m_pSelNode);
    EXPECT_TRUE(m_frame->m_pSelNode->m_bScanned); // the page that was read, no repeat
    // A target in the tree: the broken page; then a style sheet's referrer, and an anchor's page.
    Pane().Activate(missing);
    ASSERT_NE(m_frame->m_pSelNode, nullptr);
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, Lower(kFaults + "missing.htm"));
    // The referrer is one level below the entry: group, then the missing image, then the style
    // sheet that names it.
    Pane().Activate(Find(Find(GroupIndex("broken"), "img/banner.png"), "css/site.css"));
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, Lower(kFaults + "css/site.css"));
    // The entry carries a fragment, but the node selected is that of the page alone.
    Pane().Activate(Find(GroupIndex("anchors"), "about.htm#history"));
    EXPECT_EQ(m_frame->m_pSelNode->m_strPath, Lower(kFaults + "about.htm"));
    // A group, or an orphan (in no page's tree), selects nothing else.
    tre* before = m_frame->m_pSelNode;
    Pane().Activate(GroupIndex("orphans"));
    Pane().Activate(Find(GroupIndex("orphans"), "old/one.htm"));
    // Still about.htm, from the step before: neither call clears or moves the selection.
    EXPECT_EQ(m_frame->m_pSelNode, before);
    (void)m;
}

TEST_F(HealthTest, EveryRowHasItsMenuAndOrphansCannotBeCopied) {
    Scan(kFaults);
    ASSERT_TRUE(CheckAndWait());
    QModelIndex missing = Find(GroupIndex("broken"), "missing.htm");
    std::vector<QString> full{"Show", "Show as text", "Copy path"};
    EXPECT_EQ(MenuTexts(Pane().MenuFor(missing)), full);
    EXPECT_EQ(MenuTexts(Pane().MenuFor(Find(missing, "index.htm"))), full);
    // An orphan's menu ends with "Show as text"; without "Copy path" its last action is another
    // one, so back() as used below would not fit it.
    EXPECT_EQ(MenuTexts(Pane().MenuFor(Find(GroupIndex("orphans"), "old/one.htm"))),
              (std::vector<QString>{"Show", "Show as text"}));
    // A heading names no file and has no menu, so a caller has to expect null.
    EXPECT_EQ(Pane().MenuFor(GroupIndex("broken")), nullptr);
    QMenu* menu = Pane().MenuFor(Find(missing, "about.htm"));
    menu->actions().back()->trigger(); // "Copy path"
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kFaults + "about.htm");
    // A case trap's target is copied as the disk spells it, the file a program can open.
    menu = Pane().MenuFor(Find(GroupIndex("case"), "IMG/Logo.PNG"));
    // The page writes IMG/Logo.PNG while the disk has img/logo.png, and it is the second spelling
    // that reaches the clipboard.
    ASSERT_NE(menu, nullptr);
    menu->actions().back()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kFaults + "img/logo.png");
}

// The marks sit on the items of broken targets and case traps, no others; a new scan
// takes them off.
TEST_F(HealthTest, TheTreeMarksExactlyTheBrokenAndCaseTrapItems) {
    Scan(kFaults);
    ASSERT_TRUE(CheckAndWait());
    // A multiset, because every link has an item of its own: missing.htm is linked twice and has
    // to be found twice.
    std::multiset<std::string> marked;
    tre* root = theApp().m_scan.m_pRoot;
    for (const auto& [id, mark] : Pane().Marks().Items()) {
        tre* node = root->FindById(id);
        // An id that finds no node would mean a mark left behind by a tree that is gone.
        ASSERT_NE(node, nullptr);
        QTreeWidgetItem* item = WinVista::ItemOf(node);
        EXPECT_EQ(item->toolTip(0), mark.why);
        // Both comparisons hold in either direction: the tooltip has the prefix exactly when the
        // mark is of that kind, so a wrong prefix fails as well as a missing one.
        EXPECT_EQ(mark.why.startsWith("Broken: "), mark.mark == TreeMarks::Broken);
        EXPECT_EQ(mark.why.startsWith("Case trap: "), mark.mark == TreeMarks::CaseTrap);
        // QIcon has no comparison of its own, so both icons are drawn at the same size and their
        // images compared. They must differ, or the mark could not be seen.
        EXPECT_NE(item->icon(0).pixmap(QSize(30, 20)).toImage(),
                  mark.oldIcon.pixmap(QSize(30, 20)).toImage());
        // The root is lowered before it is cut off, because the node's path is in lower case.
        marked.insert(BelowRoot(node->m_strPath, Lower(kFaults)) + " <- " + node->m_strLink);
    }
    EXPECT_EQ(marked, (std::multiset<std::string>{
                          "missing.htm <- missing.htm", "missing.htm <- missing.htm",
                          "img/logo.png <- img/logo.png", "docs/ <- docs/"}));
    Scan(kFaults);
    // Marks, groups and tooltips all belong to the old scan, and none may carry over to the new
    // tree.
    EXPECT_TRUE(Pane().Marks().Items().empty());
    EXPECT_TRUE(Pane().Model().Groups().empty());
    for (const tre* node : TreeNodes())
        EXPECT_TRUE(WinVista::ItemOf(node)->toolTip(0).isEmpty());
}

TEST_F(HealthTest, CancelStopsALargeCheckAndItsOutcomeIsDropped) {
    TempSite site("HealthLarge");
    WriteLargeSite(site);
    Scan(site.Root());
    QSignalSpy shown(&Pane(), &CHealthPane::CheckShown);
    Pane().CheckAction()->trigger();
    // isVisibleTo asks whether the button is hidden within the pane, whether or not the pane
    // itself is on screen.
    EXPECT_TRUE(Pane().CancelButton()->isVisibleTo(&Pane()));
    // Cancel has to strike a check that is under way, so the test waits for the first page to be
    // read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane().Runner().PagesRead() > 0; }, 20000));
    QTest::mouseClick(Pane().CancelButton(), Qt::LeftButton);
    // The button goes at once, before the worker has ended; the next line waits for that.
    EXPECT_FALSE(Pane().CancelButton()->isVisibleTo(&Pane()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Pane().Runner().Running(); }, 20000));
    // Fewer than the site's 500 pages, so the check broke off and did not just finish unseen.
    EXPECT_LT(Pane().Runner().PagesRead(), 500u);
    // Leaves time for anything still queued for the window to be delivered; counting at once could
    // miss a late outcome.
    QTest::qWait(20);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(Pane().Model().Groups().empty());
    EXPECT_TRUE(Pane().Marks().Items().empty());
}

// Never two checks at once: a second "Check site" starts the check again, and a new scan
// stops it; only a check that ends shows.
TEST_F(HealthTest, ASecondCheckRestartsAndANewScanStopsTheCheck) {
    TempSite site("HealthRestart");
    WriteLargeSite(site, 50, 20);
    Scan(site.Root());
    QSignalSpy shown(&Pane(), &CHealthPane::CheckShown);
    Pane().CheckAction()->trigger();
    Pane().CheckAction()->trigger();
    EXPECT_TRUE(shown.wait(30000));
    // Gives the check that was replaced a chance to show its outcome too, which would make the
    // count 2.
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 1);
    // The 20 broken targets are missing0.png to missing19.png, each named on all 50 pages. The
    // page links stay below 50 through the remainder, so none of them adds a broken page.
    EXPECT_EQ(Group("broken")->count, 20u);

    Pane().CheckAction()->trigger();
    Scan(site.Root());
    // No wait stands between the scan and this line: RunScan returns with the check already
    // stopped.
    EXPECT_FALSE(Pane().Runner().Running());
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(Pane().Model().Groups().empty());
}

TEST_F(HealthTest, AMissingStartFileGivesInvalidOpen) {
    TempSite site("HealthGone");
    site.Write("index.htm", "<a href=\"a.htm\">");
    Scan(site.Root());
    fs::remove(site.Path("index.htm"));
    Pane().CheckAction()->trigger();
    // The box has to come up inside trigger() itself, as the event loop is not run in between.
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].toStdString(), "filer: Invalid Open " + site.Path("index.htm"));
    EXPECT_FALSE(Pane().Runner().Running());
}

TEST_F(HealthTest, IgnorePatternsAreKeptInTheSettingsForEachSiteAndLeaveTargetsOut) {
    Scan(kFaults);
    Pane().IgnoreBox()->setText("missing.htm; img/*");
    // setText does not send editingFinished, which Qt emits on Return or loss of focus, so the
    // test sends it to have the patterns saved.
    emit Pane().IgnoreBox()->editingFinished();
    // The site's root is part of the key, which is how each site keeps patterns of its own.
    EXPECT_EQ(GetProfileString("CHECK", "Ignore " + kFaults, "", theApp().m_szIniPath),
              "missing.htm; img/*");
    ASSERT_TRUE(CheckAndWait());
    // The example site has three broken targets, and the two patterns together cover them all.
    EXPECT_EQ(Group("broken")->count, 0u);
    // Another site has patterns of its own, none yet; its own are kept apart.
    TempSite other("Other=Site");
    // The site's name holds an equals sign, the character that also parts key and value in a
    // settings file, so its patterns must survive being written and read under such a key.
    other.Write("index.htm", "");
    Scan(other.Root());
    EXPECT_EQ(Pane().IgnoreBox()->text(), "");
    Pane().IgnoreBox()->setText("drafts/*");
    emit Pane().IgnoreBox()->editingFinished();
    // A new window reads them back, each for its site.
    delete m_frame;
    m_frame = new CMainFrame;
    Scan(kFaults);
    EXPECT_EQ(Pane().IgnoreBox()->text(), "missing.htm; img/*");
    // The text is split at the semicolons, and the space after one is not part of the next
    // pattern.
    EXPECT_EQ(Pane().IgnorePatterns(), (std::vector<std::string>{"missing.htm", "img/*"}));
    Scan(other.Root());
    EXPECT_EQ(Pane().IgnoreBox()->text(), "drafts/*");
}

TEST_F(HealthTest, TheSitesSettingsFileIsReadAndItsErrorsStopTheCheck) {
    TempSite site("HealthToml");
    site.Write("index.htm", "<a href=\"gone.htm\"><a href=\"lost.htm\">");
    site.Write("tavisk-check.toml", "ignore = [\"gone.htm\"]\n");
    Scan(site.Root());
    ASSERT_TRUE(CheckAndWait());
    // gone.htm is left out by the site's file, so of the two missing pages one remains.
    ASSERT_EQ(Group("broken")->children.size(), 1u);
    EXPECT_EQ(Group("broken")->children[0].item, "lost.htm");
    EXPECT_EQ(Group("orphans")->count, 0u);
    // The pane's own patterns take the file's place.
    Pane().IgnoreBox()->setText("lost.htm");
    // No editingFinished was sent this time; the check takes the text as it stands in the box.
    ASSERT_TRUE(CheckAndWait());
    // The patterns are replaced and not added together: with both in force neither page would be
    // listed.
    EXPECT_EQ(Group("broken")->children[0].item, "gone.htm");
    // A number where a list of patterns belongs. The error has to show in a box at once and keep
    // the check from starting.
    site.Write("tavisk-check.toml", "ignore = 3\n");
    Pane().CheckAction()->trigger();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains("tavisk-check.toml")) << m_boxes[0].toStdString();
    EXPECT_FALSE(Pane().Runner().Running());
}

// Every setting the command line reads counts in the pane too, and a start file given
// without its folder is the root's, wherever the window was started.
TEST_F(HealthTest, TheSettingsShapeTheCheckAndAStartFileWithoutItsFolderIsTheRoots) {
    TempSite site("HealthSettingsAll");
    // One link for each setting: site-url turns the full address into the site's own gone.htm,
    // clean-urls lets "about" stand for about.html, and start-name makes main.htm the page that
    // "sub/" leads to.
    site.Write("index.htm", "<a href=\"https://example.org/x/gone.htm\"></a><a href=\"about\">"
                            "</a><a href=\"sub/\"></a>");
    site.Write("about.html", "a");
    site.Write("sub/main.htm", "m");
    site.Write("tavisk-check.toml", "site-url = \"https://example.org/x/\"\nclean-urls = true\n"
                                    "start-name = \"main.htm\"\n");
    // The start file comes without its folder, and the tests do not run in the site's folder, so
    // only the root given beside it can lead to the page.
    m_frame->RunScan({"index.htm", site.Root(), 1, "index.htm", 10000});
    ASSERT_TRUE(CheckAndWait());
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_EQ(Group("broken")->children.size(), 1u);
    // The only missing page is the one behind the full address, so site-url was applied. The other
    // two links find their files, which is also why there are no orphans.
    EXPECT_EQ(Group("broken")->children[0].item, "gone.htm");
    EXPECT_EQ(Group("orphans")->count, 0u);
}

TEST_F(HealthTest, SaveReportWritesTheCommandLinesHtmlReport) {
    Scan(kFaults);
    ASSERT_TRUE(CheckAndWait());
    TempSite out("HealthReport");
    std::string ours = out.Path("ours.html"), theirs = out.Path("theirs.html");
    Pane().m_chooseReportPath = [&] { return ours; };
    // The pane gets the path from m_chooseReportPath, replaced above, so the report is saved
    // without a user choosing a file.
    Pane().OnSaveReport();
    QProcess scan;
    scan.start(TAVISK_SCAN,
               {"--check", "--quiet", "--report", QString::fromStdString(AllReportsList()),
                "--html-report", QString::fromStdString(theirs),
                QString::fromStdString(kFaults + "index.htm")});
    ASSERT_TRUE(scan.waitForFinished(30000));
    auto read = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Two files that could not be read would both come back empty and pass as equal, so this has
    // to be checked first.
    EXPECT_FALSE(read(ours).empty());
    EXPECT_EQ(read(ours), read(theirs));
    EXPECT_TRUE(m_boxes.empty());
    // A path that cannot be written is reported; nothing is left behind.
    Pane().m_chooseReportPath = [&] { return out.Path("no/such/folder/r.html"); };
    Pane().OnSaveReport();
    // Exactly one box in the whole test: the first save, which succeeded, must not have raised
    // any.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].startsWith("Write error!!: The report "));
    // The folders missing from the path are not created on the way to the failure.
    EXPECT_FALSE(fs::exists(out.Path("no")));
}

} // namespace
