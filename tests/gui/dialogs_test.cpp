// The root file dialog with its recent roots, the site map dialogs, and both commands driven
// through them.

#include "app/mainframe.h"
#include "app/mapdialogs.h"
#include "app/messages.h"
#include "app/rootfiledlg.h"
#include "app/siteapp.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/profilefile.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"
#include "views/treeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Drives the root file dialog, the two site map dialogs and the commands behind them, with
// scripted replies in place of a user. DialogTest points the settings at a temporary ini file and
// records message boxes; CommandTest adds a main window shared by its suite, and FlowTest a scan
// made through the dialog. In the command tests a runner is installed first, the frame's command
// then hands it the dialog, and the runner fills in the controls and returns accepted or rejected.
// The results are read back from the ini file, the scan state or the written map. Application and
// scan state are global and outlast a test, so a test sets what it relies on.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_ini = m_dir.Path("tavisk.ini");
        // gtest builds a new fixture object for each test, so the recent list begins empty and the
        // positions checked below count from a known start.
        theApp().m_szIniPath = m_ini;
        // The text is kept as "caption: text", the form the tests compare with. The reply is read
        // from m_answer when the box is asked for, so a test can change it between two commands.
        messages::SetAnswerer([this](const QString& text, const QString& caption) {
            m_messages.push_back((caption + ": " + text).toStdString());
            return m_answer;
        });
    }
    // The answerer holds a pointer to this fixture and the runners hold references to locals of
    // the test body. Both must be gone before the next test, or a later message or dialog would
    // call into dead objects.
    void TearDown() override {
        messages::SetDialogRunner(nullptr);
        messages::SetAnswerer(nullptr);
    }
    std::string Entry(const char* section, int k) {
        char key[8];
        std::snprintf(key, sizeof key, "id%02d", k);
        return GetProfileString(section, key, "<none>", m_ini);
    }
    // Opens the dialog, types the start file and root, and presses OK.
    bool Confirm(const std::string& start, const std::string& root, const QString& maxLink = "5") {
        CRootFileDlg dlg(nullptr);
        // The presets go into the members before OnInitDialog, which is called by hand because the
        // dialog is never executed here. The root is set after the start file, so the root passed
        // in is the one OnOK sees, not a derived one. The result is false when OnOK refuses the
        // input.
        dlg.m_strStartName = "index.htm";
        dlg.m_nMaxLink = 10;
        dlg.OnInitDialog();
        dlg.m_pStart->setEditText(QString::fromStdString(start));
        dlg.m_pRootDir->setText(QString::fromStdString(root));
        dlg.m_pMaxLink->setText(maxLink);
        return dlg.OnOK();
    }

    TempSite m_dir{"DialogIni"};
    std::string m_ini;
    std::vector<std::string> m_messages;
    // The reply given to message boxes; tests that need Yes or No set it before running the
    // command.
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};

// The first OK fills ten slots in both sections at once: the pair just used, then nine that exist
// but are empty. The start file is stored as typed, with its backslashes, though the root uses
// forward slashes.
TEST_F(DialogTest, FirstUseWritesTheNewestEntryAndNineEmptyKeys) {
    ASSERT_TRUE(Confirm("C:\\site\\index.htm", "C:/site/"));
    EXPECT_EQ(Entry("START", 0), "C:\\site\\index.htm");
    EXPECT_EQ(Entry("PATH", 0), "C:/site/");
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(Entry("START", k), "");
        EXPECT_EQ(Entry("PATH", k), "");
    }
    // Looks at the raw file as well, so that the last key is known to be written and not just
    // reported as empty by the profile reader.
    EXPECT_NE(ReadFile(m_ini).find("id09="), std::string::npos);
}

TEST_F(DialogTest, RecentListRules) {
    // Fills the ten slots. The newest goes to the front, so "/s<i>" ends in slot 9 - i: "/s9" in
    // 0, "/s4" in 5, "/s0" in 9.
    for (int i = 0; i < 10; ++i)
        Confirm("/s" + std::to_string(i) + "/index.htm", "/s" + std::to_string(i) + "/");
    EXPECT_EQ(Entry("START", 0), "/s9/index.htm");
    EXPECT_EQ(Entry("START", 9), "/s0/index.htm");
    std::string before = ReadFile(m_ini);
    // A listed start file with the same root writes nothing; with another root it keeps its
    // place and remembers the root used last.
    Confirm("/s4/index.htm", "/s4/");
    // Comparing the whole file catches a reordering or a rewritten root as well as a new entry.
    EXPECT_EQ(ReadFile(m_ini), before);
    Confirm("/s4/index.htm", "/");
    EXPECT_EQ(Entry("START", 5), "/s4/index.htm");
    EXPECT_EQ(Entry("PATH", 5), "/");
    EXPECT_EQ(Entry("START", 0), "/s9/index.htm");
    // Exact comparison: another spelling is a new entry; a full list drops the oldest.
    Confirm("/S4/index.htm", "/S4/");
    // The new spelling pushes the others down by one: "/s9" moves from slot 0 to 1, "/s1" from 8
    // to 9, and "/s0" falls off the end.
    EXPECT_EQ(Entry("START", 0), "/S4/index.htm");
    EXPECT_EQ(Entry("START", 1), "/s9/index.htm");
    EXPECT_EQ(Entry("START", 9), "/s1/index.htm");
    // An empty text with all ten in use becomes the newest entry.
    Confirm("", "");
    EXPECT_EQ(Entry("START", 0), "");
    EXPECT_EQ(Entry("START", 1), "/S4/index.htm");
}

// The counterpart of the last step above. After one entry the other nine slots hold an empty text
// and an empty root, the same pair as is confirmed here, and the file must stay unchanged to the
// byte.
TEST_F(DialogTest, AnEmptyTextWithAFreeEntryWritesNothing) {
    Confirm("/a/index.htm", "/a/");
    std::string before = ReadFile(m_ini);
    Confirm("", "");
    EXPECT_EQ(ReadFile(m_ini), before);
}

TEST_F(DialogTest, TypingDerivesTheRootAndPickingTakesTheStoredOne) {
    Confirm("/w/pages/index.htm", "/w/");
    CRootFileDlg dlg(nullptr);
    dlg.OnInitDialog();
    // The empty slots are not offered in the drop-down list, and the stored entry is not put into
    // the fields on opening.
    EXPECT_EQ(dlg.m_pStart->count(), 1);
    EXPECT_EQ(dlg.m_pStart->currentText(), "");
    EXPECT_EQ(dlg.m_pRootDir->text(), "");
    // The rows run in order on one dialog, and the root carries over. "index.htm" names no folder
    // and "/index.htm" just the top one, so both leave the root derived by the first row. A
    // derived root has forward slashes even when the typed text has backslashes.
    struct {
        const char* typed;
        const char* root;
    } cases[] = {{"C:\\site\\pages\\a.htm", "C:/site/pages/"},
                 {"index.htm", "C:/site/pages/"},
                 {"/index.htm", "C:/site/pages/"},
                 {"/home/alice/Site/x.htm", "/home/alice/Site/"}};
    for (const auto& c : cases) {
        dlg.m_pStart->setEditText(c.typed);
        dlg.OnEditUpdateStart();
        EXPECT_EQ(dlg.m_pRootDir->text(), c.root) << c.typed;
    }
    // Deriving would give "/w/pages/" here; picking from the list must bring back the stored
    // "/w/".
    dlg.m_pStart->setCurrentIndex(0);
    dlg.OnSelChangeStart(0);
    EXPECT_EQ(dlg.m_pRootDir->text(), "/w/");
    dlg.OnEditUpdateStart(); // the picked text is the last text: nothing derived
    EXPECT_EQ(dlg.m_pRootDir->text(), "/w/");
    // m_browse takes the place of the file chooser, so no window opens. The file it returns is
    // treated like a typed one: it becomes the start file and its folder the root.
    dlg.m_browse = [](QWidget*, const QString&, const QString&) {
        return QString("/picked/by/browse.htm");
    };
    dlg.OnBrowse();
    EXPECT_EQ(dlg.m_pStart->currentText(), "/picked/by/browse.htm");
    EXPECT_EQ(dlg.m_pRootDir->text(), "/picked/by/");
}

TEST_F(DialogTest, AStartFileWithFoldersIsThatFileAndOneOutsideTheRootIsRefused) {
    TempSite site("PlaceSite");
    site.Write("index.htm", "<a href=\"Docs/index.htm\">");
    site.Write("Docs/index.htm", "<a href=\"page.htm\">");
    site.Write("Docs/page.htm", "");
    const std::string root = site.Root(), docs = site.Path("Docs/index.htm");
    const std::string cwd = QDir::currentPath().toStdString() + "/";
    // The columns are the typed start file and root, whether the pair is accepted, the full path
    // it is placed at, and the path from the root to it. The last row has an empty reference
    // though it is accepted, so an empty reference alone does not mean refusal.
    struct {
        std::string start, root;
        bool ok;
        std::string placed, reference;
    } cases[] = {
        {"index.htm", root, true, root + "index.htm", "index.htm"},
        {"Docs/index.htm", root, true, docs, "Docs/index.htm"},
        {docs, root, true, docs, "Docs/index.htm"},
        {"Docs\\page.htm", root, true, site.Path("Docs/page.htm"), "Docs/page.htm"},
        {docs, site.Path("Docs/"), true, docs, "index.htm"},
        // Above the start file's folder is fine; below it, or beside it, is not.
        {site.Path("index.htm"), site.Path("Docs/"), false, site.Path("index.htm"), ""},
        {"/elsewhere/index.htm", root, false, "/elsewhere/index.htm", ""},
        {"Docs/../../x.htm", root, false, "", ""},
        // Relative to the current folder when it begins with the root as typed.
        {"site/Docs/a.htm", "site/", true, cwd + "site/Docs/a.htm", "Docs/a.htm"},
        // The root folder itself.
        {"", root, true, root, ""},
    };
    for (const auto& c : cases) {
        StartAndRoot placed;
        EXPECT_EQ(PlaceStartFile(c.start, c.root, placed), c.ok) << c.start;
        // An empty expected path means that the row leaves it unchecked, as for the path that
        // climbs out of the root. The other refused rows do check it, because PlaceStartFile fills
        // in the start path even when it returns false.
        if (!c.placed.empty()) {
            EXPECT_EQ(placed.start, c.placed) << c.start;
        }
        EXPECT_EQ(placed.reference, c.reference) << c.start;
    }
    // Outside: the dialog says so, naming both, and stays open; nothing is recorded.
    EXPECT_FALSE(Confirm(site.Path("index.htm"), site.Path("Docs/")));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Root file: The start file " + site.Path("index.htm") +
                                 "\nis not inside the root folder " + site.Path("Docs/") + ".");
    // The check of the place comes before the pair is recorded, unlike the check of the link
    // limit, which fails after recording.
    EXPECT_EQ(Entry("START", 0), "<none>");
    // Inside: the window scans that very file, with the site's root.
    auto frame = std::make_unique<CMainFrame>();
    messages::SetDialogRunner([&](QDialog& d) {
        // A cast to a reference throws if the command opens some other dialog, so the test cannot
        // go on with the wrong one.
        auto& dlg = dynamic_cast<CRootFileDlg&>(d);
        dlg.OnInitDialog();
        dlg.m_pStart->setEditText("Docs/index.htm");
        dlg.m_pRootDir->setText(QString::fromStdString(root));
        return dlg.OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    frame->OnRootFileStart();
    const tre* top = TheScanState().m_pRoot;
    ASSERT_NE(top, nullptr);
    // The model keeps paths in lower case, so the node's path is turned back into the spelling on
    // disk before it is compared.
    EXPECT_EQ(disk::OnDiskPath(top->m_strPath), docs);
    ASSERT_NE(top->m_pChild, nullptr);
    // "page.htm" is linked from Docs/index.htm, while the top index.htm links to "Docs/index.htm".
    // The first child therefore tells which of the two files was scanned.
    EXPECT_EQ(top->m_pChild->m_strName.str(), "page.htm");
    EXPECT_EQ(TheScanState().m_strRoot, site.LowerRoot());
}

TEST_F(DialogTest, ATypedStartFileKeepsItsDerivedRootAlthoughTheListHoldsIt) {
    TempSite site("TypedSite");
    site.Write("index.html", "");
    const std::string start = site.Path("index.html");
    Confirm(start, "/"); // the list now holds the start file with a wrong root
    // Typed again, the root is the file's folder; Enter, or a click on OK that takes the focus
    // away from the field, must not make the list "pick" the entry and its stored root.
    for (bool byEnter : {true, false}) {
        CRootFileDlg dlg(nullptr);
        dlg.m_strStartName = "index.htm";
        dlg.m_nMaxLink = 10;
        dlg.OnInitDialog();
        // Real key and mouse events are sent here, so the dialog has to be shown, active and
        // focused. Setting the text directly would not go through the signals that could pick a
        // list entry.
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.m_pStart->lineEdit()->setFocus();
        QTest::keyClicks(dlg.m_pStart->lineEdit(), QString::fromStdString(start));
        EXPECT_EQ(dlg.m_pStart->currentText().toStdString(), start); // nothing completed
        // The keystrokes alone derive the root; no handler is called by hand. The value must then
        // still be there after OK, which is checked below in m_strRootDir.
        EXPECT_EQ(dlg.m_pRootDir->text().toStdString(), site.Root());
        if (byEnter)
            QTest::keyClick(dlg.m_pStart->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(dlg.m_pOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << byEnter;
        EXPECT_EQ(dlg.m_strRootDir, site.Root()) << byEnter;
        EXPECT_EQ(dlg.m_strStartPath, start);
    }
}

TEST_F(DialogTest, TabAndTheArrowKeysReachEveryControl) {
    CRootFileDlg dlg(nullptr);
    dlg.OnInitDialog();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.m_pStart->setFocus();
    std::vector<QWidget*> visited;
    // The focus is noted before each Tab is sent, so visited[0] is the start field itself and the
    // first stop after it is visited[1]. That is why the comparison below uses i + 1.
    for (int i = 0; i < 11; ++i) {
        visited.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Tab stops at the checked one of the two radio buttons, as on every desktop.
    const std::vector<QWidget*> order{dlg.m_pRootDir, dlg.m_pLook,     dlg.m_pStartName,
                                      dlg.m_pMaxLink, dlg.m_pShortest, dlg.m_pOk};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(visited[i + 1], order[i]) << i;
    // The arrow key there chooses "Explore the whole folder"; a click still reaches both.
    dlg.m_pLook->setFocus();
    // The two radio buttons form one group with a single Tab stop. An arrow key inside the group
    // moves the focus and the check mark together, so both are tested.
    QTest::keyClick(dlg.m_pLook, Qt::Key_Down);
    EXPECT_TRUE(dlg.m_pExplore->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_pExplore);
    QTest::mouseClick(dlg.m_pLook, Qt::LeftButton);
    EXPECT_TRUE(dlg.m_pLook->isChecked());
}

TEST_F(DialogTest, BrowseShowsHtmlFilesStartsInTheTypedFolderAndHandsEnterToOk) {
    TempSite site("BrowseSite");
    site.Write("docs/index.html", "");
    site.Write("other/x.htm", "");
    // The first rows show the choice of folder: that of the start file, even if the file itself is
    // missing, else the typed root. The last row names nothing that exists and relies on the file
    // picked in the rounds before it, so it has to stay last; its folder comes without a closing
    // slash.
    struct {
        std::string typedStart, typedRoot, folder;
    } cases[] = {
        {site.Path("docs/index.html"), "", site.Path("docs/")},
        {site.Path("docs/missing.htm"), "", site.Path("docs/")},
        {"", site.Path("other/"), site.Path("other/")},
        {"no/such/file.htm", "/no/such/root/", site.Path("docs")}, // the last one used
    };
    for (const auto& c : cases) {
        CRootFileDlg dlg(nullptr);
        dlg.OnInitDialog();
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.m_pStart->setEditText(QString::fromStdString(c.typedStart));
        dlg.m_pRootDir->setText(QString::fromStdString(c.typedRoot));
        QString folder, filter;
        // Records the folder and the file types the dialog asks for and returns a fixed file,
        // which sets both the root checked below and the folder remembered for the last row.
        dlg.m_browse = [&](QWidget*, const QString& f, const QString& types) {
            folder = f;
            filter = types;
            return QString::fromStdString(site.Path("docs/index.html"));
        };
        dlg.OnBrowse();
        EXPECT_EQ(folder.toStdString(), c.folder) << c.typedStart;
        EXPECT_EQ(QApplication::focusWidget(), dlg.m_pOk);
        EXPECT_EQ(dlg.m_pRootDir->text().toStdString(), site.Path("docs/"));
        // The first file type shows both spellings of a page.
        QString first = filter.section(";;", 0, 0);
        // File types are separated by ";;" and hold their patterns in brackets. From "Name (*.a
        // *.b)" this cuts the part after the bracket, drops the closing one and splits at the
        // blank, giving "*.a" and "*.b".
        QStringList patterns = first.mid(first.indexOf('(') + 1).chopped(1).split(' ');
        EXPECT_TRUE(QDir::match(patterns, "index.html")) << first.toStdString();
        EXPECT_TRUE(QDir::match(patterns, "index.htm"));
        EXPECT_FALSE(QDir::match(patterns, "logo.gif"));
    }
}

TEST_F(DialogTest, ARootFolderTypedWithoutItsSlashGetsIt) {
    TempSite site("SlashSite");
    site.Write("index.htm", "");
    // Relies on Root() ending in a slash, which is cut off here to get the folder as a user might
    // type it.
    std::string bare = site.Root().substr(0, site.Root().size() - 1);
    struct {
        std::string typed, taken;
    } cases[] = {{bare, site.Root()},
                 {site.Root(), site.Root()},
                 {bare + "-missing", bare + "-missing"}, // not a folder: left as typed
                 {site.Path("index.htm"), site.Path("index.htm")}};
    int n = 0;
    for (const auto& c : cases) {
        // A new start name each round, "start1.htm", "start2.htm" and so on, makes each pair a new
        // entry, so its root is found in slot 0. A name already listed would keep its old place.
        ASSERT_TRUE(Confirm("start" + std::to_string(++n) + ".htm", c.typed));
        EXPECT_EQ(Entry("PATH", 0), c.taken) << c.typed;
    }
}

TEST_F(DialogTest, ShortestClickPathsSitsBelowMaxLinkAndIsKeptInTheSettings) {
    {
        CRootFileDlg dlg(nullptr);
        dlg.m_nMaxLink = 10;
        dlg.OnInitDialog();
        // Below "Max link" and inside the dialog, which grew to hold it.
        EXPECT_EQ(dlg.m_pShortest->text(), "Shortest click paths");
        EXPECT_GE(dlg.m_pShortest->y(), dlg.m_pMaxLink->geometry().bottom());
        EXPECT_LE(dlg.m_pShortest->geometry().bottom(), dlg.height());
        EXPECT_FALSE(dlg.m_pShortest->isChecked()); // off on first use
        dlg.m_pStart->setEditText("/v/index.htm");
        dlg.m_pRootDir->setText("/v/");
        dlg.m_pShortest->setChecked(true);
        ASSERT_TRUE(dlg.OnOK());
        EXPECT_EQ(dlg.m_bShortestPaths, 1);
    }
    EXPECT_EQ(GetProfileString("CONFIG", "ShortestPaths", "<none>", m_ini), "1");
    EXPECT_EQ(Entry("START", 0), "/v/index.htm"); // saved with the recent entry
    CRootFileDlg again(nullptr);
    again.m_nMaxLink = 10;
    again.OnInitDialog();
    EXPECT_TRUE(again.m_pShortest->isChecked());
    again.m_pShortest->setChecked(false);
    again.m_pStart->setEditText("/v/index.htm");
    again.m_pRootDir->setText("/v/");
    // The pair is the one already listed, so the recent list has nothing to change; the setting
    // must be written all the same.
    ASSERT_TRUE(again.OnOK());
    EXPECT_EQ(GetProfileString("CONFIG", "ShortestPaths", "<none>", m_ini), "0");
}

TEST_F(DialogTest, LinkLimitValidation) {
    // Both ends of the range are accepted and blanks around the number are ignored. A number out
    // of range and a text that is no number get different messages: 32001 names the range, "12a"
    // and the empty text do not.
    struct {
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {{"1", true, ""},
                 {"32000", true, ""},
                 {" 77 ", true, ""},
                 {"0", false, "GRUVAN: Please enter an integer between 1 and 32000."},
                 {"32001", false, "GRUVAN: Please enter an integer between 1 and 32000."},
                 {"12a", false, "GRUVAN: Please enter an integer."},
                 {"", false, "GRUVAN: Please enter an integer."}};
    for (const auto& c : cases) {
        m_messages.clear();
        EXPECT_EQ(Confirm("/v/index.htm", "/v/", c.text), c.ok) << c.text;
        EXPECT_EQ(m_messages.empty() ? "" : m_messages[0], c.message) << c.text;
    }
    // The refused OK had recorded the pair already.
    EXPECT_EQ(Entry("START", 0), "/v/index.htm");
}

TEST_F(DialogTest, MapOptionsAndNewPathDialogs) {
    // The root is given without a closing slash on purpose of showing the join: the file name is
    // put straight behind it, giving "/some/siteSiteMap.html". The root in the scan state has to
    // bring its own slash.
    TheScanState().m_strRoot = "/some/site";
    CMapOptionsDlg options(nullptr);
    options.m_bFolders = options.m_bExternal = options.m_bPictures = options.m_bInDoc =
        options.m_bOther = 1;
    options.OnInitDialog();
    EXPECT_EQ(options.m_pText->text(), "The file /some/siteSiteMap.html \nwill be created. If the "
                                       "file exist \nit vill be overwritten. It's ok ?");
    options.m_pPictures->setChecked(false);
    // Accepting copies the boxes back into the members: the cleared one becomes 0 and an untouched
    // one keeps its 1.
    options.accept();
    EXPECT_EQ(options.m_bPictures, 0);
    EXPECT_EQ(options.m_bOther, 1);

    CNewPathDlg newPath(nullptr);
    newPath.m_strNewPath = std::string(81, 'p');
    newPath.m_bAbsolute = 1;
    newPath.OnInitDialog();
    EXPECT_EQ(newPath.m_pPath->text().size(), 81); // a long preset is shown whole
    // The preset of 81 characters is one over the limit. Exchange checks the length, reports it
    // and returns false; with exactly 80 it succeeds and copies path and box into the members.
    EXPECT_FALSE(newPath.Exchange());
    EXPECT_EQ(m_messages.back(), "GRUVAN: Please enter no more than 80 characters.");
    newPath.m_pPath->setText(QString(80, 'p'));
    newPath.m_pAbsolute->setChecked(false);
    EXPECT_TRUE(newPath.Exchange());
    EXPECT_EQ(newPath.m_strNewPath, std::string(80, 'p'));
    EXPECT_EQ(newPath.m_bAbsolute, 0);
}

// Adds a main window for tests that run whole commands. It is made once for the suite, so its tree
// and selection carry over from one test to the next, while the ini file and the messages are new
// for each test.
class CommandTest : public DialogTest {
protected:
    static void SetUpTestSuite() {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        // The pointer is not kept here: the window is reached, and deleted at the end of the
        // suite, through theApp().m_pFrame. The shared state with the font has to be ready before
        // the window is built.
        new CMainFrame;
    }
    static void TearDownTestSuite() { delete theApp().m_pFrame; }
};

TEST_F(CommandTest, AScanThroughTheDialogAndTheSiteMapAfterACreationError) {
    TempSite site("CommandSite");
    site.Write("index.htm", "<a href=\"sub/b.htm\"><img src=\"p.gif\">");
    site.Write("sub/b.htm", "");
    site.Write("p.gif", "");
    // One runner serves both commands. It tells the dialogs apart by type, and what is neither the
    // root file dialog nor the options dialog is taken to be the new path dialog.
    messages::SetDialogRunner([&](QDialog& d) {
        if (auto* root = qobject_cast<CRootFileDlg*>(&d)) {
            root->OnInitDialog();
            root->m_pStart->setEditText(QString::fromStdString(site.Path("index.htm")));
            // Setting the text is not typing, so the handler is called to derive the root from the
            // start file; the root field is not filled in otherwise.
            root->OnEditUpdateStart();
            root->m_pExplore->setChecked(true);
            root->m_pMaxLink->setText("100");
            return root->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (auto* options = qobject_cast<CMapOptionsDlg*>(&d)) {
            options->OnInitDialog();
            options->m_pPictures->setChecked(false);
            options->accept();
            return int(QDialog::Accepted);
        }
        auto* newPath = qobject_cast<CNewPathDlg*>(&d);
        newPath->OnInitDialog();
        EXPECT_TRUE(newPath->m_pAbsolute->isChecked());
        newPath->m_pPath->setText(QString::fromStdString(site.Path("map.html")));
        return newPath->Exchange() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    CMainFrame* f = theApp().m_pFrame;
    f->OnRootFileStart();
    const ScanState& scan = TheScanState();
    EXPECT_EQ(scan.m_bScanDone, 1);
    EXPECT_EQ(scan.m_bLookForFile, 0);
    EXPECT_EQ(scan.m_nMaxLink, 100);
    EXPECT_EQ(scan.m_strRoot, site.LowerRoot());
    EXPECT_EQ(TreeRows().size(), 3u);
    EXPECT_EQ(Entry("START", 0), site.Path("index.htm"));

    // The root folder goes away: the map cannot be created there; the user gives a new path.
    TheScanState().m_strRoot = site.LowerRoot() + "gone/";
    m_answer = QMessageBox::Yes;
    f->OnHtmlOutput();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Creation error!!: The file " + site.LowerRoot() +
                                 "gone/SiteMap.html \ncan not be created. Will you change "
                                 "pathname?");
    std::string map = ReadFile(site.Path("map.html"));
    // The box for absolute paths was left ticked, so the link holds the full path of the page and
    // works from wherever the map is saved.
    EXPECT_NE(map.find("<a href=\"" + site.Path("sub/b.htm") + "\">"), std::string::npos);
    EXPECT_EQ(map.find("p.gif"), std::string::npos); // pictures left out
}

// The box ticked in the dialog reaches the scan: a page linked from the start page and from
// the end of a chain is read where it is one click away, not at the chain's end.
TEST_F(CommandTest, ShortestClickPathsTickedInTheDialogOrdersTheScan) {
    TempSite site("CommandOrder");
    site.Write("index.htm", "<a href=\"a.htm\"><a href=\"c.htm\">");
    site.Write("a.htm", "<a href=\"b.htm\">");
    site.Write("b.htm", "<a href=\"c.htm\">");
    site.Write("c.htm", "<a href=\"d.htm\">");
    site.Write("d.htm", "");
    // Scans the site with the box set as asked and returns the level at which c.htm was read, or
    // -1 if it was not. The tree holds c.htm more than once, as it is linked from two pages, so
    // m_bScanned picks the node whose links were followed.
    auto readAt = [&](bool shortest) {
        messages::SetDialogRunner([&](QDialog& d) {
            auto* root = qobject_cast<CRootFileDlg*>(&d);
            root->OnInitDialog();
            root->m_pStart->setEditText(QString::fromStdString(site.Path("index.htm")));
            root->OnEditUpdateStart();
            root->m_pShortest->setChecked(shortest);
            return root->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        theApp().m_pFrame->OnRootFileStart();
        messages::SetDialogRunner(nullptr);
        EXPECT_EQ(TheScanState().m_bShortestPaths, shortest ? 1 : 0);
        for (const tre* node : TreeNodes())
            if (node->m_bScanned && node->m_strName == "c.htm")
                return node->m_nLevel;
        return -1;
    };
    // Without the option the scan goes down the chain first: index 0, a 1, b 2, c 3. With it, the
    // link on the start page wins and c.htm is read at level 1. The third run shows that the
    // option can be switched off again.
    EXPECT_EQ(readAt(false), 3);
    EXPECT_EQ(readAt(true), 1);
    EXPECT_EQ(readAt(false), 3);
}

} // namespace

namespace {

// Runs in a suite of its own, so the inherited suite set-up gives it its own main window.
class FlowTest : public CommandTest {
protected:
    // Scans `site` through the dialog with the given link limit.
    void ScanThroughDialog(const TempSite& site, int maxLink) {
        messages::SetDialogRunner([&](QDialog& d) {
            auto* root = qobject_cast<CRootFileDlg*>(&d);
            root->OnInitDialog();
            root->m_pStart->setEditText(QString::fromStdString(site.Path("index.htm")));
            root->OnEditUpdateStart();
            root->m_pMaxLink->setText(QString::number(maxLink));
            return root->OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        theApp().m_pFrame->OnRootFileStart();
        // The runner refers to the parameters of this method, so it is removed before returning.
        // Tests that need another dialog afterwards install their own runner.
        messages::SetDialogRunner(nullptr);
    }
};

TEST_F(FlowTest, LimitMessageCancelAndASecondScan) {
    TempSite site("FlowSite");
    site.Write("index.htm", "<a href=a.htm ><a href=b.htm ><a href=c.htm >");
    for (const char* f : {"a.htm", "b.htm", "c.htm"})
        site.Write(f, "");
    ScanThroughDialog(site, 3); // four nodes: L + 1
    EXPECT_EQ(TreeRows().size(), 4u);
    EXPECT_EQ(m_messages, std::vector<std::string>{"Search interrupted!!!: The limit of 3 link "
                                                   "was reached!"});
    // The interrupted scan stops with the counter one past the limit of 3. The full scan below
    // makes the same four nodes and ends one past their number, at 5.
    EXPECT_EQ(TheScanState().m_nLinkCount, 4);
    m_messages.clear();
    ScanThroughDialog(site, 10000);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(TheScanState().m_nLinkCount, 5); // the "Link" pane shows 4
    int rootId = TheScanState().m_pRoot->m_nId;
    CMainFrame* f = theApp().m_pFrame;
    f->m_pTreeView->setCurrentItem(f->m_pTreeView->topLevelItem(0));
    // Points into the tree of the current scan, so it is compared just until the next scan
    // replaces that tree.
    tre* selected = f->m_pSelNode;
    // Cancel leaves the tree, the selection and the counters.
    messages::SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    f->OnRootFileStart();
    messages::SetDialogRunner(nullptr);
    EXPECT_EQ(TheScanState().m_pRoot->m_nId, rootId);
    EXPECT_EQ(f->m_pSelNode, selected);
    EXPECT_EQ(TheScanState().m_nLinkCount, 5);
    ScanThroughDialog(site, 10000);
    // Node ids run on from scan to scan. The previous scan used four, for the start page and its
    // three links, and the cancelled command used none, so the new root is exactly four further
    // on.
    EXPECT_EQ(TheScanState().m_pRoot->m_nId, rootId + 4);
    EXPECT_EQ(f->m_pSelNode, nullptr);
}

TEST_F(FlowTest, HtmlOutputExits) {
    TempSite site("FlowMap");
    site.Write("index.htm", "<a href=a.htm >");
    site.Write("a.htm", "");
    ScanThroughDialog(site, 10000);
    CMainFrame* f = theApp().m_pFrame;
    std::string map = site.Path("SiteMap.html");
    int newPathShown = 0;
    auto runner = [&](bool acceptOptions, bool acceptNewPath) {
        // The two flags are copied because they are parameters of the outer lambda and end when it
        // returns; the counter stays a reference so that the test sees it change.
        return [&, acceptOptions, acceptNewPath](QDialog& d) {
            if (qobject_cast<CMapOptionsDlg*>(&d))
                return acceptOptions ? int(QDialog::Accepted) : int(QDialog::Rejected);
            ++newPathShown;
            return acceptNewPath ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    };
    // Options cancelled: nothing written.
    messages::SetDialogRunner(runner(false, false));
    f->OnHtmlOutput();
    EXPECT_FALSE(std::filesystem::exists(map));
    // Written, without a question.
    messages::SetDialogRunner(runner(true, false));
    f->OnHtmlOutput();
    EXPECT_TRUE(std::filesystem::exists(map));
    EXPECT_TRUE(m_messages.empty());
    // Cannot be created: No ends it; Yes then Cancel in the new-path dialog ends it too.
    TheScanState().m_strRoot = site.LowerRoot() + "gone/";
    m_answer = QMessageBox::No;
    f->OnHtmlOutput();
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(newPathShown, 0);
    m_answer = QMessageBox::Yes;
    // The same failure as before, now answered with Yes: the new path dialog opens once, and
    // cancelling it must end the command without asking again.
    f->OnHtmlOutput();
    EXPECT_EQ(newPathShown, 1);
    messages::SetDialogRunner(nullptr);
}

} // namespace

namespace {

TEST_F(FlowTest, HtmlOutputAsksBeforeReplacingAFileItDidNotWrite) {
    TempSite site("ForeignMap");
    site.Write("index.htm", "<a href=a.htm >");
    site.Write("a.htm", "");
    const std::string own = "<html><body>The site's own site map</body></html>\n";
    // The command looks for an existing map without regard to case, so this file stands in the way
    // even on a disk that tells the two spellings apart.
    site.Write("sitemap.html", own); // the default SiteMap.html, without regard to case
    ScanThroughDialog(site, 10000);
    CMainFrame* f = theApp().m_pFrame;
    std::string newPath = site.Path("map.html");
    int newPathShown = 0;
    messages::SetDialogRunner([&](QDialog& d) {
        if (auto* path = qobject_cast<CNewPathDlg*>(&d)) {
            ++newPathShown;
            path->OnInitDialog();
            path->m_pPath->setText(QString::fromStdString(newPath));
            return path->Exchange() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        return int(QDialog::Accepted); // the options, as preset
    });
    // No: the file stays, the map goes where the new-pathname dialog says.
    m_answer = QMessageBox::No;
    f->OnHtmlOutput();
    ASSERT_EQ(m_messages.size(), 1u);
    // The question names the file as it is spelled on disk, not by the default name.
    EXPECT_EQ(m_messages[0], "Replace file?: The file " + site.Path("sitemap.html") +
                                 " \nwas not written by tavisk. Will you replace it?");
    EXPECT_EQ(newPathShown, 1);
    EXPECT_EQ(ReadFile(site.Path("sitemap.html")), own);
    // rfind with position 0 tests the beginning of the text. The site's own file begins with
    // "<html><body>", so this prefix tells a written map from the foreign one.
    EXPECT_EQ(ReadFile(newPath).rfind("<html><head>", 0), 0u);
    // A map of ours is replaced without a question; Yes replaces the foreign file.
    m_messages.clear();
    f->OnHtmlOutput(); // asks again for sitemap.html, No again, and map.html is ours
    // One message and not two: sitemap.html is still foreign and is asked about, while map.html
    // was written by the run before and is replaced silently.
    EXPECT_EQ(m_messages.size(), 1u);
    m_answer = QMessageBox::Yes;
    m_messages.clear();
    f->OnHtmlOutput();
    EXPECT_EQ(m_messages.size(), 1u);
    // The map goes into the file under its existing spelling, sitemap.html, which from now on
    // counts as written by the program.
    EXPECT_EQ(ReadFile(site.Path("sitemap.html")).rfind("<html><head>", 0), 0u);
    m_messages.clear();
    f->OnHtmlOutput(); // now ours: no question
    EXPECT_TRUE(m_messages.empty());
    messages::SetDialogRunner(nullptr);
}

} // namespace
