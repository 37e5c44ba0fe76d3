#pragma once

// The preview of a repair: the diff of every page it changes, how many references it
// rewrites and which it leaves and why. Apply makes the change; Cancel and Escape leave the
// site as it is.

#include "check/repair.h"

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CRepairDlg : public QDialog {
    Q_OBJECT
public:
    // `root` ends in "/"; the diff and the lists name pages below it.
    CRepairDlg(QWidget* parent, const QString& title, const RepairPlan& plan, std::string root);

    // Asks first when references are left (default No); then writes the plan; a failed write is
    // reported, naming the page and what was written before it. The dialog then closes with
    // Accepted, since the site may have changed.
    void OnApply();

    // True once Apply has run, whatever it managed to write.
    bool Applied() const { return m_bApplied; }
    const ApplyOutcome& Outcome() const { return m_outcome; }

    QLabel* m_pSummary;
    QPlainTextEdit* m_pDiff;
    QPlainTextEdit* m_pLeft; // hidden when every reference is rewritten
    QPushButton* m_pApply;
    QPushButton* m_pCancel;

private:
    void ReportFailure();

    const RepairPlan& m_plan;
    std::string m_strRoot;
    bool m_bApplied = false;
    ApplyOutcome m_outcome;
};

// The summary of a plan as the dialog shows it: the move, if any, references to rewrite,
// pages to change and references left; and each left one with its page, line and why.
QString PlanSummary(const RepairPlan& plan, const std::string& root);
QString LeftList(const RepairPlan& plan, const std::string& root);
// The question asked before a plan that leaves references is written; empty when it leaves
// none.
QString LeftQuestion(const RepairPlan& plan, const std::string& root);
