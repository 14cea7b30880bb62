#pragma once
// A laboratory database whose content the tests know: samples over several days, of several
// types and heat numbers, the rows the "him" route must return for a selection, and a check of
// a reply against them.

#include <map>
#include <string>
#include <vector>

struct LabSample {
  std::string type;         // as stored
  std::string loweredType;  // as the database lower-cases it
  int daysBack = 0;         // 0: today
  int hour = 0;
  int minute = 0;
  int heat = 0;
  int number = 0;  // sample number, unique in the model
};

// One "him" request and the sample numbers its reply must hold (ascending).
struct HimCase {
  std::string target;
  std::vector<int> expected;
};

class LabModel {
 public:
  explicit LabModel(std::vector<LabSample> samples);

  // Four days of fourteen samples each, every time stamp distinct, types in mixed letter case
  // (one Cyrillic), nine heat numbers spread over the days.
  static LabModel Standard();

  const std::vector<LabSample>& Samples() const { return samples_; }
  // INSERT statements for the LAB schema that store the samples.
  std::vector<std::string> InsertStatements() const;

  // The sample numbers (ascending) that the route selects: heat-number mode for npl
  // 100000..399999, otherwise the day `days` back; loweredType "all" filters nothing; rows are
  // numbered from the newest and taken from rowStart to rowEnd inclusive.
  std::vector<int> Select(int npl, int days, const std::string& loweredType, int rowStart,
                          int rowEnd) const;

  // Requests over both modes, every day, several type spellings and row ranges.
  std::vector<HimCase> Cases() const;

  // Empty when body is a JSON array holding exactly the expected samples, each row with its
  // sample's type, date, time and heat number; otherwise a description of the difference.
  std::string CheckReply(const std::string& body, const std::vector<int>& expected) const;

 private:
  const LabSample* Find(int number) const;
  std::vector<LabSample> samples_;
  // "dd.mm.yyyy" of each day back that a sample has, worked out once: the checks of replies
  // run on several threads, and the C library's local-time conversion is not safe to share.
  std::map<int, std::string> dateTexts_;
};
