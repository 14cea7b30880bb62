#pragma once
// An ordered list of text lines: the SQL text of a query, the request text of the REST layer.
// An optional change handler runs after every change; the query uses it to close itself and
// rebuild its parameters when its SQL changes.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  std::size_t Count() const { return lines_.size(); }
  // The line at a 0-based index; an index out of range throws std::out_of_range.
  const std::string& operator[](std::size_t index) const { return lines_.at(index); }
  const std::vector<std::string>& Lines() const { return lines_; }

  void Add(std::string line);
  // Replaces the line at a 0-based index (std::out_of_range when there is none).
  void Put(std::size_t index, std::string line);
  // Replaces all lines at once (one change).
  void Assign(std::vector<std::string> lines);
  void Clear();

  // The lines joined, each followed by the separator.
  std::string Text(const std::string& lineBreak = "\r\n") const;

  // Runs after every change of the list; set by the owner.
  std::function<void()> OnChange;

 private:
  void Changed();
  std::vector<std::string> lines_;
};
