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

// A box with more than a text: a detail text (behind the box's "Show Details..." button) and
// a check box under the text.
struct Box {
    QString text;
    QString caption;
    QString detail;
    QString checkText;    // no check box when empty
    bool checked = false; // the check box's state when the box closed
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The button that Enter presses; the box's own choice when none.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};
QMessageBox::StandardButton Show(QWidget* owner, Box& box);

// Tests: when set, called instead of showing a box; its answer is returned.
using Answerer =
    std::function<QMessageBox::StandardButton(const QString& text, const QString& caption)>;
void SetAnswerer(Answerer answerer);
// Tests: as the answerer, with the whole box (it may tick the check box). Takes precedence.
using BoxAnswerer = std::function<QMessageBox::StandardButton(Box& box)>;
void SetBoxAnswerer(BoxAnswerer answerer);

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
int RunDialog(QDialog& dialog);
// Tests: when set, called instead of running the dialog; it may fill the dialog's controls
// and call its accept handling, and returns the result.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner runner);

// The dialogs' 8-point font: 10 pixels of the desktop's sans-serif face.
void UseDialogFont(QWidget* dialog);

// While it lives, mouse and keyboard input to the program's windows is dropped, so that work
// running on this thread can let the windows paint without the user starting anything else;
// a modal box shown meanwhile still takes its input, and so does `allowed` (a progress window
// with its Cancel button), when given.
class HoldInput {
public:
    explicit HoldInput(QWidget* allowed = nullptr);
    ~HoldInput();
    HoldInput(const HoldInput&) = delete;
    HoldInput& operator=(const HoldInput&) = delete;

private:
    QObject* m_pFilter;
};

// Lets the window system catch up, without taking user input: a dialog just closed leaves
// the screen and the windows under it are painted again.
void Settle();

// The busy cursor over every window of the program while it lives; a message box shown
// meanwhile has the normal pointer.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace messages
