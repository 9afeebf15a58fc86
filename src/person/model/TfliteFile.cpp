/*
 * Walks a model's flatbuffer from its root table and copies the first subgraph's tensors,
 * operators and scalar options into a Graph, while constant buffers stay as pointers into the
 * caller's bytes. ReadGraph drives the walk, going through Table for fields and Vector for lists,
 * and both rest on Buffer, whose Need checks a range before bytes are loaded from it. Position 0
 * stands for an absent field, which the helpers turn into an empty result or a default. Operator
 * codes are read before the operators, which index them. A broken rule throws Malformed, and Read
 * turns that into a message and an empty graph.
 */
#include "person/model/TfliteFile.h"

#include <cstring>

namespace tflite_file {

namespace {

// Limits far above any segmentation model, so a hostile count cannot make the
// reader allocate or loop without end.
constexpr uint32_t kMaxTensors = 1u << 16;
constexpr uint32_t kMaxOperators = 1u << 16;
// Bounds several kinds of list: operator codes, subgraphs, graph and operator inputs and outputs
// and, counted in bytes, an operator's custom options.
constexpr uint32_t kMaxListLength = 1u << 16;
constexpr uint32_t kMaxShapeRank = 8;
// Counted in bytes, for tensor names and custom operator names alike; a longer one refuses the
// model instead of being cut.
constexpr uint32_t kMaxNameLength = 1u << 12;

// A failure inside the walk: unwinds to Read, which reports the message.
struct Malformed {
  // Points at string literals, which outlive the unwinding. Characters of a temporary string would
  // be gone by the time Read builds its message.
  const char* what;
};

// Bounds-checked little-endian access to the file's bytes and the flatbuffer
// rules: tables find their fields through a vtable, offsets are relative to
// where they are stored, vectors and strings start with their length.
class Buffer {
 public:
  Buffer(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

  void Need(uint64_t position, uint64_t length, const char* what) const {
    // Subtracting instead of adding keeps the test from wrapping: with size 100 and position 90, a
    // length of 11 fails because 11 > 10, and so does a length near the 64-bit maximum. The
    // position test has to come first, or size - position would underflow. A length of 0 at the
    // very end passes.
    if (position > size || length > size - position) throw Malformed{what};
  }
  template <typename T>
  T Scalar(uint64_t position, const char* what) const {
    Need(position, sizeof(T), what);
    T value;
    // Copying the bytes works at any alignment, whereas reading through a cast pointer would need
    // the position to suit T.
    std::memcpy(&value, data + position, sizeof(T));  // little-endian hosts only (x86-64, as every target)
    return value;
  }
  // The position an offset stored at `position` points to.
  uint64_t Follow(uint64_t position, const char* what) const {
    // The stored offset is unsigned, so it leads forward only, and the sum is formed in 64 bits.
    // The target is not checked here but when something is read there.
    return position + Scalar<uint32_t>(position, what);
  }
  // Makes no check of its own. A caller must first have the range covered, by Need (Vector does
  // this) or by a test of Size.
  const uint8_t* At(uint64_t position) const { return data + position; }
  size_t Size() const { return size; }

 private:
  const uint8_t* data;
  size_t size;
};

// One table seen through its vtable. The constructor checks the extent of both against the file,
// so Field only has to compare offsets with the two sizes. It keeps a pointer to the Buffer, which
// must outlive the Table.
class Table {
 public:
  Table(const Buffer& file, uint64_t position, const char* what) : buffer(&file), start(position) {
    const int32_t back = buffer->Scalar<int32_t>(start, what);
    // The stored distance is signed and subtracted, so the vtable may lie on either side: a table
    // at 200 storing 40 has its vtable at 160, one storing -40 at 240. The signed result lets a
    // position before the file show up as negative.
    const int64_t vtablePosition = static_cast<int64_t>(start) - back;
    if (vtablePosition < 0) throw Malformed{what};
    vtable = static_cast<uint64_t>(vtablePosition);
    vtableSize = buffer->Scalar<uint16_t>(vtable, what);
    // A vtable opens with two 16-bit sizes, its own and the table's, so it has at least 4 bytes,
    // and its slots of two bytes each keep the size even.
    if (vtableSize < 4 || vtableSize % 2 != 0) throw Malformed{what};
    buffer->Need(vtable, vtableSize, what);
    tableSize = buffer->Scalar<uint16_t>(vtable + 2, what);
    buffer->Need(start, tableSize, what);
  }

  // The position of field `index`, or 0 when the table does not hold it.
  uint64_t Field(int index, size_t fieldSize, const char* what) const {
    const uint64_t slot = 4 + 2 * static_cast<uint64_t>(index);
    // Slots follow the two sizes, so field 3 has its slot at 4 + 2 * 3 = 10, and a vtable of 10
    // bytes ends before it. That counts as an absent field, not as damage: a writer that knows
    // fewer fields leaves a shorter vtable.
    if (slot + 2 > vtableSize) return 0;
    const uint16_t offset = buffer->Scalar<uint16_t>(vtable + slot, what);
    if (offset == 0) return 0;
    // The whole field must end inside the table, which the constructor found to lie in the file.
    // Since offset is at least 1 here, the returned position cannot be mistaken for the 0 of an
    // absent field.
    if (offset + fieldSize > tableSize) throw Malformed{what};
    return start + offset;
  }
  template <typename T>
  T Scalar(int index, T fallback, const char* what) const {
    const uint64_t position = Field(index, sizeof(T), what);
    return position ? buffer->Scalar<T>(position, what) : fallback;
  }
  // The position a reference field points to (a table, vector or string), or 0.
  uint64_t Reference(int index, const char* what) const {
    const uint64_t position = Field(index, 4, what);
    return position ? buffer->Follow(position, what) : 0;
  }

 private:
  const Buffer* buffer;
  uint64_t start;
  uint64_t vtable = 0;
  uint16_t vtableSize = 0;
  uint16_t tableSize = 0;
};

// A vector's length and the position of its first element, checked to fit.
struct VectorView {
  uint64_t first = 0;
  uint32_t length = 0;
};

VectorView Vector(const Buffer& buffer, uint64_t position, size_t elementSize, uint32_t maxLength,
                  const char* what) {
  VectorView view;
  // An absent vector reads as an empty one, so callers need not tell the two apart.
  if (position == 0) return view;
  view.length = buffer.Scalar<uint32_t>(position, what);
  if (view.length > maxLength) throw Malformed{what};
  view.first = position + 4;
  // The product is formed in 64 bits; in 32 bits, 2^30 elements of 4 bytes would wrap to 0 and
  // pass. Callers can size their storage from the length afterwards, as it is capped and backed by
  // real bytes.
  buffer.Need(view.first, static_cast<uint64_t>(view.length) * elementSize, what);
  return view;
}

std::string String(const Buffer& buffer, uint64_t position, const char* what) {
  const VectorView view = Vector(buffer, position, 1, kMaxNameLength, what);
  return std::string(reinterpret_cast<const char*>(buffer.At(view.first)), view.length);
}

std::vector<int32_t> IntVector(const Buffer& buffer, uint64_t position, uint32_t maxLength, const char* what) {
  const VectorView view = Vector(buffer, position, 4, maxLength, what);
  std::vector<int32_t> values(view.length);
  for (uint32_t i = 0; i < view.length; ++i) values[i] = buffer.Scalar<int32_t>(view.first + 4 * i, what);
  return values;
}

// The i-th element of a vector of tables.
Table TableAt(const Buffer& buffer, const VectorView& view, uint32_t i, const char* what) {
  // The elements are offsets, each relative to its own slot and not to the start of the vector, so
  // Follow gets the slot's position.
  return Table(buffer, buffer.Follow(view.first + 4 * static_cast<uint64_t>(i), what), what);
}

Tensor ReadTensor(const Buffer& buffer, const Table& table) {
  const char* what = "tensor";
  Tensor tensor;
  tensor.shape = IntVector(buffer, table.Reference(0, what), kMaxShapeRank, "tensor shape");
  tensor.type = table.Scalar<int8_t>(1, kFloat32, what);
  tensor.buffer = table.Scalar<uint32_t>(2, 0, what);
  const uint64_t name = table.Reference(3, what);
  if (name) tensor.name = String(buffer, name, "tensor name");
  // Only the presence of the field is noted; the table it refers to is not followed.
  tensor.sparse = table.Field(6, 4, what) != 0;
  return tensor;
}

// Field numbers mean different things in different tables, so `type` must be the one stored beside
// the reference: activation is field 3 for a convolution but field 4 for a depthwise one, where 3
// is the depth multiplier. Members a table has no field for keep the defaults of Options.
Options ReadOptions(const Buffer& buffer, int type, uint64_t position) {
  Options o;
  if (position == 0) return o;
  const char* what = "operator options";
  const Table t(buffer, position, what);
  switch (type) {
    case kConv2DOptions:
      o.padding = t.Scalar<int8_t>(0, 0, what);
      o.strideW = t.Scalar<int32_t>(1, 0, what);
      o.strideH = t.Scalar<int32_t>(2, 0, what);
      o.activation = t.Scalar<int8_t>(3, 0, what);
      o.dilationW = t.Scalar<int32_t>(4, 1, what);
      o.dilationH = t.Scalar<int32_t>(5, 1, what);
      break;
    case kDepthwiseConv2DOptions:
      o.padding = t.Scalar<int8_t>(0, 0, what);
      o.strideW = t.Scalar<int32_t>(1, 0, what);
      o.strideH = t.Scalar<int32_t>(2, 0, what);
      o.depthMultiplier = t.Scalar<int32_t>(3, 0, what);
      o.activation = t.Scalar<int8_t>(4, 0, what);
      o.dilationW = t.Scalar<int32_t>(5, 1, what);
      o.dilationH = t.Scalar<int32_t>(6, 1, what);
      break;
    case kPool2DOptions:
      o.padding = t.Scalar<int8_t>(0, 0, what);
      o.strideW = t.Scalar<int32_t>(1, 0, what);
      o.strideH = t.Scalar<int32_t>(2, 0, what);
      o.filterW = t.Scalar<int32_t>(3, 0, what);
      o.filterH = t.Scalar<int32_t>(4, 0, what);
      o.activation = t.Scalar<int8_t>(5, 0, what);
      break;
    case kAddOptions:
    case kMulOptions:
      o.activation = t.Scalar<int8_t>(0, 0, what);
      break;
    case kResizeBilinearOptions:
      o.alignCorners = t.Scalar<uint8_t>(2, 0, what) != 0;
      o.halfPixelCenters = t.Scalar<uint8_t>(3, 0, what) != 0;
      break;
    case kReducerOptions:
      o.keepDims = t.Scalar<uint8_t>(0, 0, what) != 0;
      break;
    default:
      break;  // options of operators the network reader refuses anyway
  }
  return o;
}

void ReadGraph(const Buffer& buffer, Graph& graph) {
  // The root offset takes the first four bytes and the identifier the next four. This test must
  // precede the comparison below, which reads through At without a check.
  if (buffer.Size() < 8) throw Malformed{"file shorter than a flatbuffer header"};
  if (std::memcmp(buffer.At(4), "TFL3", 4) != 0) throw Malformed{"not a TensorFlow Lite model (no TFL3 identifier)"};
  const Table model(buffer, buffer.Follow(0, "model"), "model");

  // Operator codes: the old byte field, or the int field that replaced it for codes past 127.
  std::vector<std::pair<int, std::string>> codes;
  const VectorView codeList = Vector(buffer, model.Reference(1, "model"), 4, kMaxListLength, "operator codes");
  for (uint32_t i = 0; i < codeList.length; ++i) {
    const Table code = TableAt(buffer, codeList, i, "operator code");
    const int deprecated = code.Scalar<int8_t>(0, 0, "operator code");
    const int builtin = code.Scalar<int32_t>(3, 0, "operator code");
    const uint64_t custom = code.Reference(1, "operator code");
    // The larger field wins. Code 40 held only in the byte field meets an int field of 0 and stays
    // 40; code 150 does not fit a signed byte, so it has to come from the int field.
    codes.emplace_back(builtin > deprecated ? builtin : deprecated,
                       custom ? String(buffer, custom, "custom operator name") : std::string());
  }

  const VectorView subgraphs = Vector(buffer, model.Reference(2, "model"), 4, kMaxListLength, "subgraphs");
  if (subgraphs.length == 0) throw Malformed{"no subgraph"};
  const Table subgraph = TableAt(buffer, subgraphs, 0, "subgraph");

  const VectorView tensors = Vector(buffer, subgraph.Reference(0, "subgraph"), 4, kMaxTensors, "tensors");
  graph.tensors.reserve(tensors.length);
  for (uint32_t i = 0; i < tensors.length; ++i)
    graph.tensors.push_back(ReadTensor(buffer, TableAt(buffer, tensors, i, "tensor")));
  graph.inputs = IntVector(buffer, subgraph.Reference(1, "subgraph"), kMaxListLength, "subgraph inputs");
  graph.outputs = IntVector(buffer, subgraph.Reference(2, "subgraph"), kMaxListLength, "subgraph outputs");

  const VectorView operators = Vector(buffer, subgraph.Reference(3, "subgraph"), 4, kMaxOperators, "operators");
  graph.operators.reserve(operators.length);
  for (uint32_t i = 0; i < operators.length; ++i) {
    const Table table = TableAt(buffer, operators, i, "operator");
    Operator op;
    const uint32_t codeIndex = table.Scalar<uint32_t>(0, 0, "operator");
    // The index is resolved here, so an Operator carries its code directly. Tensor indexes in
    // inputs and outputs are copied as stored, without comparing them with graph.tensors.
    if (codeIndex >= codes.size()) throw Malformed{"operator code index out of range"};
    op.builtinCode = codes[codeIndex].first;
    op.customCode = codes[codeIndex].second;
    op.inputs = IntVector(buffer, table.Reference(1, "operator"), kMaxListLength, "operator inputs");
    op.outputs = IntVector(buffer, table.Reference(2, "operator"), kMaxListLength, "operator outputs");
    op.optionsType = table.Scalar<uint8_t>(3, 0, "operator");
    op.options = ReadOptions(buffer, op.optionsType, table.Reference(4, "operator"));
    const VectorView custom = Vector(buffer, table.Reference(5, "operator"), 1, kMaxListLength, "custom options");
    op.customOptions.assign(buffer.At(custom.first), buffer.At(custom.first) + custom.length);
    graph.operators.push_back(std::move(op));
  }

  // Buffers: the data inside the flatbuffer. Data stored past its end
  // (offset and size fields, for models above 2 GB) is not read.
  const VectorView buffers = Vector(buffer, model.Reference(4, "model"), 4, kMaxTensors, "buffers");
  graph.buffers.reserve(buffers.length);
  for (uint32_t i = 0; i < buffers.length; ++i) {
    const Table table = TableAt(buffer, buffers, i, "buffer");
    // An offset of 0, which is also the fallback, or 1 counts as no outside data. Anything larger
    // refuses the model, since its constant would otherwise look like an empty buffer.
    if (table.Scalar<uint64_t>(1, 0, "buffer") > 1) throw Malformed{"buffer data outside the flatbuffer"};
    // No cap is needed on the length because nothing is allocated for the data; the range still
    // has to fit in the file.
    const VectorView data = Vector(buffer, table.Reference(0, "buffer"), 1, UINT32_MAX, "buffer data");
    graph.buffers.push_back({data.length ? buffer.At(data.first) : nullptr, data.length});
  }
}

}  // namespace

bool Read(const uint8_t* data, size_t size, Graph& graph, std::string& error) {
  graph = Graph();
  // Null with size 0 goes on to ReadGraph, where the header length test refuses it.
  if (!data && size != 0) {
    error = "no model data";
    return false;
  }
  try {
    ReadGraph(Buffer(data, size), graph);
  } catch (const Malformed& malformed) {
    // ReadGraph fills the graph as it goes, so what was read before the failure is dropped here.
    graph = Graph();
    error = std::string("malformed model: ") + malformed.what;
    return false;
  }
  return true;
}

}  // namespace tflite_file
