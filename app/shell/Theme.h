#pragma once

class QApplication;

// The program's colours: the dark palette for the dark theme (Options Theme 1, or 2 while the
// desktop is dark), the style's own palette otherwise.
void ApplyTheme(QApplication& application, bool dark);
