/*
 * Puts up the program's message boxes and modal dialogs, and governs input and the pointer while
 * work runs on the GUI thread. A request goes first to a replaceable callable kept in the globals
 * below; a real window opens only when none is set. HoldInput and BusyCursor are scope guards: the
 * constructor changes application-wide state and the destructor undoes it.
 */
#include "app/messages.h"

#include "app/mapwatch.h"

#include <QApplication>
#include <QCheckBox>

namespace messages {
namespace {
Answerer g_answerer;
BoxAnswerer g_boxAnswerer;
DialogRunner g_runner;

// The normal pointer over a box shown while the program is busy.
class PointerForBox {
public:
    // Qt stacks override cursors, so the flag records whether this object pushed one; an unmatched
    // restore would pop the busy cursor beneath.
    PointerForBox() : m_bSet(QApplication::overrideCursor() != nullptr) {
        if (m_bSet)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~PointerForBox() {
        if (m_bSet)
            QApplication::restoreOverrideCursor();
    }
    PointerForBox(const PointerForBox&) = delete;
    PointerForBox& operator=(const PointerForBox&) = delete;

private:
    bool m_bSet;
};
// Paint and timer events fall to the default, so windows go on being drawn while input is dropped.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

class InputFilter : public QObject {
public:
    explicit InputFilter(QWidget* allowed) : m_pAllowed(allowed) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A modal box keeps the other windows from input itself, and needs its own.
        if (!IsUserInput(event->type()) || QApplication::activeModalWidget())
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return !(m_pAllowed && widget &&
                 (widget == m_pAllowed || m_pAllowed->isAncestorOf(widget)));
    }

private:
    QWidget* m_pAllowed;
};
} // namespace

HoldInput::HoldInput(QWidget* allowed) : m_pFilter(new InputFilter(allowed)) {
    qApp->installEventFilter(m_pFilter);
}

HoldInput::~HoldInput() {
    qApp->removeEventFilter(m_pFilter);
    delete m_pFilter;
}

QMessageBox::StandardButton Show(QWidget* owner, const QString& text, const QString& caption,
                                 QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
    Box box;
    box.text = text;
    box.caption = caption;
    box.icon = icon;
    box.buttons = buttons;
    return Show(owner, box);
}

QMessageBox::StandardButton Show(QWidget* owner, Box& box) {
    if (g_boxAnswerer)
        return g_boxAnswerer(box);
    // On this path box.checked keeps the caller's value, since the answerer sees only text and
    // caption.
    if (g_answerer)
        return g_answerer(box.text, box.caption);
    PointerForBox pointer;
    QMessageBox shown(box.icon, box.caption, box.text, box.buttons, owner);
    if (!box.detail.isEmpty())
        shown.setDetailedText(box.detail);
    if (!box.checkText.isEmpty())
        shown.setCheckBox(new QCheckBox(box.checkText));
    // Escape gets the same button as Enter: with Yes and No shown and No the default, either key
    // returns No.
    if (box.defaultButton != QMessageBox::NoButton) {
        shown.setDefaultButton(box.defaultButton);
        shown.setEscapeButton(box.defaultButton);
    }
    // Must be declared after the box: it is the box's child, and has to be destroyed before its
    // parent would delete it.
    MapWatch seen(&shown); // a box the window manager lost would hold the program unseen
    auto answer = QMessageBox::StandardButton(shown.exec());
    // Without a check text there is no check box, and the result is false whatever the caller had
    // set.
    box.checked = shown.checkBox() && shown.checkBox()->isChecked();
    return answer;
}

// An empty function brings the real boxes back.
void SetAnswerer(Answerer answerer) {
    g_answerer = std::move(answerer);
}

void SetBoxAnswerer(BoxAnswerer answerer) {
    g_boxAnswerer = std::move(answerer);
}

int RunDialog(QDialog& dialog) {
    if (g_runner)
        return g_runner(dialog);
    MapWatch seen(&dialog);
    return dialog.exec();
}

void SetDialogRunner(DialogRunner runner) {
    g_runner = std::move(runner);
}

void UseDialogFont(QWidget* dialog) {
    QFont font = dialog->font();
    font.setPixelSize(10);
    dialog->setFont(font);
}

void Settle() {
    // Held before the sync, which also processes pending events: a waiting click could otherwise
    // start a command in the middle of the caller's work.
    HoldInput hold;
    QGuiApplication::sync(); // a round trip to the display: its answers are taken up too
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Settle(); // the cursor reaches the screen before the work starts
}

// Pops one level only, so an enclosing BusyCursor stays in force.
BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace messages
