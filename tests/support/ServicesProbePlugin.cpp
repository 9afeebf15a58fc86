// "Memory Test": a plugin of the framework whose effect turns on history,
// the pre-pass and state, to look at them working in rendered frames: a
// low-resolution glow around the body (pre-pass), trails that fade over
// about half a second (state, two passes: fade and capture, then spread),
// and three ghosts of the body 0.15 s apart (history).
#include "TestEffects.h"
#include "kit/CFFGLPluginInfo.h"

namespace {

constexpr const char* kSource = R"(// The body's own displacement is left alone here: no inertia.
#ifdef FX_PRE
vec4 fxPre(vec2 p)
{
    float glow = field(p).b;
    return vec4(vec3(0.15, 0.45, 1.0) * glow, glow) * 0.8;
}
#endif
#ifdef FX_STATE
vec4 fxState(vec2 p)
{
    if (stateIter == 0)
        return max(stateAt(p) * exp(-stateDt * 3.0), srcPM(p) * maskAt(p));
    vec2 d = stateTexel;
    return (stateAt(p + vec2(d.x, 0.0)) + stateAt(p - vec2(d.x, 0.0)) +
            stateAt(p + vec2(0.0, d.y)) + stateAt(p - vec2(0.0, d.y))) * 0.25;
}
#endif
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 trail = stateAt(uv) * vec4(1.0, 0.55, 0.25, 1.0) * 0.8;
    vec4 ghosts = echoAt(1, uv) * vec4(0.4, 1.0, 0.5, 1.0) * 0.45;
    ghosts = over(ghosts, echoAt(2, uv) * vec4(0.4, 0.8, 1.0, 1.0) * 0.3);
    ghosts = over(ghosts, echoAt(3, uv) * vec4(0.8, 0.5, 1.0, 1.0) * 0.2);
    vec4 behind = over(over(trail, ghosts), preAt(uv));
    fragColor = safePM(over(srcPM(uv) * maskAt(uv), behind));
}
)";

TestEffectConfig MemoryConfig() {
  TestEffectConfig config;
  config.source = kSource;
  config.historyFrames = 4;
  config.historyDelay = 0.15f;
  config.enablePre = true;
  config.enableState = true;
  config.stateIterations = 2;
  config.rawOutput = false;
  return config;
}

FFResult CreateMemoryTest(CFFGLPlugin** instance) {
  *instance = new TestEffect(MemoryConfig());
  return FF_SUCCESS;
}

const CFFGLPluginInfo kInfo(CreateMemoryTest, "ZXMT", "Memory Test", 2, 1, 1, 0, FF_EFFECT,
                            "History, pre-pass and state at work", "");

}  // namespace
