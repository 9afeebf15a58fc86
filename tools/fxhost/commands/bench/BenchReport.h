#pragma once
// BenchReport: what `fxhost bench` prints: an aligned table of medians and
// 90th percentiles per size and metric with the effect / baseline ratio of
// the medians, or the same figures (and every sample) as a JSON document.
#include <string>
#include <vector>

#include "commands/bench/BenchRun.h"

namespace fxhost {

struct BenchReportPlugin {
  std::string name;
  std::string path;
  InstantiationTimes instantiation;
};

struct BenchReport {
  std::string renderer;  // GL_RENDERER
  std::string version;   // GL_VERSION
  BenchSettings settings;
  std::string instantiationSize;  // "WxH" of the viewport the instances were made for
  BenchReportPlugin effect, baseline;
  std::vector<BenchSizeResult> sizes;
};

// Whether GL_RENDERER names a software rasteriser (llvmpipe, softpipe,
// swrast, SwiftShader, Microsoft Basic Render, "software").
bool IsSoftwareRenderer(const std::string& renderer);

// The note on what carries over from these figures.
std::string RendererNote(const std::string& renderer);

// The table, as printed on stdout.
std::string BenchTable(const BenchReport& report);

// The JSON document.
std::string BenchJson(const BenchReport& report);

}  // namespace fxhost
