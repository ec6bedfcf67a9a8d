#pragma once

#include <functional>

class QPrinter;

// What the print preview shows and prints: pages painted onto a printer (a paper printer, a PDF
// file or the preview's own), a table report or a note alike.
class IPrintPages
{
public:
  virtual ~IPrintPages() = default;
  // Lays the content out on the printer's pages and paints them. KeepGoing, when given, is
  // asked now and then; false stops the build where it is. Returns the number of pages painted.
  virtual int Print(QPrinter& Printer, const std::function<bool()>& KeepGoing = {}) const = 0;
};
