/*
 * Each mutating method changes the vector first and then calls Changed, so the OnChange handler
 * sees the new lines.
 */
#include "platform/rtl/TStringList.h"

void TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  Changed();
}

void TStringList::Put(std::size_t index, std::string line) {
  // at throws std::out_of_range before Changed, so a bad index leaves both the list and the
  // handler untouched.
  lines_.at(index) = std::move(line);
  Changed();
}

void TStringList::Assign(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  Changed();
}

void TStringList::Clear() {
  lines_.clear();
  Changed();
}

std::string TStringList::Text(const std::string& lineBreak) const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += lineBreak;
  }
  return text;
}

void TStringList::Changed() {
  if (OnChange) OnChange();
}
