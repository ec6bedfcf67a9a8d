#pragma once

class QDialog;

// Shows the form modal to the whole application and runs its own loop until the form is
// answered (done with a result other than 0), hidden, destroyed, or the application quits.
// The window that was active before gets the focus back when it still exists. While the loop
// runs the form's owner is listed in ModalOwners, so the main window does not close under it.
// Returns the form's result, 0 when it was hidden or destroyed without one. The threads
// status window of the synchronisation uses it.
int FormShowModal(QDialog* form);

// Runs the application's events until the shown dialog is hidden, answered (a result other than
// 0) or destroyed, or the application quits. The modal loops of the dialogs share it.
void RunModalLoop(QDialog* dialog);
