/*
 * Finds the README and shows it in a non-modal window. FindReadme yields a path or an empty
 * string, and ShowReadme reads the file before it builds any widget, so a failed read leaves
 * nothing to clean up.
 */
#include "app/helpreader.h"

#include "site/disk.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

bool IsRegular(const std::string& path) {
    return !path.empty() && disk::TypeOf(path) == disk::EntryType::Regular;
}

} // namespace

std::string FindReadme(const std::string& programDir, const std::string& sourceReadme) {
    std::string installed = programDir + "/../share/doc/tavisk/README.md";
    // With an empty program folder the path would start at "/../share", outside any package
    // folder.
    if (!programDir.empty() && IsRegular(installed))
        return installed;
    return IsRegular(sourceReadme) ? sourceReadme : std::string();
}

QDialog* ShowReadme(QWidget* parent, const std::string& path) {
    std::string text;
    // Only a regular file is read, and opening it never waits.
    if (disk::ReadRegularFile(path, text) != disk::ReadResult::Read)
        return nullptr;
    auto* reader = new QDialog(parent);
    // The returned pointer is valid only until the window closes.
    reader->setAttribute(Qt::WA_DeleteOnClose);
    reader->setWindowTitle("tavisk — README");
    reader->setModal(false);
    auto* browser = new QTextBrowser(reader);
    browser->setObjectName("readme");
    browser->setOpenExternalLinks(false); // the README's links name files of the sources
    // Otherwise a click on a link would make the browser load the target in place of the README.
    browser->setOpenLinks(false);
    browser->setMarkdown(QString::fromUtf8(text.data(), qsizetype(text.size())));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, reader);
    // The Close button has the reject role, so its click arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, reader, &QDialog::close);
    auto* layout = new QVBoxLayout(reader);
    layout->addWidget(browser);
    layout->addWidget(buttons);
    reader->resize(760, 560);
    reader->show();
    browser->setFocus(); // the arrow keys and Page Down read on at once
    return reader;
}
