#pragma once

class TMainForm;

// Makes the passwords view the module view of the main window: it is created for each vault
// the window opens, its item counts go to the status bar, a copied user name or password starts
// the clipboard countdown, and Tools offers the stand-alone password generator.
void InstallPasswordsModule(TMainForm& Form);
