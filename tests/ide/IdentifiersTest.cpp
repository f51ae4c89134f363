// The interface identifiers of the three releases: which differ, which agree, and that no two
// interfaces share one.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ide/ToolsAPI.h>

namespace {

using namespace ToolsAPI;

using TIdOf = std::function<TGUID(TIdeRelease)>;

// Hides the interface type behind one signature, so rows for unrelated interfaces fit in one
// table. The identifier is fetched when a test calls the function with a release, not when the
// table is built.
template <class I> TIdOf IdOf() {
  return [](TIdeRelease aRelease) { return I::ForRelease(aRelease); };
}

// How an interface's identifiers relate across 10.1, XE and 2009.
enum class TSpread { SameInAll, DifferentInEach, Own10_1, Own2009 };

// Name labels failures and also matters to the logic: the uniqueness test recognises the project
// group layouts by its prefix.
struct TIdentifierCase {
  const char* Name;
  TIdOf Id;
  TSpread Spread;
};

// Built on the first call and then shared by both tests, so a row added here is checked for its
// spread and for uniqueness without further code.
const std::vector<TIdentifierCase>& Cases() {
  static const std::vector<TIdentifierCase> cases = {
      {"IInterface", IdOf<IInterface>(), TSpread::SameInAll},
      {"IBorlandIDEServices", IdOf<IBorlandIDEServices>(), TSpread::SameInAll},
      {"IOTANotifier", IdOf<IOTANotifier>(), TSpread::SameInAll},
      {"IOTAIDENotifier", IdOf<IOTAIDENotifier>(), TSpread::SameInAll},
      {"IOTAModuleNotifier", IdOf<IOTAModuleNotifier>(), TSpread::SameInAll},
      {"IOTAProjectNotifier", IdOf<IOTAProjectNotifier>(), TSpread::SameInAll},
      {"IOTAModule", IdOf<IOTAModule>(), TSpread::SameInAll},
      {"IOTAModuleServices", IdOf<IOTAModuleServices>(), TSpread::SameInAll},
      {"IOTAMessageServices", IdOf<IOTAMessageServices>(), TSpread::SameInAll},
      {"IOTAServices", IdOf<IOTAServices>(), TSpread::DifferentInEach},
      {"IOTAProject", IdOf<IOTAProject>(), TSpread::DifferentInEach},
      {"IOTAProjectGroup (XE layout)", IdOf<IOTAProjectGroup_XE>(), TSpread::Own10_1},
      {"IOTAProjectGroup (2009 layout)", IdOf<IOTAProjectGroup_2009>(), TSpread::Own10_1},
      {"INTAServices", IdOf<INTAServices>(), TSpread::Own2009},
  };
  return cases;
}

TEST(Identifiers, DifferBetweenReleasesExactlyAsEachInterfaceRequires) {
  for (const TIdentifierCase& row : Cases()) {
    SCOPED_TRACE(row.Name);
    const TGUID r101 = row.Id(TIdeRelease::R10_1);
    const TGUID xe = row.Id(TIdeRelease::XE);
    const TGUID r2009 = row.Id(TIdeRelease::R2009);
    // There is no default branch: a new TSpread value needs its own case, or its rows would pass
    // without a check.
    switch (row.Spread) {
    case TSpread::SameInAll:
      EXPECT_TRUE(r101 == xe && xe == r2009);
      break;
    case TSpread::DifferentInEach:
      // All three pairs are compared because inequality does not carry over: identifiers P, Q, P
      // would pass the first two comparisons and fail only the last.
      EXPECT_FALSE(r101 == xe || xe == r2009 || r101 == r2009);
      break;
    case TSpread::Own10_1:
      EXPECT_TRUE(xe == r2009);
      // With XE and 2009 known to be equal, one comparison against 10.1 covers both.
      EXPECT_FALSE(r101 == xe);
      break;
    case TSpread::Own2009:
      EXPECT_TRUE(r101 == xe);
      EXPECT_FALSE(r101 == r2009);
      break;
    }
  }
}

TEST(Identifiers, NoTwoInterfacesShareOneInAnyRelease) {
  const std::vector<TIdentifierCase>& cases = Cases();
  for (TIdeRelease release : {TIdeRelease::R10_1, TIdeRelease::XE, TIdeRelease::R2009}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // Starting at i + 1 visits each pair once and never compares a row with itself: 14 rows give
      // 91 pairs per release.
      for (std::size_t j = i + 1; j < cases.size(); ++j) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The plain
        // "IOTAProject" row is shorter than the prefix and stays out.
        const bool bothGroups = std::string(cases[i].Name).rfind("IOTAProjectGroup", 0) == 0 &&
                                std::string(cases[j].Name).rfind("IOTAProjectGroup", 0) == 0;
        if (bothGroups) {
          EXPECT_TRUE(cases[i].Id(release) == cases[j].Id(release))
              << "the two layouts share their identifier";
          continue;
        }
        EXPECT_FALSE(cases[i].Id(release) == cases[j].Id(release))
            << cases[i].Name << " and " << cases[j].Name << " in release " << static_cast<int>(release);
      }
    }
  }
}

// Every byte takes part in the comparison.
TEST(Identifiers, EqualityLooksAtEveryField) {
  const TGUID base{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_TRUE(base == base);
  // Fields 0 to 2 are D1, D2 and D3; fields 3 to 10 are the bytes of D4, so field 3 is D4[0] and
  // field 10 is D4[7].
  for (int field = 0; field < 11; ++field) {
    // A new copy each round means that exactly one field differs from base.
    TGUID other = base;
    if (field == 0) {
      // Only the top bit flips, turning D1 from 1 into 0x80000001, so a comparison that looked at
      // the low part alone would be caught.
      other.D1 ^= 0x80000000u;
    } else if (field == 1) {
      other.D2 ^= 0x8000u;
    } else if (field == 2) {
      other.D3 ^= 0x8000u;
    } else {
      other.D4[field - 3] ^= 0x80u;
    }
    EXPECT_FALSE(base == other) << "field " << field;
  }
}

} // namespace
