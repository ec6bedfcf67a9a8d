#pragma once

class TMainForm;

// Makes the passwords view the module view of the main window: it is created for each vault
// the window opens, its item counts go to the status bar, and a user name or password copied
// from it starts the clipboard countdown. Password groups open in the group dialog, also from
// the membership dialog.
void InstallPasswordsModule(TMainForm& Form);
