#pragma once

#include <QByteArray>
#include <functional>

#include "mobile/android/NoteSheetConverter.h"

class QTextDocument;

// The note sheet converter on the formatted-text document: a sheet's HTML comes in only through
// the HTML importer (which loads no file or address), its "id:" pictures from the sheet's own
// images; a tab's pictures leave as new images of the sheet named "id:" and their id. The RTF
// side is the codec given: it writes a document as RTF and reads RTF into one (false when the
// bytes are no RTF it reads); tests give stand-ins.
class TRichSheetConverter : public INoteSheetConverter
{
public:
  struct TCodec
  {
    std::function<QByteArray(QTextDocument& Document)> Write;
    std::function<bool(const QByteArray& RTF, QTextDocument& Document)> Read;
  };

  explicit TRichSheetConverter(TCodec Codec);
  // The codec of the tabs' own RTF (richtext/RTFCodec.h), the one the program installs.
  static TCodec RTFCodec();

  QByteArray SheetToRTF(const QString& Html, const TAnSNoteSheet& Sheet) override;
  QString RTFToSheet(const QByteArray& RTF, TAnSNoteSheet& Sheet) override;

private:
  TCodec FCodec;
};
