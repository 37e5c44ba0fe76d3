#pragma once

// Every message box of the program goes through here, so that tests can answer them.

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>

namespace messages {

// Shows a message box owned by `owner` (may be null) and returns the button pressed.
QMessageBox::StandardButton Show(QWidget* owner, const QString& text, const QString& caption,
                                 QMessageBox::Icon icon = QMessageBox::NoIcon,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Tests: when set, called instead of showing a box; its answer is returned.
using Answerer =
    std::function<QMessageBox::StandardButton(const QString& text, const QString& caption)>;
void SetAnswerer(Answerer answerer);

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
int RunDialog(QDialog& dialog);
// Tests: when set, called instead of running the dialog; it may fill the dialog's controls
// and call its accept handling, and returns the result.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner runner);

// The dialogs' 8-point font: 10 pixels of the desktop's sans-serif face.
void UseDialogFont(QWidget* dialog);

} // namespace messages
