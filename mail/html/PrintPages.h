#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class QPdfWriter;

// A long print document is laid out in parts on worker threads and its pages are painted from
// the parts in order. Laying out a newsletter's table of ten thousand rows as one document takes
// seconds on one core; its rows split into runs, each a document of its own, lay out side by side.
//
// The parts come from our own print HTML (every element closed, text and attribute values
// escaped), cut between the rows of the largest table that is a child of the body. Each part
// but the first repeats the row before its cut, so that it can be placed exactly where that row
// lies in the part before; that row is then painted only by the earlier part. A table whose
// cells span rows is not cut.

// The parts of HTML, each about PartChars characters of rows; a single part (HTML itself) when
// there is nothing to cut or the document is not larger than one part.
QStringList PrintParts(const QString& HTML, qsizetype PartChars);

// Lays the parts out side by side and paints them on the device's pages, each page PageHeight
// high, never cutting a line of text; Footer paints the rest of each page (the painter at the
// page's origin). The painter is active on the device; it is ended here, as the parts' fonts go
// with the threads that laid them out.
void PaintPrintParts(const QStringList& Parts, QPagedPaintDevice& Device, QPainter& Painter, qreal PageHeight,
                     const std::function<void(QPainter&)>& Footer);

// The same as a PDF file written to Output, its pages as SetUp sets a PDF writer up. Each part
// paints its own pages into a PDF file of its own on the thread that takes it, side by side;
// the pages are then joined, in order, into one file. False when the pages could not be
// painted or joined, or Output not written.
bool WritePrintPartsPdf(const QStringList& Parts, const std::function<void(QPdfWriter&)>& SetUp, qreal PageHeight,
                        const std::function<void(QPainter&)>& Footer, QIODevice& Output);
