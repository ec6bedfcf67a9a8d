#pragma once

#include <QByteArray>
#include <QString>

class TAnSNoteSheet;

// Turns a phone note sheet's HTML into a note tab's formatted text and back, without widgets.
// The sheet's pictures travel as its images, named in the HTML by "id:" and the image's id.
// The Android engine exchanges notes only while a converter is installed.
class INoteSheetConverter
{
public:
  virtual ~INoteSheetConverter() = default;
  // The tab's formatted text (RTF) of the sheet's HTML; the sheet gives the pictures it names.
  virtual QByteArray SheetToRTF(const QString& Html, const TAnSNoteSheet& Sheet) = 0;
  // The sheet's HTML of the tab's formatted text; its pictures become images of the sheet.
  virtual QString RTFToSheet(const QByteArray& RTF, TAnSNoteSheet& Sheet) = 0;
};

namespace NoteSheets
{
// Installs the converter (not owned); nullptr for none.
void SetConverter(INoteSheetConverter* Converter);
INoteSheetConverter* Converter();
}
