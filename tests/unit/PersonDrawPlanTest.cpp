// The person network's draw plan without GL: the op table's networks in
// every storage, planned into draws. Each draw reads only what earlier draws
// stored, sets the uniforms of its case, and carries its weights in their one
// order wherever they are kept (the uniform buffer, the flat rows, literals).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PersonOpTable.h"
#include "person/gpu/LayerPrograms.h"
#include "person/plan/DrawPlan.h"
#include "person/plan/Weights.h"

namespace {

using person::PassKind;
using person::PlannedDraw;
using person::Shape;
using person::UniformValue;
using person::WeightStore;

const UniformValue* Find(const PlannedDraw& draw, const char* name) {
  for (const UniformValue& u : draw.uniforms)
    if (u.name == name) return &u;
  return nullptr;
}

// A case's network (its output one slice, as the GL test makes it) planned
// in a storage; the plan's passes point into `network`.
person::DrawPlan PlanCase(const person_op_table::NetworkCase& c, const person_op_table::Storage& storage,
                          person::Network& network) {
  person_op_table::NetworkBuilder builder(c.height, c.width, 7);
  int output = c.build(builder);
  if (builder.Of(output).channels > 4) output = builder.Conv(output, 4, 1, 1);
  network = builder.Finish(output);
  person::DrawSettings settings;
  settings.inlineMinTexels = storage.inlineMinTexels;
  settings.layouts.flatMaxTexels = storage.flatMaxTexels;
  person::DrawPlan plan;
  std::string error;
  EXPECT_TRUE(person::PlanDraws(network, settings, plan, error)) << error;
  return plan;
}

// Runs `check` on every op table case planned in every storage (a trace names both).
void ForEachPlannedCase(
    const std::function<void(const person_op_table::Storage&, const person_op_table::NetworkCase&,
                             const person::DrawPlan&)>& check) {
  for (const person_op_table::Storage& storage : person_op_table::Storages())
    for (const person_op_table::NetworkCase& c : person_op_table::Cases()) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(storage.name);
      person::Network network;
      const person::DrawPlan plan = PlanCase(c, storage, network);
      ASSERT_FALSE(plan.draws.empty());
      check(storage, c, plan);
    }
}

// The weights of a convolution draw, checked entry by entry against the
// layer's own layout through the order's indexes.
void ExpectWeightsInTheirOrder(const person::Pass& pass, const Shape& out, const PlannedDraw& draw,
                               const std::vector<float>& weights) {
  const person::Layer& layer = *pass.layer;
  const int taps = layer.kernelH * layer.kernelW;
  for (int k = 0; k < draw.layers; ++k)
    for (int t = 0; t < taps; ++t) {
      if (pass.kind == PassKind::kDepthwise) {
        for (int c = 0; c < 4; ++c) {
          const int channel = (draw.firstLayer + k) * 4 + c;
          const float expected = channel < out.channels ? layer.weights[static_cast<size_t>(t * out.channels + channel)] : 0.0f;
          ASSERT_EQ(weights[static_cast<size_t>(person::DepthwiseVec4(k, t, taps)) * 4 + c], expected);
        }
        continue;
      }
      const int inChannels = pass.read.shape.channels;
      for (int s = 0; s < pass.read.shape.Slices(); ++s)
        for (int j = 0; j < 4; ++j)
          for (int c = 0; c < 4; ++c) {
            const int o = (draw.firstLayer + k) * 4 + j, i = s * 4 + c;
            const float expected =
                o < out.channels && i < inChannels ? layer.weights[(static_cast<size_t>(o) * taps + t) * inChannels + i] : 0.0f;
            ASSERT_EQ(weights[static_cast<size_t>(person::MatrixVec4(s, t, k, j, taps, draw.layers)) * 4 + c], expected);
          }
    }
}

TEST(PersonDrawPlan, OpTableCasesPlanIntoDrawsThatBindGenerically) {
  int inlineDraws = 0, bufferDraws = 0, flatDraws = 0, squeezeExcites = 0;
  ForEachPlannedCase([&](const person_op_table::Storage& storage, const person_op_table::NetworkCase&,
                         const person::DrawPlan& plan) {
    const person::PassPlan& passes = plan.passes;
    ASSERT_EQ(plan.layouts.size(), passes.values.size());
    ASSERT_EQ(plan.firstDraw.size(), plan.programs.size());
    EXPECT_TRUE(plan.layouts[static_cast<size_t>(passes.input)].flat);
    EXPECT_FALSE(plan.layouts[static_cast<size_t>(passes.output)].flat);

    std::vector<bool> written(passes.values.size(), false);
    written[static_cast<size_t>(passes.input)] = true;
    std::vector<int> drawsOfProgram(plan.programs.size(), 0);
    int lastPass = -1;
    for (size_t d = 0; d < plan.draws.size(); ++d) {
      const PlannedDraw& draw = plan.draws[d];
      SCOPED_TRACE("draw " + std::to_string(d));
      ASSERT_GE(draw.program, 0);
      ASSERT_LT(draw.program, static_cast<int>(plan.programs.size()));
      if (drawsOfProgram[static_cast<size_t>(draw.program)]++ == 0) {
        EXPECT_EQ(plan.firstDraw[static_cast<size_t>(draw.program)], static_cast<int>(d));
      }
      const person::Pass& pass = passes.passes[static_cast<size_t>(draw.pass)];
      const Shape out = passes.values[static_cast<size_t>(draw.output)];
      const person::TensorLayout layout = plan.layouts[static_cast<size_t>(draw.output)];
      const person::ProgramKey& key = plan.programs[static_cast<size_t>(draw.program)];
      EXPECT_EQ(draw.output, pass.output);
      EXPECT_EQ(key.slicesVertex, layout.flat);
      if (pass.kind == PassKind::kSqueezeExcite) {
        EXPECT_TRUE(layout.flat) << "a squeeze-excite pass writes only flat outputs";
        ++squeezeExcites;
      }

      // Reads: stored values written before (the flat weights only for a flat output).
      for (const person::TextureRead& read : draw.reads) {
        if (read.value < 0) {
          EXPECT_EQ(read.sampler, person::Sampler::kWeights);
          EXPECT_TRUE(layout.flat);
          continue;
        }
        EXPECT_TRUE(written[static_cast<size_t>(read.value)]) << "value " << read.value;
        EXPECT_NE(std::string(person::SamplerName(read.sampler)), "");
      }
      // The viewport and the layers: a flat output in one draw of one quad per slice.
      if (layout.flat) {
        EXPECT_EQ(draw.instances, out.Slices());
        EXPECT_EQ(draw.width, layout.stride * out.Slices());
        EXPECT_EQ(draw.layers, 1);
        ++flatDraws;
      } else {
        EXPECT_EQ(draw.instances, 0);
        EXPECT_EQ(draw.width, out.width);
        EXPECT_GE(draw.layers, 1);
        EXPECT_LE(draw.firstLayer + draw.layers, plan.layers[static_cast<size_t>(draw.output)]);
      }
      EXPECT_EQ(draw.height, out.height);

      // Uniforms: each named once, with values; those of the draw's case.
      std::set<std::string> names;
      for (const UniformValue& u : draw.uniforms) {
        EXPECT_TRUE(names.insert(u.name).second) << u.name << " twice";
        EXPECT_TRUE(u.components == 1 || u.components == 2 || u.components == 4) << u.name;
        EXPECT_GE(u.Elements(), 1) << u.name;
      }
      ASSERT_NE(Find(draw, "readSize"), nullptr);
      EXPECT_EQ(Find(draw, "readSize")->ints, (std::vector<int>{pass.read.shape.width, pass.read.shape.height}));
      EXPECT_EQ(Find(draw, "sliceBase") != nullptr, !layout.flat);
      EXPECT_EQ(Find(draw, "outStride") != nullptr, layout.flat);
      EXPECT_EQ(Find(draw, "meanScale") != nullptr, pass.read.meanCount > 0.0f);
      EXPECT_EQ(Find(draw, "squeezeRow") != nullptr, pass.kind == PassKind::kSqueezeExcite);
      if (pass.layer && !layout.flat) {
        ASSERT_NE(Find(draw, "bias"), nullptr);
        EXPECT_EQ(Find(draw, "bias")->Elements(), draw.layers);
      }

      // Weights: in the store the plan chose, the same values in the same order.
      if (!pass.layer) {
        EXPECT_EQ(draw.store, WeightStore::kNone);
        EXPECT_TRUE(draw.weights.empty());
      } else if (draw.store == WeightStore::kFlatTexture) {
        EXPECT_TRUE(layout.flat);
        const size_t row = 4 * static_cast<size_t>(plan.flatWeightWidth);
        ASSERT_EQ(draw.weights.size() % row, 0u);
        ASSERT_LE(static_cast<size_t>(draw.weightRow) * row + draw.weights.size(), plan.flatWeights.size());
        EXPECT_TRUE(std::equal(draw.weights.begin(), draw.weights.end(),
                               plan.flatWeights.begin() + static_cast<std::ptrdiff_t>(draw.weightRow * row)));
        EXPECT_EQ(Find(draw, "weightRow")->ints, std::vector<int>{draw.weightRow});
        if (pass.kind != PassKind::kSqueezeExcite) {
          // Slice by slice: the bias, then the weights of a draw of that slice alone.
          for (int slice = 0; slice < out.Slices(); ++slice) {
            const std::vector<float> alone = person::DrawWeights(pass, out, slice, 1);
            EXPECT_TRUE(std::equal(alone.begin(), alone.end(),
                                   draw.weights.begin() + static_cast<std::ptrdiff_t>(slice * row + 4)));
          }
        }
      } else {
        EXPECT_FALSE(layout.flat);
        ExpectWeightsInTheirOrder(pass, out, draw, draw.weights);
        if (draw.store == WeightStore::kUniformBuffer) {
          ++bufferDraws;
          EXPECT_EQ(draw.weightOffsetVec4 % person::kBlockAlignmentVec4, 0u);
          EXPECT_LE(draw.weights.size(), static_cast<size_t>(person::kMaxWeightVec4) * 4);
          ASSERT_LE((draw.weightOffsetVec4 + person::kMaxWeightVec4) * 4, plan.uniformWeights.size());
          EXPECT_TRUE(std::equal(draw.weights.begin(), draw.weights.end(),
                                 plan.uniformWeights.begin() + static_cast<std::ptrdiff_t>(draw.weightOffsetVec4 * 4)));
          EXPECT_TRUE(key.weights.empty());
        } else {
          ASSERT_EQ(draw.store, WeightStore::kInline);
          ++inlineDraws;
          EXPECT_FALSE(key.weights.empty());
          EXPECT_NE(key.weights.find("void accumulate("), std::string::npos);
        }
      }
      if (storage.inlineMinTexels == 1 << 30) {
        EXPECT_NE(draw.store, WeightStore::kInline);
      }
      if (storage.flatMaxTexels == 0) {
        EXPECT_FALSE(layout.flat);
      }
      EXPECT_GE(draw.pass, lastPass);
      lastPass = draw.pass;
      if (draw.firstLayer + draw.layers >= out.Slices() || layout.flat) written[static_cast<size_t>(draw.output)] = true;
    }
    EXPECT_TRUE(written[static_cast<size_t>(passes.output)]);
    // A program with its weights written in runs one draw; the others are shared by key.
    std::set<std::string> sharedKeys;
    for (size_t p = 0; p < plan.programs.size(); ++p) {
      const person::ProgramKey& key = plan.programs[p];
      if (!key.weights.empty()) {
        EXPECT_EQ(drawsOfProgram[p], 1);
      } else {
        EXPECT_TRUE(sharedKeys.insert(key.body + "\n" + key.defines).second) << key.Description();
      }
      EXPECT_GE(drawsOfProgram[p], 1);
    }
  });
  EXPECT_GT(inlineDraws, 0);
  EXPECT_GT(bufferDraws, 0);
  EXPECT_GT(flatDraws, 0);
  EXPECT_GT(squeezeExcites, 0);
}

// The layouts are decided by a rule the planner already asks: with no flat
// tensors no squeeze-excite pair joins (its pass writes only flat outputs),
// and one too wide to lie flat stays two passes while the others join.
TEST(PersonDrawPlan, SqueezeExcitePairsJoinOnlyWhereTheirOutputLiesFlat) {
  for (const person_op_table::NetworkCase& c : person_op_table::Cases()) {
    SCOPED_TRACE(c.name);
    for (const int flatMaxTexels : {0, person::kFlatMaxTexels}) {
      person::Network network;
      const person::DrawPlan plan = PlanCase(c, {"default", person::kInlineMinTexels, flatMaxTexels}, network);
      ASSERT_FALSE(plan.draws.empty());
      int joined = 0;
      for (const person::Pass& pass : plan.passes.passes) {
        if (pass.kind != PassKind::kSqueezeExcite) continue;
        ++joined;
        EXPECT_NE(flatMaxTexels, 0);
        EXPECT_TRUE(plan.layouts[static_cast<size_t>(pass.output)].flat);
        EXPECT_LE(plan.passes.values[static_cast<size_t>(pass.output)].Slices() * person::kTileWidth,
                  person::kMaxFlatWidth);
      }
      const std::string name = c.name;
      if (name.find("260 channels") != std::string::npos) {
        EXPECT_EQ(joined, 0);
      }
      if (name.find("squeeze-excite gate read by the next conv") != std::string::npos) {
        EXPECT_EQ(joined, flatMaxTexels > 0 ? 1 : 0);
      }
    }
  }
}

// Every layer program of the op table assembled as its build does: the
// line map names the tensor chunk, the defines and the body (a pass kind's
// file, or the generated one with the weights written in), in that order.
TEST(PersonDrawPlan, LayerProgramsAssembleFromTheTensorChunkAndOneBody) {
  std::set<std::string> bodies;
  ForEachPlannedCase([&](const person_op_table::Storage&, const person_op_table::NetworkCase&,
                         const person::DrawPlan& plan) {
    for (const person::ProgramKey& key : plan.programs) {
      SCOPED_TRACE(key.Description());
      for (const bool roundStores : {false, true}) {
        const ffglex::ShaderText text = person::LayerPrograms::FragmentText(key, roundStores);
        const std::vector<ffglex::ShaderText::Span> spans = text.Spans();
        ASSERT_EQ(spans.size(), 4u);
        EXPECT_EQ(spans[0].chunk, "person_tensor.glsl");
        EXPECT_EQ(spans[0].chunkLine, 1);
        EXPECT_EQ(spans[1].chunk, "<defines>");
        EXPECT_EQ(spans[2].chunk, "person_tensor.glsl");
        EXPECT_EQ(spans[2].chunkLine, 2);
        std::string body = key.body;
        std::replace(body.begin(), body.end(), ' ', '_');
        std::replace(body.begin(), body.end(), '-', '_');
        EXPECT_EQ(spans[3].chunk, key.weights.empty() ? "person_" + body + "_fs.glsl" : "<generated weights>");
        bodies.insert(spans[3].chunk);
        EXPECT_EQ(text.Text().find("#define ROUND_STORE 1") != std::string::npos, roundStores);
        // The chunk declares the body's accumulate; the body defines it once.
        const std::string& t = text.Text();
        const size_t first = t.find("void accumulate(");
        ASSERT_NE(first, std::string::npos);
        const size_t second = t.find("void accumulate(", first + 1);
        ASSERT_NE(second, std::string::npos);
        EXPECT_EQ(t.find("void accumulate(", second + 1), std::string::npos);
      }
    }
  });
  // Every pass kind's body, and the generated one.
  EXPECT_EQ(bodies.size(), 7u);
}

}  // namespace
