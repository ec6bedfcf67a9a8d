#pragma once

#include "TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

// A large note tab as a word processor writes it: about 1 MB of RTF made by it from a page of
// 3,000 paragraphs, 60 tables, 500 list items and 20 pictures, made once per run; with the word
// processor's own conversion of the same file to text, less its time for an empty file.
namespace LargeNote
{
struct TNote
{
  std::unique_ptr<ZelkTest::TempDir> Dir;
  QByteArray RTF;
  double OfficeMs = 0;  // the word processor's conversion, less its start
};

inline QByteArray Page()
{
  QByteArray Html = "<html><body>";
  int Picture = 0;
  for (int Paragraph = 0; Paragraph < 3000; ++Paragraph)
  {
    // Every tenth paragraph with formats and a link, as notes have them here and there.
    if (Paragraph % 10 == 0)
      Html += "<p>Paragraph " + QByteArray::number(Paragraph) +
              " with <b>bold</b>, <i>italic</i> and <a href=\"https://example.com/" + QByteArray::number(Paragraph) +
              "\">a link</a>.</p>\n";
    else
      Html += "<p>Paragraph " + QByteArray::number(Paragraph) + " of an ordinary note.</p>\n";
    if (Paragraph % 50 == 25)
    {
      Html += "<table border=\"1\">";
      for (int Row = 0; Row < 4; ++Row)
      {
        Html += "<tr>";
        for (int Column = 0; Column < 3; ++Column)
          Html += "<td>cell " + QByteArray::number(Row) + "," + QByteArray::number(Column) + "</td>";
        Html += "</tr>";
      }
      Html += "</table>\n";
    }
    if (Paragraph % 30 == 10)
    {
      Html += Paragraph % 60 == 10 ? "<ul>" : "<ol>";
      for (int Item = 0; Item < 5; ++Item)
        Html += "<li>item " + QByteArray::number(Item) + "</li>";
      Html += Paragraph % 60 == 10 ? "</ul>\n" : "</ol>\n";
    }
    if (Paragraph % 150 == 75 && Picture < 20)
    {
      QImage Image(40, 30, QImage::Format_RGB32);
      Image.fill(QColor::fromHsv(Picture * 17 % 360, 200, 200));
      QByteArray Png;
      QBuffer Buffer(&Png);
      Buffer.open(QIODevice::WriteOnly);
      Image.save(&Buffer, "PNG");
      Html += "<p><img src=\"data:image/png;base64," + Png.toBase64() + "\" width=\"80\" height=\"60\"></p>\n";
      ++Picture;
    }
  }
  return Html + "</body></html>";
}

// Converts In with the word processor; the milliseconds it took.
inline double Convert(const ZelkTest::TempDir& Dir, const QString& In, const QString& To, const QStringList& Filter = {})
{
  QProcess Office;
  QElapsedTimer Timer;
  Timer.start();
  Office.start(QStandardPaths::findExecutable("soffice"),
               QStringList{"--headless", "--norestore", "-env:UserInstallation=file://" + Dir.File("profile")} +
                 Filter + QStringList{"--convert-to", To, "--outdir", Dir.File("out"), In});
  Office.waitForFinished(300000);
  return double(Timer.elapsed());
}

inline const TNote& Note()
{
  static TNote Made = [] {
    TNote Note;
    Note.Dir = std::make_unique<ZelkTest::TempDir>();
    const ZelkTest::TempDir& Dir = *Note.Dir;
    ZelkTest::WriteFile(Dir.File("note.html"), Page());
    Convert(Dir, Dir.File("note.html"), "rtf:Rich Text Format", {"--infilter=HTML (StarWriter)"});
    Note.RTF = ZelkTest::ReadFile(Dir.File("out/note.rtf"));
    ZelkTest::WriteFile(Dir.File("empty.rtf"), "{\\rtf1 }");
    Convert(Dir, Dir.File("empty.rtf"), "txt:Text");  // the profile made once
    const double Empty = Convert(Dir, Dir.File("empty.rtf"), "txt:Text");
    Note.OfficeMs = Convert(Dir, Dir.File("out/note.rtf"), "txt:Text") - Empty;
    return Note;
  }();
  return Made;
}
}

