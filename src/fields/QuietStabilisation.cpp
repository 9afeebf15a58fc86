/*
 * Steadies a same-size input in two draws: a small pass writes one texel per tile into a free
 * table, then one point per tile is submitted to a program that reads that table and draws into
 * the older element. zeroTable ties each element to its table across frames, so it is reset when
 * the tables are remade or released. The pair is flipped only after both draws.
 */
#include "fields/QuietStabilisation.h"

#include "gpu/Pass.h"
#include "kit/ffglex/DebugLabels.h"

namespace fields {

namespace {
constexpr int kTileSize = 16;
// Rounds up so that a partial tile at the edge still has a table texel: 1080 pixels give 68 tiles,
// not 67.
int TilesAcross(GLuint pixels) { return static_cast<int>((pixels + kTileSize - 1) / kTileSize); }
}  // namespace

void QuietStabilisation::Release() {
  decide.Release();
  decideStrips.Release();
  drawTiles.Release();
  tilePoints.Release();
  for (ffglex::FFGLFBO& table : tables) table.Release();
  Forget();
}

bool QuietStabilisation::EnsureTables(int tilesAcross, int tilesUp) {
  if (!decide.Ensure() || !drawTiles.Ensure()) return false;
  const auto w = static_cast<GLuint>(tilesAcross);
  const auto h = static_cast<GLuint>(tilesUp);
  if (tables[0].Exists() && tables[0].GetWidth() == w && tables[0].GetHeight() == h) return true;
  // Old entries would point at tables about to be replaced; -1 makes the next decision treat both
  // elements as unknown.
  Forget();
  for (ffglex::FFGLFBO& table : tables) {
    table.Release();
    if (!table.Initialise(w, h, GL_RGBA8, "stabilisation: tile table")) {
      // All three tables or none: the early return above checks only tables[0], so a partial set
      // would pass as complete next time.
      for (ffglex::FFGLFBO& made : tables) made.Release();
      return false;
    }
  }
  return true;
}

bool QuietStabilisation::Run(PingPong& stabilised, GLuint hostInput, const ffglex::FFGLScreenQuad& quad,
                             float amin) {
  ffglex::FFGLFBO& older = stabilised.Older();
  const int tilesAcross = TilesAcross(older.GetWidth());
  const int tilesUp = TilesAcross(older.GetHeight());
  if (!EnsureTables(tilesAcross, tilesUp)) return false;

  const int newestIndex = stabilised.index;
  const int olderIndex = 1 - newestIndex;
  // The table written now describes the older element once it is drawn; the
  // newest element's table is read again next frame, so a third one is free.
  int written = 0;
  while (written == zeroTable[0] || written == zeroTable[1]) ++written;
  // With zeroTable {0, 2} the search above settles on 1. An entry of -1 binds texture 0 and clears
  // the matching known flag.
  const int newestTable = zeroTable[newestIndex];
  const int olderTable = zeroTable[olderIndex];
  const float warm = stabilised.Warm();
  decideStrips.Run(decide.Program(), tables[written], quad,
                   {{"inputTexture", 0, hostInput},
                    {"newestZero", 1, newestTable >= 0 ? tables[newestTable].GetTextureHandle() : 0},
                    {"olderZero", 2, olderTable >= 0 ? tables[olderTable].GetTextureHandle() : 0}},
                   [&](ffglex::FFGLShader& p) {
                     p.SetBool("newestKnown", newestTable >= 0);
                     p.SetBool("olderKnown", olderTable >= 0);
                     p.Set("warm", warm);
                   });

  // One 16-pixel point per drawn tile over a viewport of whole tiles, cut to
  // the element by the scissor.
  glBindFramebuffer(GL_FRAMEBUFFER, older.GetFBOHandle());
  // An element 1080 high gets a viewport 1088 high, keeping each point on its 16-pixel tile; the
  // scissor drops the extra 8 rows.
  glViewport(0, 0, tilesAcross * kTileSize, tilesUp * kTileSize);
  glScissor(0, 0, static_cast<GLsizei>(older.GetWidth()), static_cast<GLsizei>(older.GetHeight()));
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_PROGRAM_POINT_SIZE);
  ffglex::FFGLShader& program = drawTiles.Program();
  glUseProgram(program.GetGLID());
  const PassInput inputs[] = {{"inputTexture", 0, hostInput},
                              {"prevTex", 1, stabilised.Newest().GetTextureHandle()},
                              {"shownTiles", 2, tables[written].GetTextureHandle()},
                              {"markedTiles", 3, tables[written].GetTextureHandle()}};
  for (const PassInput& input : inputs) {
    program.SetInt(input.sampler, static_cast<int>(input.unit));
    glActiveTexture(GL_TEXTURE0 + input.unit);
    glBindTexture(GL_TEXTURE_2D, input.texture);
  }
  program.Set("amin", amin);
  program.Set("warm", warm);
  program.SetInt("shownAt", 1, 0);
  program.SetInt("markedAt", 1, 0);
  program.SetBool("everyTileShown", false);
  program.SetBool("wantShown", true);
  program.SetBool("wantMarked", false);
  program.SetInt("tilesAcrossUp", tilesAcross, tilesUp);
  const ffglex::debug_labels::ScopedGroup group(program.Label() + " on changing tiles");
  tilePoints.Draw(GL_POINTS, tilesAcross * tilesUp);
  // The newest element and the tables become render targets in later frames, so they must not stay
  // bound for sampling.
  for (const PassInput& input : inputs) {
    glActiveTexture(GL_TEXTURE0 + input.unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glDisable(GL_PROGRAM_POINT_SIZE);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, static_cast<GLsizei>(older.GetWidth()), static_cast<GLsizei>(older.GetHeight()));

  // The element's former table is now free: with index 0, {0, 2} becomes {0, 1} and table 2 is
  // written next.
  zeroTable[olderIndex] = written;
  stabilised.Advance();
  return true;
}

}  // namespace fields
