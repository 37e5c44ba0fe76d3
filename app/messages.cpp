#include "app/messages.h"

namespace messages {
namespace {
Answerer g_answerer;
DialogRunner g_runner;
} // namespace

QMessageBox::StandardButton Show(QWidget* owner, const QString& text, const QString& caption,
                                 QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
    if (g_answerer)
        return g_answerer(text, caption);
    QMessageBox box(icon, caption, text, buttons, owner);
    return QMessageBox::StandardButton(box.exec());
}

void SetAnswerer(Answerer answerer) {
    g_answerer = std::move(answerer);
}

} // namespace messages

namespace messages {

int RunDialog(QDialog& dialog) {
    return g_runner ? g_runner(dialog) : dialog.exec();
}

void SetDialogRunner(DialogRunner runner) {
    g_runner = std::move(runner);
}

} // namespace messages

namespace messages {

void UseDialogFont(QWidget* dialog) {
    QFont font = dialog->font();
    font.setPixelSize(10);
    dialog->setFont(font);
}

} // namespace messages
