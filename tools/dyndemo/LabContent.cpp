#include "LabContent.h"

#include <cmath>
#include <string>
#include <vector>

#include "JulianClock.h"
#include "SampleAnalysis.h"

namespace {

struct SampleType {
  const char* name;
  SampleKind kind;
};

const SampleType kHotMetal{"Чугун", SampleKind::HotMetal};
const SampleType kConverterSteel{"Сталь", SampleKind::Steel};
const SampleType kConverterSlag{"Шлак", SampleKind::Slag};
const SampleType kLadleSteel{"Ковш", SampleKind::Steel};
const SampleType kLadleSlag{"Шлак ковша", SampleKind::LadleSlag};

// Hands out samples heat by heat: each heat of a converter has its own number and a sequence of
// samples numbered from 1, in the order a shop takes them.
class HeatSequence {
 public:
  explicit HeatSequence(DemoRandom& random) : random_(random) {
    for (auto& counter : counters_) counter = random_.Int(1000, 90000);
  }

  struct Sample {
    const SampleType* type;
    long long heat;
    long long number;
  };

  Sample Next() {
    if (next_ == plan_.size()) StartHeat();
    const auto index = next_++;
    return {plan_[index], heat_, static_cast<long long>(index + 1)};
  }

 private:
  void StartHeat() {
    converter_ = converter_ % 3 + 1;
    long long& counter = counters_[converter_ - 1];
    counter = counter >= 99999 ? 1000 : counter + 1;
    heat_ = converter_ * 100000LL + counter;
    plan_.clear();
    plan_.push_back(&kHotMetal);
    AddTimes(&kConverterSteel, random_.Int(1, 2));
    plan_.push_back(&kConverterSlag);
    AddTimes(&kLadleSteel, random_.Int(1, 2));
    if (random_.Chance(0.5)) plan_.push_back(&kLadleSlag);
    next_ = 0;
  }

  void AddTimes(const SampleType* type, long long times) {
    for (long long i = 0; i < times; ++i) plan_.push_back(type);
  }

  DemoRandom& random_;
  long long counters_[3]{};
  int converter_ = 0;
  long long heat_ = 0;
  std::vector<const SampleType*> plan_;
  std::size_t next_ = 0;
};

std::string InsertSql() {
  std::string columns = "TIPPROBY, DATA, NPLAV, NPROB";
  std::string places = "?, ?, ?, ?";
  for (const char* name : AnalysisColumnNames()) {
    columns += std::string(", ") + name;
    places += ", ?";
  }
  return "INSERT INTO probs (" + columns + ") VALUES (" + places + ")";
}

// Age in whole seconds of sample index (0 the oldest) of count samples taken evenly over
// spanSeconds; the newest has age 0.
double AgeSeconds(long long index, long long count, double spanSeconds, DemoRandom& random) {
  if (index == count - 1) return 0;
  const double step = spanSeconds / static_cast<double>(count);
  const double slot = static_cast<double>(count - 1 - index) + random.Real(0.05, 0.95, 3);
  return std::floor(slot * step);
}

// Recent samples may still wait for their analysis; a few older ones never got one.
bool AnalysisPending(double ageSeconds, DemoRandom& random) {
  return random.Chance(ageSeconds < 3600 ? 0.3 : 0.01);
}

}  // namespace

void FillSamples(SqliteFile& lab, const DemoOptions& options, DemoRandom& random) {
  const double todayMidnight = std::floor(options.now - 0.5) + 0.5;
  const double firstMidnight = todayMidnight - (options.days - 1);
  const double spanSeconds = (options.now - firstMidnight) * 86400.0;
  auto insert = lab.Prepare(InsertSql());
  HeatSequence heats(random);
  for (long long i = 0; i < options.samples; ++i) {
    const auto sample = heats.Next();
    const double age = AgeSeconds(i, options.samples, spanSeconds, random);
    insert.BindText(1, sample.type->name);
    insert.BindDouble(2, options.now - DaysFromSeconds(age));
    insert.BindInt(3, sample.heat);
    insert.BindInt(4, sample.number);
    const Analysis analysis =
        AnalysisPending(age, random) ? Analysis{} : MakeAnalysis(sample.type->kind, random);
    for (std::size_t column = 0; column < kAnalysisColumns; ++column) {
      insert.BindDouble(static_cast<int>(column) + 5, analysis[column]);
    }
    insert.Execute();
  }
}
