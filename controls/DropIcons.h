#pragma once

class TIconList;

// The pictures of the drop zones laid over editors while files are dragged: 0 insert into the
// text, 1 attach, 2 link. One list for the whole program.
enum TDropIcon
{
  diInline = 0,
  diAttach = 1,
  diLink = 2,
};
const TIconList& DropIconsIL();
