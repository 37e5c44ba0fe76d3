// Opening a file from the link map: "Show" through the desktop's opener, "Show as text" in the
// configured or the desktop's editor (in a terminal when its entry asks), started without a
// shell, and a program that cannot start or ends at once with an error told. The programs
// here are recording scripts that write down their working folder and arguments.

#include "app/editorlaunch.h"
#include "app/launchwatch.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "site/nodekind.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"
#include "views/linkmapview.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Words = std::vector<std::string>;

// One line per word of the command line, after the working folder.
std::string RecordOf(const std::string& folder, const Words& args) {
    std::string out = folder + "\n";
    for (const std::string& a : args)
        out += a + "\n";
    return out;
}

// Writes an executable script at `path` that records its working folder and arguments in
// `record`. It names every program by full path: the tests change PATH.
void MakeRecorder(const TempSite& site, const std::string& rel, const std::string& record) {
    site.Write(rel, "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                        record + ".part\" && /bin/mv \"" + record + ".part\" \"" + record + "\"\n");
    ::chmod(site.Path(rel).c_str(), 0755);
}

// The record once the detached editor has written it; empty after ten seconds without one.
std::string WaitForRecord(const std::string& record) {
    for (int i = 0; i < 1000; ++i) {
        struct stat st;
        if (::stat(record.c_str(), &st) == 0)
            return ReadFile(record);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

std::string Real(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? buffer : path;
}

TEST(EditorCommand, SplitIntoWords) {
    struct {
        const char* command;
        Words words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"gedit", {"gedit"}},
        {"  gedit   --new-window\t-s ", {"gedit", "--new-window", "-s"}},
        {"\"/opt/My Editor/edit\" --new-window", {"/opt/My Editor/edit", "--new-window"}},
        {"  \"/opt/My Editor/edit\"-x", {"/opt/My Editor/edit", "-x"}},
        {"\"/opt/unclosed quote", {"/opt/unclosed quote"}},
        {"\"\" -a", {"", "-a"}},
        {"edit \"two words\"", {"edit", "\"two", "words\""}}, // only a leading quote groups
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitEditorCommand(c.command), c.words) << "[" << c.command << "]";
}

// PATH and the desktop-entry folders belong to the test; they are put back afterwards.
class EditorLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = qgetenv("PATH");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("PATH", QByteArray::fromStdString(m_site.Path("bin")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_site.Path("share")));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(m_site.Path("none")));
        m_site.MakeDir("bin");
        m_site.MakeDir("Work Folder");
        m_site.Write("Work Folder/page.htm", "");
        m_record = m_site.Path("record");
        messages::SetAnswerer([this](const QString& text, const QString& caption) {
            m_told.push_back((caption + ": " + text).toStdString());
            return QMessageBox::Ok;
        });
    }
    void TearDown() override {
        messages::SetAnswerer(nullptr);
        qputenv("PATH", m_path);
        qputenv("XDG_DATA_HOME", m_dataHome);
        qputenv("XDG_DATA_DIRS", m_dataDirs);
    }
    // An xdg-mime that names `entry` as the default for text/plain.
    void DefaultApplication(const std::string& entry) {
        m_site.Write("bin/xdg-mime", "#!/bin/sh\necho '" + entry + "'\n");
        ::chmod(m_site.Path("bin/xdg-mime").c_str(), 0755);
    }
    bool Launch(const std::string& command) {
        return LaunchEditor(command, m_site.Path("Work Folder/page.htm"),
                            m_site.Path("Work Folder"));
    }
    std::string Expected(const Words& before) {
        Words args = before;
        args.push_back(m_site.Path("Work Folder/page.htm"));
        return RecordOf(Real(m_site.Path("Work Folder")), args);
    }

    // Waits for a launch failure to be told, for as long as a launch is watched.
    bool WaitForTold(size_t count, int ms = kLaunchWatchMs + 5000) {
        QElapsedTimer clock;
        clock.start();
        while (m_told.size() < count && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return m_told.size() >= count;
    }
    void Executable(const std::string& rel, const std::string& script) {
        m_site.Write(rel, script);
        ::chmod(m_site.Path(rel).c_str(), 0755);
    }

    TempSite m_site{"EditorLaunch"};
    std::string m_record;
    QByteArray m_path, m_dataHome, m_dataDirs;
    std::vector<std::string> m_told;
};

TEST_F(EditorLaunch, TheConfiguredCommandWithAQuotedProgramAndItsWords) {
    MakeRecorder(m_site, "My Tools/record editor", m_record);
    ASSERT_TRUE(Launch("\"" + m_site.Path("My Tools/record editor") + "\" --new-window -s"));
    EXPECT_EQ(WaitForRecord(m_record), Expected({"--new-window", "-s"}));
}

TEST_F(EditorLaunch, TheDesktopDefaultForPlainTextWithoutItsFieldCodes) {
    MakeRecorder(m_site, "bin/rec-editor", m_record);
    MakeRecorder(m_site, "bin/gedit", m_record + "-gedit");
    DefaultApplication("rec-editor.desktop");
    m_site.Write("share/applications/rec-editor.desktop",
                 "[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nName=Rec\n"
                 "Exec=rec-editor --from-entry %U\n");
    ASSERT_TRUE(Launch(""));
    EXPECT_EQ(WaitForRecord(m_record), Expected({"--from-entry"}));
}

TEST_F(EditorLaunch, ACommonEditorOnPathWhenTheDefaultCannotBeRun) {
    MakeRecorder(m_site, "bin/mousepad", m_record + "-mousepad");
    MakeRecorder(m_site, "bin/gedit", m_record);
    DefaultApplication("gone.desktop"); // names an entry that does not exist
    ASSERT_TRUE(Launch(""));
    EXPECT_EQ(WaitForRecord(m_record), Expected({})); // gedit comes before mousepad
}

TEST_F(EditorLaunch, NoEditorIsAFailureAndNothingRuns) {
    EXPECT_FALSE(Launch(""));
    EXPECT_FALSE(Launch("   "));
    EXPECT_FALSE(Launch("\"" + m_site.Path("missing editor") + "\" -x"));
    // Each is told: none is found, then the one named cannot be started.
    ASSERT_EQ(m_told.size(), 3u);
    EXPECT_EQ(m_told[0].rfind("Show as text: No text editor was found. Name one as Editor", 0), 0u)
        << m_told[0];
    EXPECT_EQ(m_told[2].rfind(
                  "Show as text: " + m_site.Path("missing editor") + " can not be started: ", 0),
              0u)
        << m_told[2];
}

TEST_F(EditorLaunch, AnEditorThatNeedsATerminalRunsInOne) {
    MakeRecorder(m_site, "bin/x-terminal-emulator", m_record);
    Executable("bin/vim", "#!/bin/sh\nexit 0\n");
    DefaultApplication("vim.desktop");
    m_site.Write("share/applications/vim.desktop",
                 "[Desktop Entry]\nName=Vim\nExec=vim %F\nTerminal=true\n");
    ASSERT_TRUE(Launch(""));
    EXPECT_EQ(WaitForRecord(m_record), Expected({"-e", "vim"}));
    // Without any terminal program the user is told, and nothing runs.
    ::unlink(m_site.Path("bin/x-terminal-emulator").c_str());
    EXPECT_FALSE(Launch(""));
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0],
              "Show as text: vim runs in a terminal, and no terminal program was found.");
}

TEST_F(EditorLaunch, AnEditorThatEndsAtOnceWithAnErrorIsTold) {
    Executable("bin/broken", "#!/bin/sh\necho 'broken: cannot open display' >&2\nexit 3\n");
    ASSERT_TRUE(Launch(m_site.Path("bin/broken")));
    ASSERT_TRUE(WaitForTold(1));
    EXPECT_EQ(m_told[0], "Show as text: " + m_site.Path("bin/broken") +
                             " ended at once with an error (exit status 3).\n"
                             "broken: cannot open display");
    // One that ends well is not.
    Executable("bin/fine", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(Launch(m_site.Path("bin/fine")));
    EXPECT_FALSE(WaitForTold(2, 1000)); // it has ended well by then
}

// The map's two commands on the boxes of a scanned site whose names differ in case on disk.
class ShowCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(theApp().InitInstance()); }
    static void TearDownTestSuite() { delete theApp().m_pFrame; }
    void SetUp() override {
        m_site.Write("index.htm", "<a href=\"page.htm\"><a href=\"http://example.org/a/b.htm\">"
                                  "<a href=\"#top\">");
        m_site.Write("Page.HTM", "");
        MakeRecorder(m_site, "Tools/record editor", m_record);
        // The desktop's opener, on a PATH of the test's own.
        m_path = qgetenv("PATH");
        m_site.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + m_opened +
                                         "\"\nexit \"${XDG_TEST_STATUS:-0}\"\n");
        ::chmod(m_site.Path("bin/xdg-open").c_str(), 0755);
        qputenv("PATH", QByteArray::fromStdString(m_site.Path("bin") + ":/usr/bin:/bin"));
        CMainFrame* f = theApp().m_pFrame;
        f->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 10000});
        m_editor = theApp().m_strEditor;
        theApp().m_strEditor = "\"" + m_site.Path("Tools/record editor") + "\" --new-window";
    }
    void TearDown() override {
        qputenv("PATH", m_path);
        qunsetenv("XDG_TEST_STATUS");
        messages::SetAnswerer(nullptr);
        theApp().m_strEditor = m_editor;
    }
    // The targets the opener was given, once `count` have come.
    std::vector<std::string> Opened(size_t count) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            std::stringstream lines(ReadFile(m_opened));
            std::vector<std::string> opened;
            for (std::string line; std::getline(lines, line);)
                opened.push_back(line);
            if (opened.size() >= count)
                return opened;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return {};
    }
    // Right-clicks the root's link box in `row` of the map and picks the menu's `command`.
    // Rows may overlap: the bottom of a box is clear of the boxes drawn before it.
    void Pick(int row, int kind, const QString& command) {
        CMainFrame* f = theApp().m_pFrame;
        f->m_pMapView->m_pCurNode = TheScanState().m_pRoot;
        f->m_pMapView->viewport()->grab();
        CHitRect* box = f->m_pMapView->m_pHitList; // the middle box, then the links in order
        for (int i = 0; i <= row && box; ++i)
            box = box->m_pNext;
        ASSERT_NE(box, nullptr);
        f->m_pMapView->m_ptRClick = QPoint(box->m_rect.right - 2, box->m_rect.bottom - 2);
        ASSERT_EQ(f->HitTestMap(), box->m_pNode);
        ASSERT_EQ(box->m_pNode->m_nKind, kind);
        for (QAction* a : f->m_pMapMenu->actions())
            if (a->text() == command)
                a->trigger();
    }

    TempSite m_site{"ShowSite"};
    std::string m_record = m_site.Path("record");
    std::string m_opened = m_site.Path("opened");
    std::string m_editor;
    QByteArray m_path;
};

TEST_F(ShowCommands, ShowOpensTheFileByItsSpellingOnDiskAndAnAddressAsItIs) {
    Pick(0, KIND_HTML, "Show");
    Pick(1, KIND_EXTERNAL, "Show");
    Pick(2, KIND_ANCHOR, "Show"); // an in-document reference opens nothing
    Words opened = Opened(2);     // each opener runs on its own: in either order
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, Words({m_site.Path("Page.HTM"), "http://example.org/a/b.htm"}));
}

TEST_F(ShowCommands, AViewerThatFailsIsTold) {
    std::vector<std::string> told;
    messages::SetAnswerer([&](const QString& text, const QString& caption) {
        told.push_back((caption + ": " + text).toStdString());
        return QMessageBox::Ok;
    });
    qputenv("XDG_TEST_STATUS", "4");
    Pick(0, KIND_HTML, "Show");
    QElapsedTimer clock;
    clock.start();
    while (told.empty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Show: " + m_site.Path("bin/xdg-open") +
                           " ended at once with an error (exit status 4).");
}

TEST_F(ShowCommands, ShowAsTextStartsTheEditorInTheRootFolderOnTheFileOnDisk) {
    Pick(2, KIND_ANCHOR, "Show as text"); // nothing to edit: no editor starts
    Pick(0, KIND_HTML, "Show as text");
    EXPECT_EQ(WaitForRecord(m_record),
              RecordOf(Real(m_site.Root()), {"--new-window", m_site.Path("Page.HTM")}));
    EXPECT_EQ(ReadFile(m_opened), "");
}

} // namespace
