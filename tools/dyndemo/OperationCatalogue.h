#pragma once
// The operations catalogue of the demo shop: converter operations (group 30) and the
// neighbouring groups, with codes next to each other as in a real catalogue.

#include <vector>

struct Operation {
  int code;
  const char* name;
  int group;
};

inline constexpr int kConverterGroup = 30;

const std::vector<Operation>& OperationCatalogue();
// The codes of one group, in catalogue order.
std::vector<int> OperationCodes(int group);
