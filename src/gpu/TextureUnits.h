#pragma once
// The texture units of the main program and of the passes that draw around
// it, in one table: whoever binds a texture for the main pass takes its unit
// from here, and a new input takes a free one.
#include <GL/glew.h>

namespace texture_units {

// The main program (and the pre and state programs, which read the same inputs).
constexpr GLuint kInput = 0;        // inputTexture: the frame input (stabilised when on)
constexpr GLuint kMaskField = 1;    // maskField: the newest smoothed field
constexpr GLuint kEffectA = 2;      // the effect's own (Bloomvale: the flower cell table)
constexpr GLuint kMotionField = 3;  // motionField
constexpr GLuint kPre = 4;          // preTex
constexpr GLuint kPhysField = 5;    // physField
constexpr GLuint kRevealField = 6;  // revealField
constexpr GLuint kEffectB = 7;      // the effect's own (Bloomvale: the flower tile lists)
constexpr GLuint kState = 8;        // stateTex
constexpr GLuint kEcho0 = 9;        // echoTex0..3 on 9..12
constexpr GLuint kEffectC = 13;     // the effect's own
constexpr GLuint kEffectD = 14;     // the effect's own
constexpr GLuint kInertiaField = 15;  // inertiaField
// Beyond the 16 units every driver gives a fragment program: the main
// program samples at most 16 of all these at once.
constexpr GLuint kPersonMask = 18;    // personMask: the person mask (read when Mask_Source is Person)

// The split main pass's copy, after the main program's draws (it may reuse an effect unit).
constexpr GLuint kSplitCopy = kEffectD;
// The split's tile tables, read by its marks and its copy (beyond the main program's units).
constexpr GLuint kSplitShownTiles = 16;
constexpr GLuint kSplitMarkedTiles = 17;
// The debris composite's copy into the host's framebuffer (debris binds units 0-6 before it).
constexpr GLuint kDebrisCopy = 7;

}  // namespace texture_units
