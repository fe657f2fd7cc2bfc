// The table mapping's partition planning and bucket counts. The expected
// ranges and their counts are worked out by hand from the dates.
#include <gtest/gtest.h>

#include "map/table.h"
#include "fake_provider.h"

namespace cddl {
namespace {

using testing::At;
using testing::kGiB;
using testing::kMiB;

constexpr int32_t kPlus8 = 8 * 3600;
constexpr int64_t kDay = 86400;

PropertyMap Dynamic(const std::string& unit) {
  return {{"dynamic_partition.enable", "true"},
          {"dynamic_partition.time_unit", unit},
          {"dynamic_partition.end", "3"},
          {"dynamic_partition.prefix", "auto_gen_p_"}};
}

// Planned ranges: from, to, the unit, and how many partitions of it.
struct Ranges {
  std::string from, to, unit;
  int64_t count = 0;
  bool operator==(const Ranges&) const = default;
};
Ranges Range(const std::string& from, const std::string& to, const std::string& unit,
             int64_t count) {
  return {from, to, unit, count};
}
Ranges Planned(const PartitionPlan& plan) {
  if (!plan.ranges) return {};
  return {plan.ranges->from, plan.ranges->to, std::string(plan.ranges->unit), plan.ranges->count};
}

struct PlanCase {
  std::string name;
  Time now;
  int64_t dataSize;
  Time created;
  int64_t wantSize;
  PropertyMap wantDynamic;
  Ranges wantRange;

  friend void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }
};

class CalculatePartitionsTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CalculatePartitionsTest, PlansByDailyGrowth) {
  const PlanCase& c = GetParam();

  PartitionPlan got = PlanPartitions(c.dataSize, c.created, c.now);

  EXPECT_EQ(got.sizeEstimate, c.wantSize);
  EXPECT_EQ(got.dynamicProperties, c.wantDynamic);
  Ranges ranges = Planned(got);
  EXPECT_EQ(ranges.from, c.wantRange.from);
  EXPECT_EQ(ranges.to, c.wantRange.to);
  EXPECT_EQ(ranges.count, c.wantRange.count);
  for (char& ch : ranges.unit) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(ranges.unit, c.wantRange.unit);
}

// The run's current time: 15 May 2024, 10:00 at UTC+8.
const Time kNow = At(2024, 5, 15, 10, 0, 0, kPlus8);
Time DaysBefore(const Time& t, int64_t days) {
  return Time{t.unix - days * kDay, t.offset};
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, CalculatePartitionsTest,
    ::testing::Values(
        // Exactly 100 GiB plans partitions; P of exactly 10 GiB is MONTH.
        PlanCase{"Exactly100GiBAnd10GiBPerDay", kNow, 100 * kGiB,
                 DaysBefore(kNow, 10), 300 * kGiB, Dynamic("MONTH"),
                 Range("2024-05-01", "2024-06-01", "month", 1)},
        PlanCase{"OneByteBelow100GiB", kNow, 100 * kGiB - 1,
                 DaysBefore(kNow, 10), (10 * kGiB - 1) * 30, {}, {}},
        PlanCase{"OneByteAbove10GiBPerDayIsDay", kNow, 10 * (10 * kGiB + 1),
                 DaysBefore(kNow, 10), 10 * kGiB + 1, Dynamic("DAY"),
                 Range("2024-05-05", "2024-05-16", "day", 11)},
        PlanCase{"Exactly1GiBPerDayIsYear", kNow, 100 * kGiB,
                 DaysBefore(kNow, 100), 365 * kGiB, Dynamic("YEAR"),
                 Range("2024-01-01", "2025-01-01", "year", 1)},
        PlanCase{"OneByteAbove1GiBPerDayIsMonth", kNow, 100 * (kGiB + 1),
                 DaysBefore(kNow, 100), 30 * (kGiB + 1), Dynamic("MONTH"),
                 Range("2024-02-01", "2024-06-01", "month", 4)},
        // A partial day counts as a whole one.
        PlanCase{"PartialDayRoundsUp", kNow, 110 * kGiB,
                 Time{kNow.unix - 10 * kDay - 1, kPlus8}, 10 * kGiB * 30,
                 Dynamic("MONTH"), Range("2024-05-01", "2024-06-01", "month", 1)},
        PlanCase{"Created12HoursAgo", kNow, 150 * kGiB,
                 Time{kNow.unix - 12 * 3600, kPlus8}, 150 * kGiB, Dynamic("DAY"),
                 Range("2024-05-14", "2024-05-16", "day", 2)},
        // 14 May 23:30 UTC is 15 May in UTC and at UTC+8, but 14 May in
        // the creation time's own zone, UTC-7.
        PlanCase{"StartInCreationsOwnZone", kNow, 150 * kGiB,
                 Time{At(2024, 5, 14, 23, 30).unix, -7 * 3600},
                 150 * kGiB, Dynamic("DAY"),
                 Range("2024-05-14", "2024-05-16", "day", 2)},
        PlanCase{"CreatedNowIsOneDay", kNow, 50 * kGiB, kNow, 50 * kGiB, {}, {}},
        PlanCase{"SmallTableStillSizedByUnit", kNow, 50 * kGiB,
                 DaysBefore(kNow, 100), 365 * 512 * kMiB, {}, {}},
        PlanCase{"FutureCreationIsYearWithoutSize", kNow, 200 * kGiB,
                 DaysBefore(kNow, -2), -100 * kGiB * 365, Dynamic("YEAR"),
                 Range("2024-01-01", "2025-01-01", "year", 1)},
        PlanCase{"ZeroCreationTime", kNow, 200 * kGiB, Time{},
                 // 739,020 days from 1 Jan 0001 to 15 May 2024, and 02:00 UTC
                 // of the next: 200 GiB / 739,021 days = 290,584 bytes a day.
                 int64_t{290584} * 365,
                 Dynamic("YEAR"), Range("0001-01-01", "2025-01-01", "year", 2024)},
        PlanCase{"TwoHundredGiBTenDays", kNow, 200 * kGiB, DaysBefore(kNow, 10),
                 20 * kGiB, Dynamic("DAY"), Range("2024-05-05", "2024-05-16", "day", 11)},
        // 214,748,364,800 bytes over 1,000 days: 214,748,364 a day (the
        // fraction dropped), 78,383,152,860 a year.
        PlanCase{"TwoHundredGiBThousandDays", kNow, 200 * kGiB,
                 DaysBefore(kNow, 1000), int64_t{78383152860}, Dynamic("YEAR"),
                 Range("2021-01-01", "2025-01-01", "year", 4)}),
    [](const auto& info) { return info.param.name; });

// The end of a month range: the current date plus one calendar month, a
// missing day running on into the following month.
INSTANTIATE_TEST_SUITE_P(
    MonthEnd, CalculatePartitionsTest,
    ::testing::Values(
        PlanCase{"Jan31CommonYear", At(2023, 1, 31, 12), 100 * kGiB,
                 DaysBefore(At(2023, 1, 31, 12), 50), 60 * kGiB, Dynamic("MONTH"),
                 Range("2022-12-01", "2023-03-01", "month", 3)},
        PlanCase{"Jan31LeapYear", At(2024, 1, 31, 12), 100 * kGiB,
                 DaysBefore(At(2024, 1, 31, 12), 50), 60 * kGiB, Dynamic("MONTH"),
                 Range("2023-12-01", "2024-03-01", "month", 3)},
        PlanCase{"Jan29LeapYear", At(2024, 1, 29, 12), 100 * kGiB,
                 DaysBefore(At(2024, 1, 29, 12), 50), 60 * kGiB, Dynamic("MONTH"),
                 Range("2023-12-01", "2024-02-01", "month", 2)},
        PlanCase{"Mar31", At(2024, 3, 31, 12), 100 * kGiB,
                 DaysBefore(At(2024, 3, 31, 12), 50), 60 * kGiB, Dynamic("MONTH"),
                 Range("2024-02-01", "2024-05-01", "month", 3)},
        PlanCase{"December", At(2024, 12, 15, 12), 100 * kGiB,
                 DaysBefore(At(2024, 12, 15, 12), 50), 60 * kGiB, Dynamic("MONTH"),
                 Range("2024-10-01", "2025-01-01", "month", 3)},
        // The end date is taken in the current time's zone: 31 Dec 20:00
        // UTC is already 1 Jan at UTC+8.
        PlanCase{"DayEndAcrossYear", At(2025, 1, 1, 4, 0, 0, kPlus8), 200 * kGiB,
                 DaysBefore(At(2025, 1, 1, 4, 0, 0, kPlus8), 5), 40 * kGiB,
                 Dynamic("DAY"), Range("2024-12-27", "2025-01-02", "day", 6)}),
    [](const auto& info) { return info.param.name; });

TEST(CalculateBucketsTest, OneBucketPerGiBInMultiplesOfNodes) {
  struct Case {
    int64_t nodes, size, want;
  } cases[] = {
      {3, 512 * kMiB, 1},
      {3, kGiB, 1},
      {3, kGiB * 5 / 2, 3},
      {3, 3 * kGiB - 1, 3},
      {3, 3 * kGiB, 3},
      {3, 10 * kGiB, 12},
      {3, 0, 1},
      {3, -5, 1},
      // Fewer than one node counts as one.
      {0, 512 * kMiB, 1},
      {0, kGiB, 1},
      {0, kGiB * 5 / 2, 3},
      {0, 10 * kGiB, 10},
      {-2, 10 * kGiB + 1, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Buckets(c.size, c.nodes), c.want)
        << "nodes " << c.nodes << " size " << c.size;
  }
}

}  // namespace
}  // namespace cddl
