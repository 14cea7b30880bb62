#pragma once
// Process-control fixture rows: three converter units at work and two casting units with values,
// so the "tovrel" and "dynmnlz" replies are not empty.

#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> ProcessData() {
  return {
      {"EPP", "INSERT INTO EPP_CAT_OPER VALUES (11, 'Продувка', 30);"},
      {"EPP", "INSERT INTO EPP_CAT_OPER VALUES (12, 'Завалка', 30);"},
      {"CNV", "INSERT INTO CNV_out_data VALUES (1, 11, 272, 1001);"},
      {"CNV", "INSERT INTO CNV_out_data VALUES (2, 12, 272, 2002);"},
      {"CNV", "INSERT INTO CNV_out_data VALUES (3, 12, 272, 3003);"},
      {"MNLZ", "INSERT INTO V_DYN_MNLZ VALUES (1, 250, '2', 11, 2460000.5);"},
      {"MNLZ", "INSERT INTO V_DYN_MNLZ VALUES (2, 251, '4', 22, 2460000.5);"},
  };
}
