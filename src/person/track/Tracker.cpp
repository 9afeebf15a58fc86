#include "person/track/Tracker.h"

#include <algorithm>
#include <cmath>

namespace person {

namespace {

Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

float Overlap(const Rect& a, const Rect& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

bool Contains(const Rect& r, float x, float y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

float CentreX(const Rect& r) { return 0.5f * (r.x0 + r.x1); }
float CentreY(const Rect& r) { return 0.5f * (r.y0 + r.y1); }

// A finite value in lo..hi (NaN becomes lo).
float Sane(float v, float lo, float hi) { return v >= lo ? std::min(v, hi) : lo; }

}  // namespace

std::vector<Component> FindComponents(const std::vector<float>& cells, int width, int height, float threshold,
                                      int minCells) {
  std::vector<Component> found;
  if (width <= 0 || height <= 0 || cells.size() < static_cast<size_t>(width) * height) return found;
  std::vector<int> label(static_cast<size_t>(width) * height, -1);
  std::vector<int> stack;
  for (int start = 0; start < width * height; ++start) {
    if (label[static_cast<size_t>(start)] >= 0 || !(cells[static_cast<size_t>(start)] > threshold)) continue;
    int x0 = width, y0 = height, x1 = -1, y1 = -1, count = 0;
    stack.assign(1, start);
    label[static_cast<size_t>(start)] = static_cast<int>(found.size());
    while (!stack.empty()) {
      const int cell = stack.back();
      stack.pop_back();
      const int x = cell % width, y = cell / width;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      ++count;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const int next = ny * width + nx;
          if (label[static_cast<size_t>(next)] >= 0 || !(cells[static_cast<size_t>(next)] > threshold)) continue;
          label[static_cast<size_t>(next)] = static_cast<int>(found.size());
          stack.push_back(next);
        }
    }
    Component c;
    c.box = {static_cast<float>(x0) / width, static_cast<float>(y0) / height, static_cast<float>(x1 + 1) / width,
             static_cast<float>(y1 + 1) / height};
    c.cells = count;
    found.push_back(c);  // labelled with its index even when too small, so it is visited once
  }
  found.erase(std::remove_if(found.begin(), found.end(), [&](const Component& c) { return c.cells < minCells; }),
              found.end());
  return found;
}

Tracker::Tracker(TrackerSettings chosen) : settings(chosen) {}

void Tracker::SetAspects(float picture, float network) {
  picture = Sane(picture, 1e-3f, 1e3f);
  network = Sane(network, 1e-3f, 1e3f);
  if (picture == pictureAspect && network == networkAspect) return;
  pictureAspect = picture;
  networkAspect = network;
  Reset();
}

void Tracker::Reset() {
  tracks.clear();
  discoveryIndex = 0;
}

Rect Tracker::CropAround(float cx, float cy, float height) const {
  float h = Sane(height, settings.minCropHeight, 1.0f);
  float w = h * networkAspect / pictureAspect;
  if (w > 1.0f && h > settings.minCropHeight) {
    // A picture narrower than the network's input: as tall as it can be
    // and still no wider than the picture, unless that is below the least height.
    h = std::max(settings.minCropHeight, h / w);
    w = h * networkAspect / pictureAspect;
  }
  // Inside the picture where it fits, else centred on what it holds.
  auto place = [](float centre, float size) {
    const float start = centre - 0.5f * size;
    return size <= 1.0f ? std::clamp(start, 0.0f, 1.0f - size) : std::clamp(start, 1.0f - size, 0.0f);
  };
  const float x0 = place(Sane(cx, 0.0f, 1.0f), w), y0 = place(Sane(cy, 0.0f, 1.0f), h);
  return {x0, y0, x0 + w, y0 + h};
}

Rect Tracker::TileRect(int index) const {
  const int columns = std::max(1, settings.discoveryColumns), rows = std::max(1, settings.discoveryRows);
  const int column = index % columns, row = (index / columns) % rows;
  const float h = Sane(settings.discoveryTileHeight, 0.05f, 1.0f);
  const float w = std::min(1.0f, h * networkAspect / pictureAspect);
  // The tiles' centres spread evenly so the first and last reach the picture's edges.
  const float cx = columns == 1 ? 0.5f : 0.5f * w + (1.0f - w) * static_cast<float>(column) / (columns - 1);
  const float cy = rows == 1 ? 0.5f : 0.5f * h + (1.0f - h) * static_cast<float>(row) / (rows - 1);
  return {cx - 0.5f * w, cy - 0.5f * h, cx + 0.5f * w, cy + 0.5f * h};
}

std::vector<Rect> Tracker::Crops() const {
  std::vector<const Track*> order;
  for (const Track& t : tracks) order.push_back(&t);
  std::sort(order.begin(), order.end(), [](const Track* a, const Track* b) { return a->box.Area() > b->box.Area(); });
  std::vector<Rect> crops;
  for (const Track* t : order) {
    if (static_cast<int>(crops.size()) == kMaxCrops) break;
    crops.push_back(CropAround(t->cx, t->cy, t->height));
  }
  return crops;
}

Rect Tracker::DiscoveryTile() const { return TileRect(discoveryIndex); }

void Tracker::Update(const OccupancyGrid& grid) {
  const int tiles = std::max(1, settings.discoveryColumns) * std::max(1, settings.discoveryRows);
  const Rect shownTile = TileRect(discoveryIndex);
  discoveryIndex = (discoveryIndex + 1) % tiles;
  std::vector<Component> seen = FindComponents(grid.mask, grid.width, grid.height, settings.threshold, settings.minCells);
  // What the discovery tile found, only within the tile (its edge is cut off).
  for (const Component& c : FindComponents(grid.discovery, grid.width, grid.height, settings.threshold, settings.minCells))
    if (Contains(shownTile, CentreX(c.box), CentreY(c.box))) seen.push_back(c);

  // Each component goes to the track whose crop (the one this mask was made
  // with) holds its centre, the nearest when several do.
  std::vector<Rect> measured(tracks.size());
  std::vector<Rect> crops(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) crops[t] = CropAround(tracks[t].cx, tracks[t].cy, tracks[t].height);
  std::vector<Component> unclaimed;
  for (const Component& c : seen) {
    const float x = CentreX(c.box), y = CentreY(c.box);
    int best = -1;
    float bestDistance = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
      if (!Contains(crops[t], x, y)) continue;
      const float d = std::hypot(x - tracks[t].cx, y - tracks[t].cy);
      if (best < 0 || d < bestDistance) best = static_cast<int>(t), bestDistance = d;
    }
    if (best >= 0)
      measured[static_cast<size_t>(best)] = Union(measured[static_cast<size_t>(best)], c.box);
    else
      unclaimed.push_back(c);
  }

  // Tracks follow what they hold; those that hold nothing coast, then go.
  for (size_t t = 0; t < tracks.size(); ++t) {
    Track& track = tracks[t];
    ++track.age;
    if (measured[t].Empty()) {
      ++track.missed;
      track.cx += track.vx;
      track.cy += track.vy;
      continue;
    }
    track.missed = 0;
    track.box = measured[t];
    const float targetX = CentreX(track.box), targetY = CentreY(track.box);
    const float targetHeight = std::max(settings.minCropHeight, track.box.Height() / settings.fill);
    const float oldX = track.cx, oldY = track.cy;
    track.cx += settings.positionSmoothing * (targetX + track.vx - track.cx);
    track.cy += settings.positionSmoothing * (targetY + track.vy - track.cy);
    track.vx = 0.5f * track.vx + 0.5f * (track.cx - oldX);
    track.vy = 0.5f * track.vy + 0.5f * (track.cy - oldY);
    // A crop grows at once (a person must not be cut off) and shrinks slowly.
    const float rate = targetHeight > track.height ? 1.0f : settings.sizeSmoothing;
    track.height += rate * (targetHeight - track.height);
  }
  tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                              [&](const Track& t) { return t.missed > settings.missedFramesToDrop; }),
               tracks.end());

  // New people: those close together share one crop, as long as it stays
  // at the scale of the tallest of them.
  std::sort(unclaimed.begin(), unclaimed.end(), [](const Component& a, const Component& b) { return a.cells > b.cells; });
  std::vector<Rect> groups;
  for (const Component& c : unclaimed) {
    bool joined = false;
    for (Rect& g : groups) {
      const Rect u = Union(g, c.box);
      const float tallest = std::max(g.Height(), c.box.Height());
      const float h = std::max(settings.minCropHeight, tallest / settings.fill);
      const float w = h * networkAspect / pictureAspect;
      if (u.Height() <= h * settings.fill && u.Width() <= w * 0.9f) {
        g = u;
        joined = true;
        break;
      }
    }
    if (!joined) groups.push_back(c.box);
  }
  for (const Rect& g : groups) {
    // Already held by a track (a measurement split in two, a tile's view of a tracked person)?
    bool held = false;
    for (const Track& t : tracks) held = held || Overlap(t.box, g) > 0.3f * g.Area();
    if (held) continue;
    Track track;
    track.id = nextId++;
    track.box = g;
    track.cx = CentreX(g);
    track.cy = CentreY(g);
    track.height = std::max(settings.minCropHeight, g.Height() / settings.fill);
    if (static_cast<int>(tracks.size()) < kMaxCrops) {
      tracks.push_back(track);
      continue;
    }
    // Full: a person clearly larger than the smallest tracked one takes its place.
    auto smallest = std::min_element(tracks.begin(), tracks.end(),
                                     [](const Track& a, const Track& b) { return a.box.Area() < b.box.Area(); });
    if (g.Area() > 1.5f * smallest->box.Area()) *smallest = track;
  }

  // Two tracks whose crops come to hold the same people become one.
  for (size_t a = 0; a < tracks.size(); ++a)
    for (size_t b = a + 1; b < tracks.size();) {
      const Rect ca = CropAround(tracks[a].cx, tracks[a].cy, tracks[a].height);
      const Rect cb = CropAround(tracks[b].cx, tracks[b].cy, tracks[b].height);
      if (Overlap(ca, cb) > 0.6f * std::min(ca.Area(), cb.Area()) &&
          Overlap(tracks[a].box, tracks[b].box) > 0.5f * std::min(tracks[a].box.Area(), tracks[b].box.Area())) {
        tracks[a].box = Union(tracks[a].box, tracks[b].box);
        tracks[a].height = std::max(tracks[a].height, tracks[b].height);
        tracks.erase(tracks.begin() + static_cast<long>(b));
      } else {
        ++b;
      }
    }
}

}  // namespace person
