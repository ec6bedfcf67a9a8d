#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

class QIODevice;

// Writes one PDF file to Output made of pages of the PDF files in Files: Order names, page by
// page, the file (its index in Files) and the page in it (from 0); an empty file gives no pages.
// The files are those the toolkit's PDF writer makes: objects one after the other listed in one
// cross-reference table, pages as children of the root of the page tree. The pages keep their
// content as it is, streams byte for byte; the catalog's other entries and the document
// information are the first file's. False, with nothing written, when a file is not of that
// kind or a page is not there; also when Output cannot be written.
bool JoinPdfPages(const std::vector<QByteArray>& Files, const std::vector<std::pair<int, int>>& Order,
                  QIODevice& Output);

// The number of pages of a PDF file of that kind; -1 when it is not one.
int PdfPageCount(const QByteArray& File);
