#pragma once
// Client text quoted inside an error message. Messages travel as C strings (what(), the SQL
// engine's error texts), where a NUL character would end the message early.

#include <string>
#include <string_view>

// text with every NUL character written as the two characters "\0"; all else unchanged.
std::string VisibleText(std::string_view text);
