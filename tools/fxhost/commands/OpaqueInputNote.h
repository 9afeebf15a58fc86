#pragma once
// OpaqueInputNote: what to tell the user when the input has no alpha edge
// for a ZelFX effect to grow on. The effects key the performer by the
// input's alpha (Scope "Person", Mask_Source "Alpha (ZelAlpha)"), or take
// the whole frame (Scope "Full Frame"); flowers grow on the edges of that
// mask. With an opaque input (a photo, a colour) both make the whole frame
// the mask: the effect grades the picture and grows no flowers, which looks
// like a broken effect unless someone says why.
//
// Only plugins with those two option parameters get a note; any other
// plugin is left alone.
#include <string>
#include <vector>

#include "common/Image.h"
#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"

namespace fxhost {

// Whether every pixel of `picture` is fully opaque (alpha 255).
bool IsOpaque(const Image& picture);

// The note for an opaque input (`input` describes it, as FrameSource::Describe
// does) when the plugin's Scope and Mask_Source, at their defaults with
// `assignments` applied in order, make the whole frame the mask; empty
// otherwise, and for plugins without those parameters.
std::string OpaqueInputNote(const std::vector<ParamDescription>& params,
                            const std::vector<ParamAssignment>& assignments, const std::string& input);

}  // namespace fxhost
