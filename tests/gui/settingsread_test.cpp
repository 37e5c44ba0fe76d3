// The root file dialog reads a large settings file once when it opens and once on OK, and
// writes it once, with the same recent list as key-by-key reading and writing gives.

#include "app/rootfiledlg.h"
#include "app/siteapp.h"
#include "site/profilefile.h"
#include "tests/support/tempsite.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Bytes this process has read through read() and the like so far.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string field;
    long long value = 0;
    while (io >> field >> value)
        if (field == "rchar:")
            return value;
    return -1;
}

TEST(SettingsRead, TheDialogReadsALargeFileOnceOnOpeningAndOnceOnOk) {
    TempSite dir("SettingsRead");
    std::string text = "[CONFIG]\nEditor=ed\n[JUNK]\n";
    for (int i = 0; text.size() < (4u << 20); ++i)
        text += "k" + std::to_string(i) + "=some value\n";
    text += "[START]\nid00=/old/index.htm\n[PATH]\nid00=/old/\n";
    dir.Write("tavisk.ini", text);
    std::string ini = dir.Path("tavisk.ini");
    theApp().m_szIniPath = ini;
    ASSERT_GE(BytesRead(), 0);

    CRootFileDlg dlg(nullptr);
    dlg.m_strStartName = "index.htm";
    dlg.m_nMaxLink = 10;
    long long before = BytesRead();
    dlg.OnInitDialog();
    long long opened = BytesRead() - before;
    EXPECT_EQ(dlg.m_pStart->count(), 1);
    EXPECT_GE(opened, (long long)text.size());
    EXPECT_LT(opened, 2 * (long long)text.size());

    dlg.m_pStart->setEditText("/new/index.htm");
    dlg.m_pRootDir->setText("/new/");
    before = BytesRead();
    ASSERT_TRUE(dlg.OnOK());
    long long confirmed = BytesRead() - before;
    EXPECT_LT(confirmed, 2 * (long long)text.size());
    EXPECT_EQ(GetProfileString("START", "id00", "", ini), "/new/index.htm");
    EXPECT_EQ(GetProfileString("START", "id01", "", ini), "/old/index.htm");
    EXPECT_EQ(GetProfileString("PATH", "id01", "", ini), "/old/");
    EXPECT_EQ(GetProfileString("PATH", "id09", "<none>", ini), "");
}

} // namespace
