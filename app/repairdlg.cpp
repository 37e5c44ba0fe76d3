/*
 * Shows what a repair plan would do to a site and, once the user agrees, carries it out. The free
 * functions turn the plan into text: its counts, its diff and the references it leaves. The
 * dialog's constructor fills its widgets from them once, and OnApply asks about the references
 * left, runs ApplyPlan and keeps the outcome, which ReportFailure words when it names a failure.
 * Page names and diff lines pass through ShownText on their way to the screen, while the plan
 * keeps its own bytes for the writing.
 */
#include "app/repairdlg.h"

#include "app/healthrows.h"
#include "app/messages.h"
#include "check/sitecheck.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Pages named in the failure's text; the rest are in its details.
constexpr int kNamedPages = 8;
// Lines of the references left shown at once.
constexpr size_t kLeftLines = 6;
// References left named in the question before Apply.
constexpr size_t kAskedLines = 5;

// A line of a page as the diff view shows it: tabs kept, other control bytes as "?", bytes
// that are no UTF-8 as "\xNN", a CR before the line's end left out.
QString ShownLine(std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The line is cut at its tabs so that they never pass through ShownText. For "a", a tab and
    // "bc", the loop adds "a" and the tab and sets `from` to 2, and the return adds "bc"; a line
    // without tabs goes straight to the return.
    QString shown;
    size_t from = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
        shown += ShownText(line.substr(from, tab - from)) + '\t';
        from = tab + 1;
    }
    return shown + ShownText(line.substr(from));
}

// Lines are handed over one by one because ShownLine drops a CR only at the end of what it is
// given. Each line gets a newline, also a last one that had none; an empty diff gives an empty
// text.
QString ShownDiff(const std::string& diff) {
    QString shown;
    size_t from = 0;
    while (from < diff.size()) {
        size_t end = diff.find('\n', from);
        if (end == std::string::npos)
            end = diff.size();
        shown += ShownLine(diff.substr(from, end - from)) + '\n';
        // After a last line without a newline this is one past the size, which ends the loop
        // before `from` is used again.
        from = end + 1;
    }
    return shown;
}

QString Below(const std::string& path, const std::string& root) {
    return ShownText(BelowRoot(path, root));
}

// The pages of `list` one a line, at most `named` of them, then how many more.
QString PageLines(const std::vector<std::string>& list, const std::string& root, int named) {
    QString text;
    int shown = 0;
    for (const std::string& page : list) {
        // Tested before the page is added: with 10 pages and `named` 8, eight are listed and the
        // ninth round writes "and 2 more". With `named` equal to the list's size the test is never
        // true, so the whole list is given.
        if (shown++ == named) {
            text += QString("  and %1 more\n").arg(list.size() - size_t(named));
            break;
        }
        text += "  " + Below(page, root) + '\n';
    }
    return text;
}

} // namespace

QString PlanSummary(const RepairPlan& plan, const std::string& root) {
    QString move;
    if (!plan.moveFrom.empty())
        move = QString("Move %1 to %2\n").arg(Below(plan.moveFrom, root), Below(plan.moveTo, root));
    if (!plan.stub.empty())
        move += QString("Stub to leave at: %1\n").arg(Below(plan.moveFrom, root));
    if (!plan.dropStub.empty())
        move += QString("Stub to remove: %1\n").arg(Below(plan.moveTo, root));
    return move + QString("References to rewrite: %1\nPages to change: %2\nReferences left: %3")
                      .arg(plan.rewritten)
                      .arg(plan.pages.size())
                      .arg(plan.left.size());
}

QString LeftList(const RepairPlan& plan, const std::string& root) {
    QString text;
    for (const LeftRef& l : plan.left)
        text += QString("%1:%2%3: %4: not rewritten: %5\n")
                    .arg(Below(l.ref.page, root))
                    .arg(l.ref.line)
                    .arg(l.ref.column > 0 ? QString(":%1").arg(l.ref.column) : QString())
                    .arg(ShownText(l.ref.text), ShownText(l.why));
    return text;
}

QString LeftQuestion(const RepairPlan& plan, const std::string& root) {
    const size_t n = plan.left.size();
    if (n == 0)
        return {};
    // The newline after the last entry would give an empty part at the end, counted as one more
    // reference; hence the parts that are empty are skipped. With 7 left, five are named and "and
    // 2 more" follows.
    QStringList lines = LeftList(plan, root).split('\n', Qt::SkipEmptyParts);
    QString named;
    for (qsizetype i = 0; i < lines.size() && i < qsizetype(kAskedLines); ++i)
        named += "\n  " + lines[i];
    if (size_t(lines.size()) > kAskedLines)
        named += QString("\n  and %1 more").arg(size_t(lines.size()) - kAskedLines);
    // A plan without a source path is no move but a repair of case, so what becomes of the
    // references left, and the question, are worded differently.
    const bool move = !plan.moveFrom.empty();
    QString what = n == 1 ? QString("1 reference cannot be rewritten and ")
                          : QString("%1 references cannot be rewritten and ").arg(n);
    what += move     ? "will stop working:"
            : n == 1 ? "will keep its wrong case:"
                     : "will keep their wrong case:";
    return what + named + (move ? "\n\nMove anyway?" : "\n\nFix the others anyway?");
}

// The plan is held by reference, not copied: it must outlive the dialog and stay unchanged, so
// that OnApply writes what the preview showed.
CRepairDlg::CRepairDlg(QWidget* parent, const QString& title, const RepairPlan& plan,
                       std::string root)
    : QDialog(parent), m_plan(plan), m_strRoot(std::move(root)) {
    setWindowTitle(title);
    messages::UseDialogFont(this);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(12);

    m_pSummary = new QLabel(PlanSummary(plan, m_strRoot), this);
    m_pDiff = new QPlainTextEdit(this);
    m_pDiff->setReadOnly(true);
    m_pDiff->setFont(fixed);
    m_pDiff->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pDiff->setTabChangesFocus(true);
    m_pDiff->setPlainText(ShownDiff(PlanDiff(plan, m_strRoot)));
    m_pLeft = new QPlainTextEdit(this);
    m_pLeft->setReadOnly(true);
    m_pLeft->setFont(fixed);
    m_pLeft->setTabChangesFocus(true);
    // The last newline is cut off, as it would show as an empty line below the list; an empty list
    // has none to cut.
    m_pLeft->setPlainText(LeftList(plan, m_strRoot).chopped(plan.left.empty() ? 0 : 1));
    // As high as its lines, up to a few (long ones wrap); more scroll.
    const int lines = int(std::min<size_t>(plan.left.size(), kLeftLines));
    const int margins = 2 * (m_pLeft->frameWidth() + int(m_pLeft->document()->documentMargin()));
    // With 10 references left, six lines are counted; at a line spacing of 15, a frame of 1 and a
    // document margin of 4 that makes 90 + 10 + 2 = 102 pixels.
    m_pLeft->setFixedHeight(lines * QFontMetrics(fixed).lineSpacing() + margins + 2);
    m_pLeft->setVisible(!plan.left.empty());

    // Enter in the dialog is Cancel: Apply rewrites the user's pages and cannot be undone,
    // so it takes a choice of its own (a click, Alt+A, or Tab to it), never a stray Enter.
    m_pApply = new QPushButton("&Apply", this);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setDefault(true);
    // A move that no page refers to changes no pages but can still be applied; only a plan with
    // neither has nothing to do.
    m_pApply->setEnabled(!plan.pages.empty() || !plan.moveFrom.empty());
    connect(m_pApply, &QPushButton::clicked, this, &CRepairDlg::OnApply);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pApply);
    buttons->addWidget(m_pCancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_pSummary);
    column->addWidget(m_pDiff, 1);
    column->addWidget(m_pLeft);
    column->addLayout(buttons);
    setTabOrder(m_pDiff, m_pLeft);
    setTabOrder(m_pLeft, m_pApply);
    setTabOrder(m_pApply, m_pCancel);
    m_pDiff->setFocus();
    resize(760, 520);
    setSizeGripEnabled(true);
}

void CRepairDlg::OnApply() {
    // A second call must not run the same plan again on pages already rewritten.
    if (m_bApplied)
        return;
    if (QString question = LeftQuestion(m_plan, m_strRoot); !question.isEmpty()) {
        messages::Box ask;
        ask.text = question;
        ask.caption = windowTitle();
        ask.icon = QMessageBox::Warning;
        ask.buttons = QMessageBox::Yes | QMessageBox::No;
        ask.defaultButton = QMessageBox::No;
        if (messages::Show(this, ask) != QMessageBox::Yes)
            return; // the preview stays open, nothing written
    }
    {
        // The inner block ends both objects before ReportFailure opens a box that the user has to
        // answer.
        messages::HoldInput hold;
        messages::BusyCursor busy;
        m_outcome = ApplyPlan(m_plan);
    }
    // Set on failure too, since pages may have been written before the stop.
    m_bApplied = true;
    if (!m_outcome.failed.empty())
        ReportFailure();
    accept();
}

void CRepairDlg::ReportFailure() {
    const ApplyOutcome& done = m_outcome;
    messages::Box box;
    box.caption = "Write error!!";
    box.icon = QMessageBox::Critical;
    // Adds the same pages twice: shortened to the message, in full to the details. It appends, so
    // each branch must assign `box.text` before calling it, or the list would be lost.
    auto list = [&](const QString& what, const std::vector<std::string>& pages) {
        box.text += QString("\n%1: %2\n").arg(what).arg(pages.size()) +
                    PageLines(pages, m_strRoot, kNamedPages);
        box.detail += what + ":\n" + PageLines(pages, m_strRoot, int(pages.size()));
    };
    if (m_plan.moveFrom.empty()) {
        box.text = QString("%1 can not be written: %2\nIt is unchanged, and the change stopped "
                           "there.")
                       .arg(Below(done.failed, m_strRoot), ShownText(done.error));
        // Without a move nothing is put back, so the pages written before the failure stay changed
        // and are named.
        if (done.written.empty())
            box.text += "\nNo page was written.";
        else
            list("Pages already written", done.written);
        messages::Show(this, box);
        return;
    }
    // A move that fails is undone: the pages written for it are put back.
    if (done.failed == m_plan.moveFrom)
        box.text = QString("%1 can not be moved to %2: %3")
                       .arg(Below(m_plan.moveFrom, m_strRoot), Below(m_plan.moveTo, m_strRoot),
                            ShownText(done.error));
    else
        box.text = QString("%1 can not be written: %2\nIt is unchanged.")
                       .arg(Below(done.failed, m_strRoot), ShownText(done.error));
    box.text += "\nThe move stopped there, and nothing was moved.";
    if (!done.restored.empty())
        list("Pages put back as they were", done.restored);
    // After a failed move this list means something else than in the branch above: what it still
    // holds are the pages left rewritten although the move was undone.
    if (!done.written.empty())
        list("Pages that could not be put back, still rewritten", done.written);
    messages::Show(this, box);
}
