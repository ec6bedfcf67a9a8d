#pragma once

#include "relations/report/PrintPages.h"

#include <QString>
#include <cstdint>

class QTextDocument;
class QWidget;
class TNote;

// A note on paper: its title, then each tab (or the one chosen) under its name, a new page
// before each further tab, as the page shows it: formats, tables, check boxes, pictures and
// colours. The tabs are read from the vault when printed, with what was stored last.
class TNotePrint : public IPrintPages
{
public:
  // idTab 0: every tab of the note, in its order.
  TNotePrint(TNote& note, int64_t idTab);

  // The document that is printed, read afresh.
  void Fill(QTextDocument& document) const;
  int Print(QPrinter& printer, const std::function<bool()>& keepGoing = {}) const override;

private:
  TNote& FNote;
  int64_t FidTab;
};

// The note (or its tab idTab) into a PDF file through the printer's own PDF output; false
// when the file could not be written.
bool SaveNoteAsPdf(TNote& note, int64_t idTab, const QString& fileName);

// The commands of a note's File menu: Print (the print dialog offers the tab shown alone as its
// selection), Print preview and Save as PDF (a file name asked for) of every tab.
void PrintNote(QWidget* owner, TNote& note, int64_t currentTab);
void PreviewNote(QWidget* owner, TNote& note);
void SaveNotePdf(QWidget* owner, TNote& note);
// Asks for the PDF file's name (tests answer it); empty for Cancel.
inline std::function<QString(QWidget* owner, const QString& suggested)> OnChoosePdfName;
