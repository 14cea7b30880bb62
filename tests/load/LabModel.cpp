/*
 * Describes a fixed laboratory sample set that the tests load into the database and use to predict
 * and verify the "him" route's replies. Standard builds the samples. InsertStatements turns them
 * into SQL for loading. Select predicts the sample numbers a request must return, Cases pairs
 * request targets with those predictions, and CheckReply compares a JSON reply body against them.
 * The date text of each day back is computed once in the constructor, so the later checks only
 * read it.
 */
#include "LabModel.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "CalendarTime.h"
#include "FixtureDb.h"

namespace {

const char* const kType = "\u0422\u0438\u043F \u043F\u0440\u043E\u0431\u044B";  // Тип пробы
const char* const kDate = "\u0414\u0430\u0442\u0430";                           // Дата
const char* const kTime = "\u0412\u0440\u0435\u043C\u044F";                     // Время
const char* const kHeat = "\u2116 \u043F\u043B\u0430\u0432\u043A\u0438";        // № плавки
const char* const kNumber = "\u2116 \u043F\u0440\u043E\u0431\u044B";            // № пробы

// Wraps the text in single quotes and doubles every quote inside it, so it's becomes 'it''s'.
std::string SqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// A member that is absent or not a string yields "<missing>", which then fails any comparison with
// a sample's value.
std::string StringMember(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsString()) return "<missing>";
  return member->value.GetString();
}

// Formats the numbers for failure messages, for example {3,5} as "[3,5]" and an empty list as
// "[]".
std::string Join(const std::vector<int>& numbers) {
  std::string text;
  for (int number : numbers) text += (text.empty() ? "" : ",") + std::to_string(number);
  return "[" + text + "]";
}

// Newer samples first.
bool Newer(const LabSample* a, const LabSample* b) {
  // daysBack is negated so that fewer days back ranks higher, and ">" on the tuples sorts in
  // descending order. Day 0 at 01:01 therefore comes before day 1 at 14:04.
  return std::make_tuple(-a->daysBack, a->hour, a->minute) >
         std::make_tuple(-b->daysBack, b->hour, b->minute);
}

}  // namespace

// Each distinct daysBack is formatted only once. Every sample's key is present afterwards, so
// CheckReply's dateTexts_.at always finds it.
LabModel::LabModel(std::vector<LabSample> samples) : samples_(std::move(samples)) {
  for (const LabSample& sample : samples_) {
    if (!dateTexts_.count(sample.daysBack)) {
      dateTexts_[sample.daysBack] = LocalDateText(sample.daysBack);
    }
  }
}

// Builds 4 days × 14 samples. Within a day the hour is 1..14 and the minute is 3*day+1, so no two
// time stamps coincide. Types cycle by index % 4 and heats by index % 9. For example, index 13 is
// "SLAG" on day 0 at 14:01, with heat 100000+4*33333=233332 and number 14. Every heat lies in
// 100000..366664, so it selects heat-number mode.
LabModel LabModel::Standard() {
  static const std::pair<const char*, const char*> types[] = {
      {"Steel", "steel"},
      {"SLAG", "slag"},
      {"\u041A\u043E\u0432\u0448", "\u043A\u043E\u0432\u0448"},
      {"steel", "steel"}};
  std::vector<LabSample> samples;
  for (int day = 0; day < 4; ++day) {
    for (int i = 0; i < 14; ++i) {
      const int index = static_cast<int>(samples.size());
      const auto& [type, lowered] = types[index % 4];
      samples.push_back(
          {type, lowered, day, 1 + i, 3 * day + 1, 100000 + (index % 9) * 33333, index + 1});
    }
  }
  return LabModel(std::move(samples));
}

std::vector<std::string> LabModel::InsertStatements() const {
  std::vector<std::string> sql;
  for (const LabSample& sample : samples_) {
    // std::tm counts years from 1900 and months from 0, hence the +1900 and +1 below. The seconds
    // are fixed at 30.
    const std::tm day = LocalDayBefore(sample.daysBack);
    char data[64];
    std::snprintf(
        data, sizeof data, "%.10f",
        JulianDay(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, sample.hour, sample.minute, 30));
    // Column C is always 1. Only the type is quoted; the Julian day is written with ten decimals.
    sql.push_back("INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB, C) VALUES (" +
                  SqlText(sample.type) + ", " + data + ", " + std::to_string(sample.heat) + ", " +
                  std::to_string(sample.number) + ", 1);");
  }
  return sql;
}

std::vector<int> LabModel::Select(int npl, int days, const std::string& loweredType, int rowStart,
                                  int rowEnd) const {
  // Integer division puts npl 100000..399999 in heat mode. npl 0, which Cases passes for day mode,
  // gives 0 and selects by day.
  const bool heatMode = npl / 100000 >= 1 && npl / 100000 <= 3;
  std::vector<const LabSample*> chosen;
  for (const LabSample& sample : samples_) {
    if (heatMode ? sample.heat != npl : sample.daysBack != days) continue;
    if (loweredType != "all" && sample.loweredType != loweredType) continue;
    chosen.push_back(&sample);
  }
  std::sort(chosen.begin(), chosen.end(), Newer);
  std::vector<int> numbers;
  // Rows are numbered from 1 at the newest sample. A rowStart of 0 therefore acts like 1, and
  // rowStart > rowEnd (such as {5,4}) selects nothing.
  for (int row = 1; row <= static_cast<int>(chosen.size()); ++row) {
    if (row >= rowStart && row <= rowEnd) numbers.push_back(chosen[row - 1]->number);
  }
  // The numbers are returned in ascending order to match HimCase's expected list and the sorted
  // numbers in CheckReply.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::vector<HimCase> LabModel::Cases() const {
  struct TypeSpelling {
    const char* query;
    const char* lowered;
  };
  static const TypeSpelling types[] = {
      {"all", "all"},     {"ALL", "all"},
      {"steel", "steel"}, {"STEEL", "steel"},
      {"slag", "slag"},   {"%D0%9A%D0%9E%D0%92%D0%A8", "\u043A\u043E\u0432\u0448"}};  // КОВШ
  // {0,10} stands for the route's defaults, {2,100} runs past the end of any selection, and {5,4}
  // is empty.
  static const std::pair<int, int> ranges[] = {{0, 10}, {1, 3}, {3, 3}, {2, 100}, {5, 4}};

  std::vector<HimCase> cases;
  // Day 4 has no samples, so its cases expect empty replies. In total there are 5 days × 6
  // spellings × 5 ranges = 150 cases.
  for (int days = 0; days <= 4; ++days) {
    for (const auto& type : types) {
      for (const auto& [first, last] : ranges) {
        std::string target = "/him?days=" + std::to_string(days) + "&type=" + type.query;
        if (first != 0 || last != 10) {  // the defaults otherwise
          target += "&rowstart=" + std::to_string(first) + "&rowend=" + std::to_string(last);
        }
        cases.push_back({target, Select(0, days, type.lowered, first, last)});
      }
    }
  }
  std::vector<int> heats;
  for (const LabSample& sample : samples_) heats.push_back(sample.heat);
  std::sort(heats.begin(), heats.end());
  heats.erase(std::unique(heats.begin(), heats.end()), heats.end());
  // 399999 still selects heat-number mode but matches nothing, so its cases expect an empty reply.
  heats.push_back(399999);  // no sample has it
  for (int heat : heats) {
    // Only "all", "STEEL" and "slag" with the first two ranges are used per heat: the 9 distinct
    // heats plus 399999, times 3 × 2, give 60 cases.
    for (const auto& type : {types[0], types[3], types[4]}) {
      for (const auto& [first, last] : {ranges[0], ranges[1]}) {
        // days is not read in heat-number mode, so text that is no number changes nothing.
        cases.push_back({"/api/him?npl=" + std::to_string(heat) + "&days=abc&type=" + type.query +
                             "&rowstart=" + std::to_string(first) +
                             "&rowend=" + std::to_string(last),
                         Select(heat, 0, type.lowered, first, last)});
      }
    }
  }
  return cases;
}

// Linear search; it relies on sample numbers being unique.
const LabSample* LabModel::Find(int number) const {
  for (const LabSample& sample : samples_) {
    if (sample.number == number) return &sample;
  }
  return nullptr;
}

std::string LabModel::CheckReply(const std::string& body, const std::vector<int>& expected) const {
  rapidjson::Document document;
  document.Parse(body.c_str(), body.size());
  if (document.HasParseError() || !document.IsArray()) return "not a JSON array: " + body;
  std::vector<int> numbers;
  for (const auto& row : document.GetArray()) {
    if (!row.IsObject()) return "not an object in " + body;
    // A missing or non-numeric number parses as 0 through atoi, which Find reports as unknown
    // unless some sample has number 0.
    const int number = std::atoi(StringMember(row, kNumber).c_str());
    const LabSample* sample = Find(number);
    if (!sample) return "unknown sample in " + body;
    char time[16];
    // The time is zero-padded, for example 9:07 becomes "09:07".
    std::snprintf(time, sizeof time, "%02d:%02d", sample->hour, sample->minute);
    if (StringMember(row, kType) != sample->type ||
        StringMember(row, kDate) != dateTexts_.at(sample->daysBack) ||
        StringMember(row, kTime) != time ||
        StringMember(row, kHeat) != std::to_string(sample->heat)) {
      return "row of sample " + std::to_string(number) + " does not hold its values: " + body;
    }
    numbers.push_back(number);
  }
  // Sorting makes the comparison ignore row order. A sample repeated in the reply still produces a
  // mismatch.
  std::sort(numbers.begin(), numbers.end());
  if (numbers != expected) return "samples " + Join(numbers) + " instead of " + Join(expected);
  return {};
}
