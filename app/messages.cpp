#include "app/messages.h"

namespace messages {
namespace {
Answerer g_answerer;
}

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
