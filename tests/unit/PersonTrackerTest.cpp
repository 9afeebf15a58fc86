// The person tracker on hand-made grids: the crops follow people at the
// network's scale, people near each other share a crop, the discovery tile
// finds people the mask misses, and bad grids and settings never break it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "person/track/Tracker.h"

namespace {

using person::OccupancyGrid;
using person::Rect;
using person::Tracker;

constexpr int kW = 96, kH = 54;  // the grid of a 480 x 270 mask
constexpr float kAspect = 16.0f / 9.0f;

// A grid with people drawn as filled boxes (normalised, y down) into the mask or the discovery channel.
OccupancyGrid Grid(const std::vector<Rect>& people, const std::vector<Rect>& discovered = {}) {
  OccupancyGrid grid;
  grid.width = kW;
  grid.height = kH;
  grid.mask.assign(kW * kH, 0.0f);
  grid.discovery.assign(kW * kH, 0.0f);
  auto draw = [&](const Rect& r, std::vector<float>& cells) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float cx = (x + 0.5f) / kW, cy = (y + 0.5f) / kH;
        if (cx >= r.x0 && cx <= r.x1 && cy >= r.y0 && cy <= r.y1) cells[static_cast<size_t>(y) * kW + x] = 1.0f;
      }
  };
  for (const Rect& r : people) draw(r, grid.mask);
  for (const Rect& r : discovered) draw(r, grid.discovery);
  return grid;
}

Rect Person(float cx, float bottom, float height) { return {cx - 0.15f * height, bottom - height, cx + 0.15f * height, bottom}; }

bool Holds(const Rect& crop, const Rect& person) {
  return crop.x0 <= person.x0 + 1e-3f && crop.y0 <= person.y0 + 1e-3f && crop.x1 >= person.x1 - 1e-3f &&
         crop.y1 >= person.y1 - 1e-3f;
}

Tracker Started() {
  Tracker tracker;
  tracker.SetAspects(kAspect, kAspect);
  return tracker;
}

TEST(PersonTracker, ACropHoldsEachPersonAtTheNetworksScaleAndKeepsItsAspect) {
  for (const float height : {0.9f, 0.5f, 0.25f, 0.15f}) {
    SCOPED_TRACE(height);
    Tracker tracker = Started();
    const Rect person = Person(0.3f, 0.95f, height);
    for (int frame = 0; frame < 10; ++frame) tracker.Update(Grid({person}));
    const std::vector<Rect> crops = tracker.Crops();
    ASSERT_EQ(crops.size(), 1u);
    EXPECT_TRUE(Holds(crops[0], person));
    // The person fills most of the crop's height (the least crop is a fifth of the picture).
    const float expected = std::max(tracker.Settings().minCropHeight, height / tracker.Settings().fill);
    EXPECT_NEAR(crops[0].Height(), std::min(1.0f, expected), 0.03f);
    EXPECT_NEAR(crops[0].Width() / crops[0].Height(), 1.0f, 1e-4f);  // the picture's aspect is the network's
    EXPECT_GE(crops[0].x0, 0.0f);
    EXPECT_LE(crops[0].y1, 1.0f + 1e-6f);
  }
}

TEST(PersonTracker, FollowsAPersonCrossingTheFrameInOneSecond) {
  Tracker tracker = Started();
  for (int frame = 0; frame < 24; ++frame) {
    const Rect person = Person(0.1f + 0.8f * frame / 23.0f, 0.95f, 0.5f);
    // The grid of each frame is the mask made with the crop of the frame before.
    if (frame > 2) {
      const std::vector<Rect> crops = tracker.Crops();
      ASSERT_EQ(crops.size(), 1u) << "frame " << frame;
      EXPECT_TRUE(Holds(crops[0], person)) << "frame " << frame;
    }
    tracker.Update(Grid({person}));
  }
}

TEST(PersonTracker, PeopleCloseTogetherShareACropAndTheFourLargestAreHeld) {
  Tracker tracker = Started();
  // Two small people side by side: one crop.
  tracker.Update(Grid({Person(0.45f, 0.9f, 0.15f), Person(0.55f, 0.9f, 0.15f)}));
  EXPECT_EQ(tracker.Crops().size(), 1u);

  // Five people apart, of five sizes: at most four crops, and the four
  // largest held (a large person's crop may hold a smaller one beside them).
  Tracker five = Started();
  const std::vector<Rect> people = {Person(0.1f, 0.95f, 0.3f), Person(0.3f, 0.95f, 0.5f), Person(0.5f, 0.95f, 0.15f),
                                    Person(0.7f, 0.95f, 0.4f), Person(0.9f, 0.95f, 0.35f)};
  for (int frame = 0; frame < 5; ++frame) five.Update(Grid(people));
  const std::vector<Rect> crops = five.Crops();
  ASSERT_LE(crops.size(), static_cast<size_t>(Tracker::kMaxCrops));
  for (const size_t held : {0u, 1u, 3u, 4u}) {
    bool found = false;
    for (const Rect& crop : crops) found = found || Holds(crop, people[held]);
    EXPECT_TRUE(found) << "person " << held;
  }
}

TEST(PersonTracker, TheDiscoveryTileFindsWhatTheMaskMissesAndTheTilesCoverThePicture) {
  Tracker tracker = Started();
  // The tiles visited in turn reach every corner of the picture.
  Rect covered{1, 1, 0, 0};
  for (int i = 0; i < 9; ++i) {
    const Rect tile = tracker.DiscoveryTile();
    covered = {std::min(covered.x0, tile.x0), std::min(covered.y0, tile.y0), std::max(covered.x1, tile.x1),
               std::max(covered.y1, tile.y1)};
    tracker.Update(Grid({}));
  }
  EXPECT_NEAR(covered.x0, 0.0f, 1e-5f);
  EXPECT_NEAR(covered.y0, 0.0f, 1e-5f);
  EXPECT_NEAR(covered.x1, 1.0f, 1e-5f);
  EXPECT_NEAR(covered.y1, 1.0f, 1e-5f);
  // A small person only the tile sees gets a crop; one outside the tile shown is not believed.
  const Rect tile = tracker.DiscoveryTile();
  const Rect inside = Person(0.5f * (tile.x0 + tile.x1), tile.y1 - 0.02f, 0.12f);
  const Rect outside = Person(tile.x0 > 0.5f ? 0.1f : 0.9f, 0.9f, 0.12f);
  tracker.Update(Grid({}, {inside, outside}));
  const std::vector<Rect> crops = tracker.Crops();
  ASSERT_EQ(crops.size(), 1u);
  EXPECT_TRUE(Holds(crops[0], inside));
}

TEST(PersonTracker, DropsWhoLeavesAndFindsWhoComesAfterACut) {
  Tracker tracker = Started();
  for (int frame = 0; frame < 5; ++frame) tracker.Update(Grid({Person(0.3f, 0.95f, 0.6f)}));
  ASSERT_EQ(tracker.Crops().size(), 1u);
  // A cut: another person elsewhere, the first gone.
  const Rect next = Person(0.8f, 0.9f, 0.3f);
  int frames = 0;
  for (; frames < 12; ++frames) {
    tracker.Update(Grid({next}));
    const std::vector<Rect> crops = tracker.Crops();
    if (crops.size() == 1 && Holds(crops[0], next)) break;
  }
  EXPECT_LT(frames, 12);
  for (int frame = 0; frame < 12; ++frame) tracker.Update(Grid({}));
  EXPECT_TRUE(tracker.Crops().empty());
}

// Grids and settings a host or a broken frame may give: no crash, no
// non-finite or runaway rectangle, at most four crops.
TEST(PersonTracker, BadGridsAndSettingsGiveSaneCrops) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float pictureAspect;
    OccupancyGrid grid;
  };
  OccupancyGrid nanGrid = Grid({Person(0.5f, 0.9f, 0.5f)});
  for (size_t i = 0; i < nanGrid.mask.size(); i += 7) nanGrid.mask[i] = nan;
  OccupancyGrid shortGrid = Grid({Person(0.5f, 0.9f, 0.5f)});
  shortGrid.mask.resize(10);
  OccupancyGrid full;
  full.width = 1;
  full.height = 1;
  full.mask = {1.0f};
  full.discovery = {1.0f};
  OccupancyGrid edge = Grid({Rect{0.0f, 0.1f, 0.08f, 1.0f}, Rect{0.95f, 0.0f, 1.0f, 0.4f}});
  std::vector<Rect> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back(Person(0.04f + 0.08f * i, 0.95f, 0.1f + 0.02f * (i % 5)));
  const std::vector<Case> cases = {
      {"nobody", kAspect, Grid({})},
      {"the whole picture", kAspect, Grid({Rect{0, 0, 1, 1}})},
      {"people at the edges", kAspect, edge},
      {"a crowd", kAspect, Grid(crowd)},
      {"NaN cells", kAspect, nanGrid},
      {"a grid shorter than its size", kAspect, shortGrid},
      {"a 1 x 1 grid", kAspect, full},
      {"an empty grid", kAspect, OccupancyGrid{}},
      {"a portrait picture", 9.0f / 16.0f, Grid({Person(0.5f, 0.9f, 0.8f)})},
      {"a very wide picture", 8.0f, Grid({Person(0.5f, 0.9f, 0.3f)})},
      {"a NaN aspect", nan, Grid({Person(0.5f, 0.9f, 0.5f)})},
      {"an infinite aspect", inf, Grid({Person(0.5f, 0.9f, 0.5f)})},
      {"a zero aspect", 0.0f, Grid({Person(0.5f, 0.9f, 0.5f)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker tracker;
    tracker.SetAspects(c.pictureAspect, kAspect);
    for (int frame = 0; frame < 30; ++frame) {
      tracker.Update(c.grid);
      const std::vector<Rect> crops = tracker.Crops();
      ASSERT_LE(crops.size(), static_cast<size_t>(Tracker::kMaxCrops));
      std::vector<Rect> all = crops;
      all.push_back(tracker.DiscoveryTile());
      for (const Rect& r : all) {
        for (const float v : {r.x0, r.y0, r.x1, r.y1}) {
          ASSERT_TRUE(std::isfinite(v));
          ASSERT_GT(v, -1e3f);
          ASSERT_LT(v, 1e3f);
        }
        ASSERT_FALSE(r.Empty());
      }
    }
  }
}

}  // namespace
