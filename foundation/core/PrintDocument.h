#pragma once

#include <QTextDocument>

// A document for paper and PDF files. A picture the page cannot have (held back, remote:
// printing fetches nothing, missing, or not a picture) keeps its place and shows nothing,
// instead of the toolkit's file icon stretched to the picture's size.
class TPrintDocument : public QTextDocument
{
public:
  using QTextDocument::QTextDocument;

  // Its layout (made now when there is none) paints nothing at all for such a place: a
  // newsletter's thousands of held-back pictures would otherwise each become a blank picture
  // of their own in a PDF file.
  void SkipBlankPictures();

protected:
  QVariant loadResource(int Type, const QUrl& Name) override;
};
