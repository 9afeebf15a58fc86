// frame_diff: how far two renders of the same settings are apart, and how
// much a render flickers, from PNG frames (compared as the host sees them:
// premultiplied RGBA8).
//   frame_diff compare OLD_DIR NEW_DIR [--strip OUT.png]
//     per frame pair (same file names): the mean absolute difference in
//     levels over the pixels where either frame has alpha, and the share of
//     those pixels differing by more than 8 in any channel; the strip shows
//     the frame with the largest mean as old, new and their difference.
//   frame_diff flicker DIR
//     the pixels that change by more than 32 in any channel from one frame
//     to the next, summed over the sequence.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Image.h"

namespace {

std::vector<std::string> PngFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Read(const std::string& path, fxhost::Image& image) {
  std::string error;
  if (fxhost::ReadPng(path, image, &error)) return true;
  std::fprintf(stderr, "frame_diff: %s\n", error.c_str());
  return false;
}

int LargestChannelDifference(const std::uint8_t* a, const std::uint8_t* b) {
  int largest = 0;
  for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
  return largest;
}

struct PairStats {
  double meanLevels = 0;     // mean |old - new| per channel over the covered pixels
  double shareOver8 = 0;     // share of the covered pixels with a channel differing by more than 8
  long coveredPixels = 0;    // pixels where either frame has alpha
  int largestDifference = 0;
};

PairStats Compare(const fxhost::Image& a, const fxhost::Image& b) {
  PairStats stats;
  double sum = 0;
  long over8 = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    const std::uint8_t* p = &a.pixels[i];
    const std::uint8_t* q = &b.pixels[i];
    if (p[3] == 0 && q[3] == 0) continue;
    ++stats.coveredPixels;
    for (int c = 0; c < 4; ++c) sum += std::abs(int(p[c]) - int(q[c]));
    const int largest = LargestChannelDifference(p, q);
    stats.largestDifference = std::max(stats.largestDifference, largest);
    if (largest > 8) ++over8;
  }
  if (stats.coveredPixels > 0) {
    stats.meanLevels = sum / (4.0 * double(stats.coveredPixels));
    stats.shareOver8 = double(over8) / double(stats.coveredPixels);
  }
  return stats;
}

// Old, new and their difference (brightened four times, opaque) side by side.
fxhost::Image Strip(const fxhost::Image& a, const fxhost::Image& b) {
  fxhost::Image strip(3 * a.width, a.height);
  for (unsigned y = 0; y < a.height; ++y)
    for (unsigned x = 0; x < a.width; ++x) {
      const size_t from = 4 * (size_t(y) * a.width + x);
      for (int c = 0; c < 4; ++c) {
        strip.pixels[4 * (size_t(y) * strip.width + x) + c] = a.pixels[from + c];
        strip.pixels[4 * (size_t(y) * strip.width + a.width + x) + c] = b.pixels[from + c];
        const int difference = std::min(255, 4 * std::abs(int(a.pixels[from + c]) - int(b.pixels[from + c])));
        strip.pixels[4 * (size_t(y) * strip.width + 2 * a.width + x) + c] =
            c == 3 ? 255 : static_cast<std::uint8_t>(difference);
      }
    }
  return strip;
}

int CompareFolders(const std::string& oldFolder, const std::string& newFolder, const std::string& stripPath) {
  const std::vector<std::string> names = PngFiles(oldFolder);
  if (names.empty()) {
    std::fprintf(stderr, "frame_diff: no PNG frames in %s\n", oldFolder.c_str());
    return 1;
  }
  double worstMean = -1, worstShare = 0;
  std::string worstName;
  int identical = 0;
  for (const std::string& name : names) {
    fxhost::Image a, b;
    if (!Read(oldFolder + "/" + name, a) || !Read(newFolder + "/" + name, b)) return 1;
    if (a.width != b.width || a.height != b.height) {
      std::fprintf(stderr, "frame_diff: %s differs in size\n", name.c_str());
      return 1;
    }
    const PairStats stats = Compare(a, b);
    if (a.pixels == b.pixels) ++identical;
    std::printf("%-24s mean %.4f levels, %.4f %% over 8, largest %d, %ld covered pixels\n", name.c_str(),
                stats.meanLevels, 100.0 * stats.shareOver8, stats.largestDifference, stats.coveredPixels);
    worstShare = std::max(worstShare, stats.shareOver8);
    if (stats.meanLevels > worstMean) {
      worstMean = stats.meanLevels;
      worstName = name;
    }
  }
  std::printf("%zu frames, %d byte-identical; worst mean %.4f levels (%s), worst share over 8: %.4f %%\n",
              names.size(), identical, worstMean, worstName.c_str(), 100.0 * worstShare);
  if (!stripPath.empty()) {
    fxhost::Image a, b;
    std::string error;
    if (!Read(oldFolder + "/" + worstName, a) || !Read(newFolder + "/" + worstName, b)) return 1;
    if (!fxhost::WritePng(stripPath, Strip(a, b), &error)) {
      std::fprintf(stderr, "frame_diff: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

int Flicker(const std::string& folder) {
  const std::vector<std::string> names = PngFiles(folder);
  long changed = 0;
  fxhost::Image previous;
  for (size_t n = 0; n < names.size(); ++n) {
    fxhost::Image frame;
    if (!Read(folder + "/" + names[n], frame)) return 1;
    if (n > 0)
      for (size_t i = 0; i < frame.pixels.size(); i += 4)
        if (LargestChannelDifference(&frame.pixels[i], &previous.pixels[i]) > 32) ++changed;
    previous = std::move(frame);
  }
  std::printf("%zu frames, %ld pixel changes over 32 between consecutive frames\n", names.size(), changed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"How far two renders are apart, and how much one flickers (PNG frames)"};
  app.require_subcommand(1);
  std::string oldFolder, newFolder, stripPath, folder;
  CLI::App* compare = app.add_subcommand("compare", "Compare the frames of two folders, file by file");
  compare->add_option("OLD", oldFolder)->required()->check(CLI::ExistingDirectory);
  compare->add_option("NEW", newFolder)->required()->check(CLI::ExistingDirectory);
  compare->add_option("--strip", stripPath, "Write old, new and difference of the worst frame");
  CLI::App* flicker = app.add_subcommand("flicker", "Count the large changes between consecutive frames");
  flicker->add_option("DIR", folder)->required()->check(CLI::ExistingDirectory);
  CLI11_PARSE(app, argc, argv);
  if (*compare) return CompareFolders(oldFolder, newFolder, stripPath);
  return Flicker(folder);
}
