#pragma once

// "Undo move" / "Undo case fix" in the File menu: the last repair of the site that is open,
// shown with the same preview as the repair itself, made on Apply, and the site scanned again.

class CMainFrame;
class QMenu;

// Adds the command to `file`; it names the kind of the last repair kept and is disabled when
// there is none, or no site is scanned.
void AddUndoCommand(CMainFrame& frame, QMenu* file);

// Shows the undo of the last repair of the scanned site, and makes it on Apply.
void UndoLastRepair(CMainFrame& frame);
