#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSizeF>
#include <QTemporaryDir>
#include <vector>

namespace ZelkTest
{
// A PDF with a page of each size (points) holding "Page n" near its top and a black square in
// its top left corner, so a turned page shows where its corner went.
inline QByteArray MakePdf(const std::vector<QSizeF>& pages)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  for (size_t page = 0; page < pages.size(); ++page)
  {
    writer.setPageSize(QPageSize(pages[page], QPageSize::Point));
    if (page == 0)
      painter.begin(&writer);
    else
      writer.newPage();
    painter.fillRect(QRectF(0, 0, 60, 60), Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.drawText(QPointF(100, 50), QStringLiteral("Page %1").arg(page + 1));
  }
  painter.end();
  return bytes;
}

// The PDF locked with a user password by qpdf; empty when qpdf failed.
inline QByteArray LockPdf(const QByteArray& pdf)
{
  QTemporaryDir folder;
  QFile in(folder.filePath("in.pdf"));
  if (!in.open(QIODevice::WriteOnly) || in.write(pdf) != pdf.size())
    return {};
  in.close();
  const int result = QProcess::execute("qpdf", {"--encrypt", "user-secret", "owner-secret", "256", "--",
                                                folder.filePath("in.pdf"), folder.filePath("out.pdf")});
  QFile out(folder.filePath("out.pdf"));
  if (result != 0 || !out.open(QIODevice::ReadOnly))
    return {};
  return out.readAll();
}
}  // namespace ZelkTest
