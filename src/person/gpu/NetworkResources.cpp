/*
 * Turns a draw plan into GL objects: a texture for each stored value, two weight stores and one
 * framebuffer per draw, which callers then look up by value or draw index. Make tests the driver's
 * limits before it creates anything, and builds the framebuffers last because they attach the
 * textures. A failed Make leaves what it created in the members, so Release has to follow it. Both
 * need the GL context current.
 */
#include "person/gpu/NetworkResources.h"

#include "kit/ffglex/DebugLabels.h"
#include "kit/ffglex/GLNames.h"

namespace person {

namespace {

// Each vec4 is four 4-byte floats, hence 16 bytes.
constexpr GLint kWeightsBlockBytes = kMaxWeightVec4 * 16;

}  // namespace

// The output's entry in tensors stays 0, since its texture lives in outputTexture, so the lookup
// has to branch. An index out of range gives 0, as does any index once Release has emptied the
// list.
GLuint NetworkResources::Tensor(int value) const {
  if (value < 0 || static_cast<size_t>(value) >= tensors.size()) return 0;
  return value == output ? outputTexture : tensors[static_cast<size_t>(value)];
}

bool NetworkResources::Make(const DrawPlan& draws, std::string& why) {
  const PassPlan& plan = draws.passes;
  output = plan.output;
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  GLint maxBlock = 0;
  glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
  // GL takes a uniform block's offset only at multiples of the driver's alignment. If
  // kBlockAlignmentVec4 were 16, its 256 bytes would suit an alignment of 64 or 256 but not 512.
  if (alignment <= 0 || (kBlockAlignmentVec4 * 16) % alignment != 0 || maxBlock < kWeightsBlockBytes) {
    why = "the driver's uniform blocks do not fit the person network's weights";
    return false;
  }
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  const GLint flatWeightRows = draws.FlatWeightRows();
  if (maxTexture < kMaxFlatWidth || maxTexture < draws.flatWeightWidth || maxTexture < flatWeightRows) {
    why = "the driver's textures are too small for the person network";
    return false;
  }
  tensors.assign(plan.values.size(), 0);
  for (size_t v = 0; v < plan.values.size(); ++v) {
    const int layers = draws.layers[v];
    // No layers means the plan does not store this value; its entry stays 0, which Tensor passes
    // on.
    if (layers == 0) continue;
    const Shape shape = plan.values[v];
    const int rows = shape.height * draws.batch;  // the batch's pictures one above the other
    const TensorLayout layout = draws.layouts[v];
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (static_cast<int>(v) == plan.output) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, shape.width, rows, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
      // The default minifying filter expects mipmaps, so with this single level the texture would
      // be incomplete unless a filter is set; the same holds for the textures below.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      outputTexture = texture;
    } else if (layout.flat) {
      glBindTexture(GL_TEXTURE_2D, texture);
      // Slices lie side by side: with a stride of 10 and 3 layers the texture is 30 wide and slice
      // 2 starts at column 20.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, layout.stride * layers, rows, 0, GL_RGBA, GL_HALF_FLOAT,
                   nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      tensors[v] = texture;
    } else {
      glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
      glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA16F, shape.width, rows, layers, 0, GL_RGBA,
                   GL_HALF_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      tensors[v] = texture;
    }
    // A generated name becomes an object only when first bound, so the label has to come after the
    // bind.
    ffglex::debug_labels::Label(GL_TEXTURE, texture,
                                static_cast<int>(v) == plan.output ? std::string("person: network output")
                                                                   : "person: tensor " + std::to_string(v));
  }
  // The flat outputs' biases and weights, in float as the model has them.
  glGenTextures(1, &flatWeightTexture);
  glBindTexture(GL_TEXTURE_2D, flatWeightTexture);
  ffglex::debug_labels::Label(GL_TEXTURE, flatWeightTexture, "person: flat weights");
  // GL reads width x rows x 4 floats from this pointer without knowing the vector's length, so the
  // plan must have filled the whole rectangle.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, draws.flatWeightWidth, flatWeightRows, 0, GL_RGBA, GL_FLOAT,
               draws.flatWeights.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenBuffers(1, &weightBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, weightBuffer);
  ffglex::debug_labels::Label(GL_BUFFER, weightBuffer, "person: weights");
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(draws.uniformWeights.size() * sizeof(float)),
               draws.uniformWeights.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  // Kept in the order of the plan's draws, because Framebuffer(draw) indexes this list directly.
  framebuffers.clear();
  for (const PlannedDraw& draw : draws.draws) {
    auto framebuffer = std::make_unique<ffglex::ContextFramebuffer>();
    if (draw.output == plan.output)
      framebuffer->Attach({outputTexture});
    else if (draws.layouts[static_cast<size_t>(draw.output)].flat)
      framebuffer->Attach({tensors[static_cast<size_t>(draw.output)]});
    else
      framebuffer->AttachLayers(tensors[static_cast<size_t>(draw.output)], draw.firstLayer, draw.layers);
    // The failed framebuffer is still stored, so that Release reaches it like the others.
    if (framebuffer->Get() == 0) {
      framebuffers.push_back(std::move(framebuffer));
      why = "a person network target could not be made";
      return false;
    }
    framebuffers.push_back(std::move(framebuffer));
  }
  // GL keeps an error flag until it is read, so one query here catches a failure in the uploads
  // above.
  if (glGetError() != GL_NO_ERROR) {
    why = "the person network's textures could not be made";
    return false;
  }
  return true;
}

void NetworkResources::Release() {
  for (auto& framebuffer : framebuffers) framebuffer->Release();
  framebuffers.clear();
  // When names may not be deleted they are only forgotten. Either way the members end up empty, so
  // a second Release does nothing more.
  const bool mayDelete = ffglex::MayDeleteGLNames();
  for (GLuint& texture : tensors)
    if (texture && mayDelete) glDeleteTextures(1, &texture);
  tensors.clear();
  if (outputTexture && mayDelete) glDeleteTextures(1, &outputTexture);
  outputTexture = 0;
  if (weightBuffer && mayDelete) glDeleteBuffers(1, &weightBuffer);
  weightBuffer = 0;
  if (flatWeightTexture && mayDelete) glDeleteTextures(1, &flatWeightTexture);
  flatWeightTexture = 0;
}

}  // namespace person
