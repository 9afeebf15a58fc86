/*
 * Turns the collected measurements into the bench report, as an aligned text table or as JSON.
 * Both forms walk the same metric list and summarise the raw samples on the spot, so they show the
 * same medians and ratios in the same order. Nothing is measured or kept here: each form is built
 * from the report it is given and returned as one string. The pass figures appear only when pass
 * timing was on.
 */
#include "commands/bench/BenchReport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "commands/bench/BenchStats.h"
#include "common/JsonWriter.h"
#include "common/TextHelpers.h"

namespace fxhost {

namespace {

// Ties a metric's labels to its sample list through a member pointer, so one loop can serve the
// effect and the baseline alike.
struct Metric {
  const char* name;
  const char* jsonKey;
  std::vector<double> BenchSamples::*samples;
};

// A row added here shows up in the table, the JSON samples and the JSON ratios. The first name
// labels table rows and ratios, the second the JSON samples.
const Metric kMetrics[] = {
    {"call", "call_ms", &BenchSamples::callMs},
    {"gpu", "gpu_ms", &BenchSamples::gpuMs},
    {"wall", "wall_ms", &BenchSamples::wallMs},
};

std::string Fixed(double value, int decimals) {
  // Infinity and NaN, such as a ratio without a usable baseline, become a dash instead of "inf" or
  // "nan".
  if (!std::isfinite(value)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string SizeText(const BenchSizeResult& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Rows of cells printed in aligned columns: the first `leftColumns` left-aligned, the rest right-aligned.
std::string Columns(const std::vector<std::vector<std::string>>& rows, size_t leftColumns, const std::string& indent) {
  // A first pass finds the widest cell of each column, and a second one pads to it. Widths count
  // bytes, so text beyond ASCII can shift a column.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the list of widths only grows, and new columns start at 0.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line = indent;
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      // The width is at least the cell's size, so this unsigned subtraction cannot wrap.
      const std::string padding(widths[c] - row[c].size(), ' ');
      line += c < leftColumns ? row[c] + padding : padding + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// `text` broken into lines of at most `width` characters at spaces, every
// line after the first indented by `indent` spaces.
std::string Wrapped(const std::string& text, size_t width, size_t indent) {
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is for the space before the word: 95 characters and a word of 5 make 101, which breaks
    // a line of 100. Words are not split, so one longer than the width overruns it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      // The new line holds only its indent, and the test below keeps a further space from being
      // put before its first word.
      line = std::string(indent, ' ');
    } else if (!line.empty() && line.find_first_not_of(' ') != std::string::npos) {
      line += ' ';
    }
    line += word;
    start = end + 1;
  }
  return out + line + "\n";
}

// The raw samples go out beside the summary, so a reader can compute other statistics from them.
void WriteSummary(JsonWriter& json, const std::vector<double>& samples) {
  const SampleSummary summary = Summarise(samples);
  json.BeginObject();
  json.Key("median").Number(summary.median);
  json.Key("p90").Number(summary.p90);
  json.Key("count").Integer(static_cast<long long>(summary.count));
  json.Key("samples").BeginArray();
  for (const double sample : samples) json.Number(sample);
  json.EndArray();
  json.EndObject();
}

void WriteSamples(JsonWriter& json, const BenchSamples& samples) {
  json.BeginObject();
  for (const Metric& metric : kMetrics) {
    json.Key(metric.jsonKey);
    WriteSummary(json, samples.*metric.samples);
  }
  // These two counters describe the GPU timer queries themselves and stand beside the metrics, not
  // inside one.
  json.Key("gpu_query_objects").Integer(static_cast<long long>(samples.gpuQueryObjects));
  json.Key("gpu_not_ready_polls").Integer(samples.gpuNotReadyPolls);
  json.EndObject();
}

void WritePlugin(JsonWriter& json, const BenchReportPlugin& plugin) {
  json.BeginObject();
  json.Key("name").String(plugin.name);
  json.Key("path").String(plugin.path);
  json.Key("instantiate_ms").BeginObject();
  json.Key("first").Number(plugin.instantiation.firstMs);
  json.Key("second").Number(plugin.instantiation.secondMs);
  json.EndObject();
  json.EndObject();
}

}  // namespace

bool IsSoftwareRenderer(const std::string& renderer) {
  const std::string lower = Lower(renderer);
  // The renderer's name is lowered before the search, so words added here must be in lower case. A
  // match anywhere in the name is enough.
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "swiftshader", "software", "microsoft basic render"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::string RendererNote(const std::string& renderer) {
  if (IsSoftwareRenderer(renderer))
    return "software rendering: the GL runs on this machine's CPU, so these times are no GPU's times; "
           "compare the ratios to the pass-through baseline, which carry over, not the times";
  return "times depend on this GPU and driver; the ratios to the pass-through baseline carry over, the "
         "times do not";
}

std::string BenchTable(const BenchReport& report) {
  std::string out;
  const BenchSettings& settings = report.settings;
  // Labels as wide as the renderer's, so all three lines line up.
  const std::string label = "GL renderer";
  const auto padded = [&label](const std::string& text) {
    // "GL renderer" has 11 characters, so "effect" gets 5 spaces and "baseline" 3. A longer text
    // would make the unsigned subtraction wrap.
    return text + std::string(label.size() - text.size(), ' ');
  };
  // All three columns are left-aligned, and the gap of two spaces matches the one written by hand
  // in the renderer line below.
  out += Columns({{padded("effect"), report.effect.name, report.effect.path},
                  {padded("baseline"), report.baseline.name, report.baseline.path}},
                 3, "");
  out += label + "  " + report.renderer + ", " + report.version + "\n";
  // The indent of 6 is the length of "note: ", which puts the following lines under the start of
  // the text.
  out += Wrapped("note: " + RendererNote(report.renderer), 100, 6);
  out += std::to_string(settings.warmupFrames) + " warm-up and " + std::to_string(settings.measuredFrames) +
         " measured frames per size and plugin, the two plugins alternating frame by frame; times in ms\n\n";

  // The size is left out of the heading when the report does not name one.
  const std::string instantiation =
      report.instantiationSize.empty() ? "instantiation (code 18)"
                                       : "instantiation at " + report.instantiationSize + " (code 18)";
  out += Columns({{instantiation, "first", "second"},
                  {"effect", Fixed(report.effect.instantiation.firstMs, 3),
                   Fixed(report.effect.instantiation.secondMs, 3)},
                  {"baseline", Fixed(report.baseline.instantiation.firstMs, 3),
                   Fixed(report.baseline.instantiation.secondMs, 3)},
                  {"ratio", Fixed(Ratio(report.effect.instantiation.firstMs, report.baseline.instantiation.firstMs), 2),
                   Fixed(Ratio(report.effect.instantiation.secondMs, report.baseline.instantiation.secondMs), 2)}},
                 1, "");
  out += "\n";

  // One row per size and metric, so three sizes give nine rows under the header.
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"size", "metric", "effect median", "effect p90", "baseline median", "baseline p90", "ratio"});
  for (const BenchSizeResult& size : report.sizes) {
    for (const Metric& metric : kMetrics) {
      // The same member pointer picks the same metric from both plugins, which keeps the two
      // summaries comparable.
      const SampleSummary effect = Summarise(size.effect.*metric.samples);
      const SampleSummary baseline = Summarise(size.baseline.*metric.samples);
      rows.push_back({SizeText(size), metric.name, Fixed(effect.median, 3), Fixed(effect.p90, 3),
                      Fixed(baseline.median, 3), Fixed(baseline.p90, 3),
                      Fixed(Ratio(effect.median, baseline.median), 2)});
    }
  }
  out += Columns(rows, 2, "");
  if (report.settings.passTimes) {
    std::vector<std::vector<std::string>> passRows;
    std::vector<std::string> header = {"size"};
    // The headings follow the order of kPassNames and the cells the order of the mean's slots, so
    // the two must agree.
    for (const char* name : kPassNames) header.push_back(name);
    header.push_back("sum");
    passRows.push_back(header);
    for (const BenchSizeResult& size : report.sizes) {
      const PassTimes mean = MeanPassTimes(size.passLines);
      std::vector<std::string> row = {SizeText(size)};
      double sum = 0.0;
      for (const double ms : mean) {
        row.push_back(Fixed(ms, 3));
        // The sum adds the unrounded means, so it can differ from the printed cells: two passes of
        // 0.0004 ms show as 0.000 each and 0.001 together.
        sum += ms;
      }
      row.push_back(Fixed(sum, 3));
      passRows.push_back(row);
    }
    out += "\neffect per pass (mean GPU ms per measured frame, from FX_PASS_TIMES)\n";
    out += Columns(passRows, 1, "");
  }
  out += "\n" + Wrapped("call: time inside process (code 17) on the host thread; gpu: GL_TIMESTAMP pair around "
                        "that call, read back frames later; wall: the whole host frame up to a glFinish. "
                        "ratio: effect median / baseline median.",
                        100, 0);
  return out;
}

// Keys are written in a fixed order, and each one must be followed by its value, which is why the
// helpers are called straight after Key.
std::string BenchJson(const BenchReport& report) {
  JsonWriter json;
  json.BeginObject();
  json.Key("gl").BeginObject();
  json.Key("renderer").String(report.renderer);
  json.Key("version").String(report.version);
  json.Key("software").Bool(IsSoftwareRenderer(report.renderer));
  json.EndObject();
  json.Key("note").String(RendererNote(report.renderer));
  json.Key("warmup_frames").Integer(report.settings.warmupFrames);
  json.Key("measured_frames").Integer(report.settings.measuredFrames);
  // Both frame counts and the clock rate are included, so a saved result tells how it was
  // measured.
  json.Key("fps").Number(report.settings.fps);
  json.Key("gpu_read_lag_frames").Integer(report.settings.gpuReadLag);
  json.Key("instantiate_size").String(report.instantiationSize);
  json.Key("plugins").BeginObject();
  json.Key("effect");
  WritePlugin(json, report.effect);
  json.Key("baseline");
  WritePlugin(json, report.baseline);
  json.EndObject();
  json.Key("instantiate_ratio").BeginObject();
  json.Key("first").Number(Ratio(report.effect.instantiation.firstMs, report.baseline.instantiation.firstMs));
  json.Key("second").Number(Ratio(report.effect.instantiation.secondMs, report.baseline.instantiation.secondMs));
  json.EndObject();
  json.Key("sizes").BeginArray();
  for (const BenchSizeResult& size : report.sizes) {
    json.BeginObject();
    json.Key("size").String(SizeText(size));
    json.Key("width").Integer(size.width);
    json.Key("height").Integer(size.height);
    json.Key("effect");
    WriteSamples(json, size.effect);
    json.Key("baseline");
    WriteSamples(json, size.baseline);
    json.Key("ratio").BeginObject();
    // The ratios compare medians, not p90 values, as the table does.
    for (const Metric& metric : kMetrics)
      json.Key(metric.name).Number(Ratio(Summarise(size.effect.*metric.samples).median,
                                         Summarise(size.baseline.*metric.samples).median));
    json.EndObject();
    // Present only with pass timing, so readers of the JSON must treat this key as optional.
    if (report.settings.passTimes) {
      const PassTimes mean = MeanPassTimes(size.passLines);
      json.Key("passes_ms").BeginObject();
      // Each pass line covers a fixed number of frames, so two lines of 30 frames are reported as
      // 60.
      json.Key("frames").Integer(static_cast<long long>(size.passLines.size() * kFramesPerPassLine));
      for (int k = 0; k < kPassSlots; ++k) json.Key(kPassNames[k]).Number(mean[static_cast<size_t>(k)]);
      json.EndObject();
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

}  // namespace fxhost
