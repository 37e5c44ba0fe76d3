// Where the window keeps tavisk.ini: the working folder's when there is one, else under the
// user's configuration folder.

#include "site/profilefile.h"
#include "site/settingspath.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

TEST(SettingsPath, TheWorkingFoldersFileFirstThenTheConfigurationFolder) {
    TempSite site("SettingsPath");
    std::string cwd = site.Path("work");
    site.Write("work/keep.txt", "");
    struct {
        const char* xdg;
        const char* home;
        std::string want;
    } cases[] = {
        {"/xdg", "/home/u", "/xdg/tavisk/tavisk.ini"},
        {nullptr, "/home/u", "/home/u/.config/tavisk/tavisk.ini"},
        {"", "/home/u", "/home/u/.config/tavisk/tavisk.ini"},
        {"relative/dir", "/home/u", "/home/u/.config/tavisk/tavisk.ini"}, // only an absolute one
        {nullptr, nullptr, cwd + "/tavisk.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFilePath(cwd, c.xdg, c.home), c.want) << (c.xdg ? c.xdg : "(unset)");
    // An old or portable set-up: the working folder's file is still read and written.
    site.Write("work/tavisk.ini", "[CONFIG]\nEditor=ed\n");
    EXPECT_EQ(SettingsFilePath(cwd, "/xdg", "/home/u"), cwd + "/tavisk.ini");
    // Another case of the name is another file.
    std::remove((cwd + "/tavisk.ini").c_str());
    site.Write("work/TAVISK.INI", "");
    EXPECT_EQ(SettingsFilePath(cwd, "/xdg", "/home/u"), "/xdg/tavisk/tavisk.ini");
}

TEST(SettingsPath, TheFoldersAreMadeSoTheFirstWriteKeepsTheSettings) {
    TempSite site("SettingsFolder");
    std::string ini = SettingsFilePath(site.Path("work"), site.Path("config").c_str(), nullptr);
    ASSERT_TRUE(MakeSettingsFolder(ini));
    struct stat st {};
    ASSERT_EQ(::stat(site.Path("config/tavisk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeSettingsFolder(ini)); // there already
    ASSERT_TRUE(WriteProfileString("CONFIG", "Editor", "ed", ini));
    EXPECT_EQ(GetProfileString("CONFIG", "Editor", "", ini), "ed");
    site.Write("file", "");
    EXPECT_FALSE(MakeSettingsFolder(site.Path("file/tavisk/tavisk.ini")));
}

} // namespace
