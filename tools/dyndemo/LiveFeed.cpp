/*
 * Advances generated demo databases with the clock. A Shop replans production from the saved state
 * and, step by step, writes into the laboratory, converter and caster databases what happened
 * between the last written moment and the new one. RunLiveFeed holds a folder lock and catches up
 * in steps of at most a minute, then steps every few seconds of wall clock. Each step commits per
 * database and then saves the new written moment, so a stopped run resumes from there. Shop
 * remembers what it last wrote for each converter and caster.
 */
#include "LiveFeed.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "AsutpContent.h"
#include "DemoState.h"
#include "JulianClock.h"
#include "LabContent.h"
#include "ProductionPlan.h"
#include "SqliteFile.h"
#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The most shop time one step writes: catching up goes in steps of a minute.
constexpr double kLongestStep = 60;
// Wall-clock seconds between steps once the shop has caught up.
constexpr double kStepPeriod = 5;

// An exclusive lock on the folder's feed lock file, released when the process ends.
class FeedLock {
 public:
  explicit FeedLock(const std::string& outputDir) {
    const std::string path = (fs::path(outputDir) / ".dyndemo.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Exception("cannot open " + path);
    // LOCK_NB makes a second feed fail at once instead of waiting; the lock goes with the
    // descriptor, so closing it or ending the process frees the folder.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      throw Exception("another live feed writes " + outputDir);
    }
  }
  ~FeedLock() { ::close(fd_); }
  FeedLock(const FeedLock&) = delete;
  FeedLock& operator=(const FeedLock&) = delete;

 private:
  int fd_ = -1;
};

std::unique_ptr<SqliteFile> OpenForFeed(const fs::path& path) {
  if (!fs::exists(path)) throw Exception(path.string() + " is missing: run dyndemo first");
  auto file = std::make_unique<SqliteFile>(path.string());
  // busy_timeout lets a write wait up to 5000 ms for a reader's lock instead of failing at once.
  file->Exec("PRAGMA busy_timeout = 5000; PRAGMA synchronous = NORMAL");
  // Only in WAL mode do readers go on reading while the feed's transactions write.
  if (file->QueryText("PRAGMA journal_mode") != "wal") {
    throw Exception(path.string() + " is not in WAL mode: run dyndemo again to renew it");
  }
  return file;
}

class Shop {
 public:
  // random_ is declared before plan_, so the plan is drawn from the same seed as at generation and
  // comes out the same.
  Shop(const LiveOptions& options, const DemoState& state)
      : options_(options),
        state_(state),
        random_(state.plan.seed),
        plan_(PlanProduction(state.plan, random_)),
        lab_(OpenForFeed(fs::path(options.outputDir) / "lab" / "LAB.sqlite")),
        cnv_(OpenForFeed(fs::path(options.outputDir) / "asutp" / "CNV.sqlite")),
        mnlz_(OpenForFeed(fs::path(options.outputDir) / "asutp" / "MNLZ.sqlite")),
        samples_(*lab_, state.plan.now, true) {
    // Reseeding with the written moment gives the casters' messages fresh draws on each resumed
    // run; the plan has already been drawn by now.
    random_ = DemoRandom(state.plan.seed ^ static_cast<std::uint64_t>(state.written));
    const double written = state.written;
    const auto after = [written](const LabSample& sample) {
      return std::round(sample.time) > written;
    };
    // next_ becomes the first later sample whose rounded time lies after written, since the
    // samples up to written are already in probs.
    next_ = static_cast<std::size_t>(
        std::find_if(plan_.laterSamples.begin(), plan_.laterSamples.end(), after) -
        plan_.laterSamples.begin());
    // Both lists feed pending_, since a sample taken before moment 0 may still be waiting for its
    // analysis. The pointers stay valid because plan_ is const and its vectors never reallocate.
    for (const auto* list : {&plan_.samples, &plan_.laterSamples}) {
      for (const LabSample& sample : *list) {
        if (sample.analysedAt > written) pending_.push_back(&sample);
      }
    }
    std::sort(pending_.begin(), pending_.end(),
              [](const LabSample* a, const LabSample* b) { return a->analysedAt < b->analysedAt; });
  }

  double Written() const { return state_.written; }
  double Origin() const { return state_.plan.now; }

  // Writes the shop from the moment written up to `moment` (whole seconds, after it).
  void Step(double moment) {
    // written and the state file move on only after all three writers have returned, so a step
    // that throws is written again by the next run.
    WriteLaboratory(moment);
    WriteConverters(moment);
    WriteCasters(moment);
    state_.written = moment;
    SaveDemoState(options_.outputDir, state_);
  }

 private:
  void WriteLaboratory(double moment) {
    const double before = state_.written;
    const auto& later = plan_.laterSamples;
    std::size_t end = next_;
    while (end < later.size() && std::round(later[end].time) <= moment) ++end;
    std::size_t analysed = 0;
    while (analysed < pending_.size() && pending_[analysed]->analysedAt <= moment) ++analysed;
    if (end == next_ && analysed == 0) return;
    SqliteTransaction transaction(*lab_);
    for (std::size_t i = next_; i < end; ++i) {
      samples_.Insert(later[i], later[i].analysedAt <= moment);
    }
    for (std::size_t i = 0; i < analysed; ++i) {
      // A sample that arrives in this step is written with its analysis already.
      if (std::round(pending_[i]->time) <= before) samples_.Analyse(*pending_[i]);
    }
    transaction.Commit();
    next_ = end;
    // next_ and pending_ move only after the commit, so a failed transaction leaves their samples
    // to be written again.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(analysed));
  }

  void WriteConverters(double moment) {
    std::vector<ConverterNow> changed;
    for (int converter = 1; converter <= kConverters; ++converter) {
      const ConverterNow now = ConverterAt(converter, plan_.phases[converter - 1], moment);
      auto& shown = converters_[converter - 1];
      // A converter whose heat and operation are as last written needs no row.
      if (shown && shown->heat == now.heat && shown->operation == now.operation) continue;
      changed.push_back(now);
    }
    if (changed.empty()) return;
    SqliteTransaction transaction(*cnv_);
    for (const auto& now : changed) {
      WriteConverterUnit(*cnv_, now.converter, plan_.heats[now.heat].number, now.operation);
    }
    transaction.Commit();
    for (const auto& now : changed) converters_[now.converter - 1] = now;
  }

  // A caster's messages move while it casts; once its heat is cast they stay as they were at the
  // end of casting until the next heat begins.
  void WriteCasters(double moment) {
    const auto casters = CastersAt(plan_.heats, moment);
    std::vector<CasterNow> moving;
    for (const auto& caster : casters) {
      if (caster.heat < 0) continue;
      const Heat& heat = plan_.heats[static_cast<std::size_t>(caster.heat)];
      const auto& shown = casters_[caster.caster - 1];
      const bool sameHeat = shown && shown->heat == caster.heat;
      // Once a write at or after castEnd has shown the heat's end, the caster is left alone until
      // its heat changes; for example, castEnd 3600 with shownAt_ 3605 skips it.
      if (sameHeat && shownAt_[caster.caster - 1] >= heat.castEnd) continue;
      moving.push_back(caster);
    }
    if (moving.empty()) return;
    SqliteTransaction transaction(*mnlz_);
    for (const auto& caster : moving) {
      WriteCastingUnit(*mnlz_, caster.caster, plan_.heats[static_cast<std::size_t>(caster.heat)],
                       Origin(), moment, random_);
    }
    transaction.Commit();
    for (const auto& caster : moving) {
      casters_[caster.caster - 1] = caster;
      // shownAt_ records the moment written, which the check above uses to tell whether the end of
      // casting has been shown.
      shownAt_[caster.caster - 1] = moment;
    }
  }

  const LiveOptions& options_;
  DemoState state_;
  DemoRandom random_;
  const ProductionPlan plan_;
  std::unique_ptr<SqliteFile> lab_;
  std::unique_ptr<SqliteFile> cnv_;
  std::unique_ptr<SqliteFile> mnlz_;
  SampleWriter samples_;
  std::size_t next_ = 0;                   // the first later sample not yet written
  std::vector<const LabSample*> pending_;  // samples whose analysis has not come in, by time
  // Holds what each converter last showed; it stays empty until this run's first write, so the
  // first step writes every converter.
  std::array<std::optional<ConverterNow>, kConverters> converters_;
  std::array<std::optional<CasterNow>, kCasters> casters_;
  std::array<double, kCasters> shownAt_{};
};

// The wall clock in whole seconds after the plan's moment 0.
double WallMoment(double origin) { return std::floor((LocalJulianNow() - origin) * 86400.0); }

// Sleeps for the given seconds or until stop becomes true.
void Pause(double seconds, const std::atomic<bool>& stop) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
  // Sleeping in slices of at most 50 ms lets stop end the pause within about that long.
  while (!stop && Clock::now() < until) {
    const Clock::duration left = until - Clock::now();
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), left));
  }
}

}  // namespace

void RunLiveFeed(const LiveOptions& options, const std::atomic<bool>& stop, std::ostream& log) {
  const FeedLock lock(options.outputDir);
  const std::optional<DemoState> state = LoadDemoState(options.outputDir);
  if (!state) throw Exception("no demo databases in " + options.outputDir + ": run dyndemo first");
  Shop shop(options, *state);
  const double origin = shop.Origin();
  const double startWritten = shop.Written();
  const auto started = Clock::now();
  // Where the shop's clock stands now: the wall clock, or on its way there at the test speed.
  const auto target = [&] {
    double moment = WallMoment(origin);
    if (options.speed) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
      // For example, with written 0, speed 60 and 10 s elapsed, the target is 600, unless the wall
      // clock is nearer.
      moment = std::min(moment, std::floor(startWritten + *options.speed * elapsed));
    }
    return std::min(moment, kPlanHorizon);
  };
  log << "dyndemo: live feed on " << options.outputDir << ", the shop "
      << std::lround((WallMoment(origin) - startWritten) / 60) << " minutes behind the clock"
      << std::endl;
  const double period =
      options.speed ? std::clamp(kStepPeriod / *options.speed, 0.02, kStepPeriod) : kStepPeriod;
  while (!stop) {
    const double moment = target();
    // Catching up checks stop between steps; for example, a shop three hours behind takes 180
    // one-minute steps.
    while (!stop && shop.Written() < moment) {
      shop.Step(std::min(moment, shop.Written() + kLongestStep));
    }
    // The target is capped at the horizon, so once that is written no step remains and the feed
    // returns instead of idling.
    if (shop.Written() >= kPlanHorizon) {
      log << "dyndemo: the demo plan ends here; run dyndemo again for a new one" << std::endl;
      return;
    }
    Pause(period, stop);
  }
  log << "dyndemo: live feed stopped" << std::endl;
}
