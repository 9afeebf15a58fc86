#pragma once
// Where the person network looks next frame, worked out on the CPU from a
// coarse grid of the last mask (no GL): the performers found in it, each
// followed from frame to frame, and for each a crop of the frame around them
// at the network input's aspect, sized so they fill most of its height, the
// scale the network was made for. A crop may hold several people standing
// close together. At most kMaxCrops crops; beyond that the largest people
// are held and the whole-frame pass keeps the rest.
//
// Discovery: one more picture of each batch is a zoomed tile of the frame,
// the tiles of a fixed grid visited in turn, so people too small or too far
// to the side for the whole-frame pass are found within one round of the
// grid. Its mask is not shown; the tracker reads it (the grid's second
// channel) and gives a person it finds a crop of their own.
//
// All rectangles are in the visible picture's normalised coordinates: x to
// the right, y down, the picture from 0 to 1.
#include <array>
#include <cstdint>
#include <vector>

namespace person {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float Width() const { return x1 - x0; }
  float Height() const { return y1 - y0; }
  float Area() const { return Width() * Height(); }
  bool Empty() const { return !(x1 > x0 && y1 > y0); }
};

// The coarse grid the tracker reads: per cell the mask's mean (0..1) and the
// discovery tile's mean, row 0 the picture's top.
struct OccupancyGrid {
  int width = 0, height = 0;
  std::vector<float> mask;       // width x height
  std::vector<float> discovery;  // width x height
};

struct TrackerSettings {
  float fill = 0.8f;            // the share of a crop's height a person fills
  float minCropHeight = 0.2f;   // of the picture's height
  float threshold = 0.5f;       // a cell is a person's above this
  int minCells = 3;             // smaller components are noise
  int missedFramesToDrop = 6;   // frames without support before a track is dropped
  int discoveryColumns = 3, discoveryRows = 3;
  float discoveryTileHeight = 0.4f;  // of the picture's height
  float positionSmoothing = 0.5f;    // of the distance to the measured centre, per frame
  float sizeSmoothing = 0.3f;        // of the distance to the measured height, per frame
};

struct Track {
  int id = 0;
  Rect box;                 // the people it holds, as last measured
  float cx = 0, cy = 0;     // the crop's smoothed centre
  float vx = 0, vy = 0;     // the centre's motion per frame
  float height = 0;         // the crop's smoothed height
  int missed = 0;           // frames since it was last seen
  int age = 0;
};

class Tracker {
 public:
  static constexpr int kMaxCrops = 4;

  explicit Tracker(TrackerSettings settings = {});

  // The picture's aspect (width / height, in pixels) and the network input's
  // (the crops keep it). Forgets every track when either changes.
  void SetAspects(float pictureAspect, float networkAspect);
  // Reads the last mask's grid (made with the crops and the discovery tile
  // that Crops() and DiscoveryTile() returned then) and moves on a frame.
  void Update(const OccupancyGrid& grid);
  // Forgets every track (a cut, a new size, the stage restarting).
  void Reset();

  // The crops for the next frame, largest people first, at most kMaxCrops.
  std::vector<Rect> Crops() const;
  // The discovery tile for the next frame.
  Rect DiscoveryTile() const;
  const std::vector<Track>& Tracks() const { return tracks; }
  const TrackerSettings& Settings() const { return settings; }

 private:
  Rect CropAround(float cx, float cy, float height) const;
  Rect TileRect(int index) const;

  TrackerSettings settings;
  float pictureAspect = 16.0f / 9.0f;
  float networkAspect = 16.0f / 9.0f;
  std::vector<Track> tracks;
  int nextId = 1;
  int discoveryIndex = 0;  // the tile the next frame shows
};

// The connected components (8-neighbours) of the cells above `threshold` of
// a width x height grid, as boxes in normalised coordinates, with their cell
// counts; components of fewer than minCells cells are left out.
struct Component {
  Rect box;
  int cells = 0;
};
std::vector<Component> FindComponents(const std::vector<float>& cells, int width, int height, float threshold,
                                      int minCells);

}  // namespace person
