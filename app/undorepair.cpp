/*
 * Adds the undo command to a menu and carries it out for the scanned site's last kept repair. The
 * command's text and enabled state are worked out each time the menu is about to show.
 * UndoLastRepair then looks the repair up afresh, plans its reverse, shows the preview, and has
 * the site scanned again if it was applied.
 */
#include "app/undorepair.h"

#include "app/healthpane.h"
#include "app/healthrows.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/repairdlg.h"
#include "app/siteapp.h"
#include "check/repairundo.h"
#include "site/disk.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr const char* kUndo = "Undo repair";

// Empty until a scan is done; both callers then skip KeptRepairs and treat the site as having
// nothing to undo.
std::string OpenRoot() {
    const ScanState& scan = theApp().m_scan;
    return scan.m_bScanDone ? disk::OnDiskPath(scan.m_strRoot) : std::string();
}

// A repair with no moveFrom counts as a case fix.
const char* CaptionOf(const KeptRepair& kept) {
    return kept.plan.moveFrom.empty() ? "Undo case fix" : "Undo move";
}

} // namespace

void AddUndoCommand(CMainFrame& frame, QMenu* file) {
    auto* undo = new QAction(kUndo, &frame);
    undo->setStatusTip("Put the last move or case fix of the site back as it was");
    file->addAction(undo);
    // The frame is both context and parent of the action, so the captured reference is not used
    // after the frame is gone.
    QObject::connect(undo, &QAction::triggered, &frame, [&frame] { UndoLastRepair(frame); });
    QObject::connect(file, &QMenu::aboutToShow, undo, [undo] {
        std::string root = OpenRoot();
        std::vector<KeptRepair> kept =
            root.empty() ? std::vector<KeptRepair>() : KeptRepairs(root, nullptr, 1);
        undo->setEnabled(!kept.empty());
        undo->setText(kept.empty() ? kUndo : CaptionOf(kept.back()));
    });
}

void UndoLastRepair(CMainFrame& frame) {
    const std::string root = OpenRoot();
    std::vector<KeptRepair> kept =
        root.empty() ? std::vector<KeptRepair>() : KeptRepairs(root, nullptr, 1);
    if (kept.empty())
        return;
    const char* caption = CaptionOf(kept.back());
    std::string error;
    RepairPlan plan = PlanUndo(kept.back(), root, error);
    if (!error.empty()) {
        messages::Show(&frame,
                       QString("The repair can not be undone: %1.\nNothing was changed.")
                           .arg(ShownText(error)),
                       caption, QMessageBox::Warning);
        return;
    }
    CRepairDlg preview(&frame, caption, plan, root);
    messages::RunDialog(preview);
    if (!preview.Applied())
        return;
    messages::Settle();
    // When nothing was moved, ScanAgain gets two empty names.
    const bool moved = preview.Outcome().moved;
    frame.ScanAgain(moved ? plan.moveFrom : std::string(), moved ? plan.moveTo : std::string());
    // A hidden health pane is not checked again.
    if (frame.m_pHealth->isVisible())
        frame.m_pHealth->OnCheckSite();
}
