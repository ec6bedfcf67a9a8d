#pragma once

#include <cstdint>

// How a message's or an event's body is written.
enum TOCBodyContentType : std::uint8_t
{
  ocbctText,
  ocbctHTML
};
