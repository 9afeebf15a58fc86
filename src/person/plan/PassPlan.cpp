#include "person/plan/PassPlan.h"

#include <algorithm>

namespace person {

namespace {

struct Refused {
  std::string why;
};

PassRead Plain(int value, const Shape& shape) {
  PassRead read;
  read.a = value;
  read.shape = shape;
  return read;
}

bool IsPlain(const PassRead& read, int value) {
  return read.a == value && read.gate < 0 && read.b < 0 && !read.resize && read.meanCount == 0.0f;
}

// A stored value read only through a bilinear resize.
bool IsPlainResize(const PassRead& read) {
  return read.gate < 0 && read.b < 0 && read.resize && read.meanCount == 0.0f;
}

// A read that another fold can extend: no sum, resize or mean in it yet.
bool Extendable(const PassRead& read) { return read.b < 0 && !read.resize && read.meanCount == 0.0f; }

class Planner {
 public:
  Planner(const Network& n, bool joinSqueeze, const LayoutRule* rule)
      : net(n), joinSqueezeExcite(joinSqueeze), layouts(rule) {}

  void Run(PassPlan& result) {
    plan.values = net.values;
    plan.stored.assign(net.values.size(), false);
    expression.resize(net.values.size());
    writer.assign(net.values.size(), -1);
    for (size_t v = 0; v < net.values.size(); ++v) expression[v] = Plain(static_cast<int>(v), net.values[v]);
    consumers.assign(net.values.size(), 0);
    for (const Layer& layer : net.layers) {
      ++consumers[static_cast<size_t>(layer.input)];
      if (layer.input2 >= 0) ++consumers[static_cast<size_t>(layer.input2)];
    }
    ++consumers[static_cast<size_t>(net.output)];
    plan.stored[static_cast<size_t>(net.input)] = true;
    plan.input = net.input;
    plan.output = net.output;

    for (const Layer& layer : net.layers) Add(layer);
    Materialise(net.output);
    if (plan.values[static_cast<size_t>(net.output)].Slices() != 1)
      throw Refused{"the network's output has more than four channels"};
    for (const Pass& pass : plan.passes)
      if (GroupSlices(plan.values[static_cast<size_t>(pass.output)].Slices(), WeightVec4PerSlice(pass),
                      kMaxWeightVec4)
              .perDraw == 0)
        throw Refused{"a layer's weights do not fit the passes' uniform block"};
    result = std::move(plan);
  }

 private:
  void Emit(Pass pass) {
    const auto out = static_cast<size_t>(pass.output);
    plan.passes.push_back(std::move(pass));
    plan.stored[out] = true;
    writer[out] = static_cast<int>(plan.passes.size()) - 1;
    expression[out] = Plain(static_cast<int>(out), plan.values[out]);
  }

  // Makes a value a stored tensor (a copy pass of its expression) unless it is one.
  void Materialise(int value) {
    const auto v = static_cast<size_t>(value);
    if (plan.stored[v] && IsPlain(expression[v], value)) return;
    Pass copy;
    copy.kind = PassKind::kCopy;
    copy.read = expression[v];
    copy.output = value;
    Emit(std::move(copy));
  }

  void Add(const Layer& layer) {
    switch (layer.kind) {
      case LayerKind::kConv:
        if (AddCommutedWithResize(layer) || JoinSqueezeExcite(layer)) return;
        [[fallthrough]];
      case LayerKind::kDepthwise:
      case LayerKind::kTransposeConv: {
        Pass pass;
        pass.kind = layer.kind == LayerKind::kConv        ? PassKind::kConv
                    : layer.kind == LayerKind::kDepthwise ? PassKind::kDepthwise
                                                          : PassKind::kTransposeConv;
        pass.layer = &layer;
        pass.read = expression[static_cast<size_t>(layer.input)];
        pass.output = layer.output;
        Emit(std::move(pass));
        return;
      }
      case LayerKind::kMean: return AddMean(layer);
      case LayerKind::kMul: return AddGate(layer);
      case LayerKind::kAdd: return AddSum(layer);
      case LayerKind::kResizeBilinear: {
        PassRead read = expression[static_cast<size_t>(layer.input)];
        if (read.resize || read.bResize || read.meanCount > 0.0f) {
          Materialise(layer.input);
          read = expression[static_cast<size_t>(layer.input)];
        }
        read.resize = true;
        read.shape = plan.values[static_cast<size_t>(layer.output)];
        expression[static_cast<size_t>(layer.output)] = read;
        return;
      }
    }
  }

  // A 1x1 convolution without activation of an enlarged read commutes with
  // the resize (both are linear, and the resize's weights sum to one, so the
  // bias passes through): it runs at the smaller size, and the resize of its
  // output joins the reads of the passes after it. That pays where the
  // convolution narrows the channels a lot: it saves its work per input and
  // output slice at the larger size, while its readers then take four texels
  // per output slice instead of one.
  bool AddCommutedWithResize(const Layer& layer) {
    const PassRead read = expression[static_cast<size_t>(layer.input)];
    if (layer.kernelH != 1 || layer.kernelW != 1 || layer.strideH != 1 || layer.strideW != 1 ||
        layer.activation != Activation::kNone || !read.resize || read.meanCount > 0.0f)
      return false;
    const Shape source = plan.values[static_cast<size_t>(read.a)];
    const Shape out = plan.values[static_cast<size_t>(layer.output)];
    if (source.height * source.width >= out.height * out.width) return false;
    if (read.shape.Slices() <= 2 * out.Slices()) return false;
    const int small = AddValue({source.height, source.width, out.channels});
    Pass pass;
    pass.kind = PassKind::kConv;
    pass.layer = &layer;
    pass.read = read;
    pass.read.resize = false;
    pass.read.shape = {source.height, source.width, read.shape.channels};
    pass.output = small;
    Emit(std::move(pass));
    PassRead resized = Plain(small, out);
    resized.resize = true;
    expression[static_cast<size_t>(layer.output)] = resized;
    return true;
  }

  // A 1x1 convolution at 1 x 1 whose input is the output of the pass just
  // planned, a small 1x1 convolution at 1 x 1 of a mean that nothing else
  // reads, joins that pass. Every fragment works out the whole squeeze, so
  // only a small one costs less than the pass it saves.
  bool JoinSqueezeExcite(const Layer& layer) {
    if (!joinSqueezeExcite || plan.passes.empty()) return false;
    Pass& squeeze = plan.passes.back();
    const auto hidden = static_cast<size_t>(layer.input);
    const Shape out = plan.values[static_cast<size_t>(layer.output)];
    auto pointwise = [](const Layer& l) {
      return l.kernelH == 1 && l.kernelW == 1 && l.strideH == 1 && l.strideW == 1;
    };
    if (!pointwise(layer) || out.height != 1 || out.width != 1 || squeeze.kind != PassKind::kConv ||
        !squeeze.layer || !pointwise(*squeeze.layer) || squeeze.output != layer.input || squeeze.residual >= 0 ||
        squeeze.read.meanCount == 0.0f || consumers[hidden] != 1 || !IsPlain(expression[hidden], layer.input) ||
        squeeze.read.shape.Slices() * plan.values[hidden].Slices() * 4 > kMaxSqueezeVec4)
      return false;
    if (layouts && !layouts->For(out, layer.output == net.output ? ValueRole::kOutput : ValueRole::kOther).flat)
      return false;
    squeeze.kind = PassKind::kSqueezeExcite;
    squeeze.squeeze = squeeze.layer;
    squeeze.layer = &layer;
    squeeze.output = layer.output;
    const int index = static_cast<int>(plan.passes.size()) - 1;
    plan.stored[hidden] = false;
    writer[hidden] = -1;
    plan.stored[static_cast<size_t>(layer.output)] = true;
    writer[static_cast<size_t>(layer.output)] = index;
    expression[static_cast<size_t>(layer.output)] = Plain(layer.output, out);
    return true;
  }

  // A value the plan adds to the network's (row sums, a convolution at a smaller size).
  int AddValue(const Shape& shape) {
    plan.values.push_back(shape);
    plan.stored.push_back(false);
    expression.push_back({});
    writer.push_back(-1);
    const int value = static_cast<int>(plan.values.size()) - 1;
    expression[static_cast<size_t>(value)] = Plain(value, shape);
    return value;
  }

  void AddMean(const Layer& layer) {
    const PassRead read = expression[static_cast<size_t>(layer.input)];
    const Shape in = read.shape;
    const int rows = AddValue({in.height, 1, in.channels});
    Pass rowSum;
    rowSum.kind = PassKind::kRowSum;
    rowSum.read = read;
    rowSum.output = rows;
    Emit(std::move(rowSum));
    // The second stage joins the reads of whatever reads the mean.
    PassRead mean = Plain(rows, plan.values[static_cast<size_t>(layer.output)]);
    mean.meanCount = static_cast<float>(in.height) * static_cast<float>(in.width);
    expression[static_cast<size_t>(layer.output)] = mean;
  }

  // A channel gate joins the reads of whatever reads the product.
  void AddGate(const Layer& layer) {
    const Shape gateShape = plan.values[static_cast<size_t>(layer.input2)];
    if (gateShape.height != 1 || gateShape.width != 1)
      throw Refused{"a product of two full tensors is not supported"};
    Materialise(layer.input2);
    PassRead read = expression[static_cast<size_t>(layer.input)];
    if (read.gate >= 0 || !Extendable(read)) {
      Materialise(layer.input);
      read = expression[static_cast<size_t>(layer.input)];
    }
    read.gate = layer.input2;
    expression[static_cast<size_t>(layer.output)] = read;
  }

  // A sum joins the convolution that makes one summand, when nothing else
  // reads that summand and the other is stored before the convolution runs;
  // otherwise it joins the reads of whatever reads it.
  void AddSum(const Layer& layer) {
    for (const auto& [summand, other] : {std::pair{layer.input, layer.input2}, std::pair{layer.input2, layer.input}}) {
      const int producer = writer[static_cast<size_t>(summand)];
      if (producer < 0 || consumers[static_cast<size_t>(summand)] != 1) continue;
      Pass& pass = plan.passes[static_cast<size_t>(producer)];
      const bool convolution = pass.kind == PassKind::kConv || pass.kind == PassKind::kDepthwise ||
                               pass.kind == PassKind::kTransposeConv;
      const bool otherReady = plan.stored[static_cast<size_t>(other)] &&
                              IsPlain(expression[static_cast<size_t>(other)], other) &&
                              (other == net.input || writer[static_cast<size_t>(other)] < producer);
      if (!convolution || pass.residual >= 0 || !otherReady) continue;
      pass.residual = other;
      pass.output = layer.output;
      plan.stored[static_cast<size_t>(summand)] = false;
      writer[static_cast<size_t>(summand)] = -1;
      plan.stored[static_cast<size_t>(layer.output)] = true;
      writer[static_cast<size_t>(layer.output)] = producer;
      return;
    }
    int first = layer.input, second = layer.input2;
    PassRead a = expression[static_cast<size_t>(first)];
    // A summand that is a stored value resized joins as b, resized in the read.
    for (int pick = 0; pick < 2; ++pick) {
      const PassRead resized = expression[static_cast<size_t>(pick == 0 ? second : first)];
      const PassRead other = expression[static_cast<size_t>(pick == 0 ? first : second)];
      if (!IsPlainResize(resized) || !Extendable(other) || other.shape != resized.shape) continue;
      PassRead sum = other;
      sum.b = resized.a;
      sum.bResize = true;
      expression[static_cast<size_t>(layer.output)] = sum;
      return;
    }
    if (!IsPlain(expression[static_cast<size_t>(second)], second)) {
      if (IsPlain(a, first)) {
        std::swap(first, second);
        a = expression[static_cast<size_t>(first)];
      } else {
        Materialise(second);
      }
    }
    if (!Extendable(a)) {
      Materialise(first);
      a = expression[static_cast<size_t>(first)];
    }
    a.b = second;
    expression[static_cast<size_t>(layer.output)] = a;
  }

  const Network& net;
  const bool joinSqueezeExcite;
  const LayoutRule* layouts;  // when set, a squeeze-excite pair joins only into a flat output
  PassPlan plan;
  std::vector<PassRead> expression;  // per value: how a pass reads it
  std::vector<int> writer;           // per value: the pass that writes it, or -1
  std::vector<int> consumers;
};

}  // namespace

SliceGroups GroupSlices(int slices, int weightVec4PerSlice, int maxWeightVec4) {
  SliceGroups groups;
  if (weightVec4PerSlice > maxWeightVec4 || slices < 1) {
    groups.perDraw = 0;
    return groups;
  }
  const int fit = weightVec4PerSlice > 0 ? maxWeightVec4 / weightVec4PerSlice : 8;
  int draws = (slices + 7) / 8;
  for (;; ++draws) {
    const int perDraw = (slices + draws - 1) / draws;
    if (perDraw <= fit) {
      groups.perDraw = perDraw;
      groups.draws = draws;
      return groups;
    }
  }
}

bool InlineWeights(const Pass& pass, const std::vector<Shape>& values, int minTexels) {
  const Shape out = values[static_cast<size_t>(pass.output)];
  // A resized read is four reads: written out once per input slice and
  // draw, it makes programs slow to build; such a pass keeps its weights in
  // the uniform buffer, where one draw takes all its slices.
  return pass.layer && pass.kind != PassKind::kSqueezeExcite && out.width * out.height >= minTexels &&
         (!pass.read.resize || pass.read.shape.Slices() <= kMaxInlineResizedSlices) &&
         WeightVec4PerSlice(pass) <= kMaxInlineVec4;
}

Pass ExcitePart(const Pass& pass) {
  Pass excite = pass;
  excite.kind = PassKind::kConv;
  excite.squeeze = nullptr;
  excite.read = PassRead();
  excite.read.shape = {1, 1, static_cast<int>(pass.squeeze->bias.size())};
  return excite;
}

Pass SqueezePart(const Pass& pass) {
  Pass squeeze = pass;
  squeeze.kind = PassKind::kConv;
  squeeze.layer = pass.squeeze;
  squeeze.squeeze = nullptr;
  return squeeze;
}

int WeightVec4PerSlice(const Pass& pass) {
  if (pass.kind == PassKind::kSqueezeExcite) return WeightVec4PerSlice(ExcitePart(pass));
  if (!pass.layer) return 0;
  const int taps = pass.layer->kernelH * pass.layer->kernelW;
  switch (pass.kind) {
    case PassKind::kConv:
    case PassKind::kTransposeConv: return pass.read.shape.Slices() * taps * 4;
    case PassKind::kDepthwise: return taps;
    default: break;
  }
  return 0;
}

namespace {

bool Plan(const Network& network, PassPlan& plan, std::string& error, bool joinSqueezeExcite,
          const LayoutRule* layouts) {
  plan = PassPlan();
  if (network.layers.empty() || network.input < 0 || network.output < 0) {
    error = "the network has no layers";
    return false;
  }
  try {
    Planner(network, joinSqueezeExcite, layouts).Run(plan);
  } catch (const Refused& refused) {
    plan = PassPlan();
    error = refused.why;
    return false;
  }
  return true;
}

}  // namespace

bool PlanPasses(const Network& network, PassPlan& plan, std::string& error, bool joinSqueezeExcite) {
  return Plan(network, plan, error, joinSqueezeExcite, nullptr);
}

bool PlanPasses(const Network& network, PassPlan& plan, std::string& error, const LayoutRule& layouts) {
  return Plan(network, plan, error, layouts.AnyFlat(), &layouts);
}

}  // namespace person
