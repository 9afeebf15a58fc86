// The process-wide program cache: sharing per context, reference counts and
// release, also through real effect instances.
#include <string>

#include "host/GLContext.h"
#include "GLTestSupport.h"
#include "effects/bloomvale/Bloomvale.h"
#include "gpu/ProgramCache.h"
#include "kit/ffglqs/Plugin.h"

namespace {

// Complete and valid on its own, so a Build that returns false in these tests does so because of
// the argument the test spoiled.
const char* kFragment =
    "#version 410 core\nin vec2 i_uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(i_uv, 0.0, 1.0); }\n";

class ProgramCache : public GLTest {};

// Equal sources give a and b one program with two references. The third source differs only by a
// trailing GLSL comment, which changes nothing it draws but is still a different key, hence two
// new entries for three builds.
TEST_F(ProgramCache, SharesOneProgramPerContextAndSource) {
  const size_t before = program_cache::EntryCount();
  ffglex::FFGLShader a, b, other;
  ASSERT_TRUE(program_cache::Build(a, ffglqs::Plugin::VertexShader(), "", kFragment));
  ASSERT_TRUE(program_cache::Build(b, ffglqs::Plugin::VertexShader(), "", kFragment));
  ASSERT_TRUE(program_cache::Build(other, ffglqs::Plugin::VertexShader(), "",
                                   std::string(kFragment) + "// another key\n"));
  EXPECT_EQ(a.GetGLID(), b.GetGLID());
  EXPECT_NE(a.GetGLID(), other.GetGLID());
  EXPECT_EQ(program_cache::ReferenceCount(a.GetGLID()), 2);
  EXPECT_EQ(program_cache::EntryCount(), before + 2);

  // The name is kept in a local because Release() empties a, while the checks below still have to
  // ask about the program.
  const GLuint shared = a.GetGLID();
  program_cache::Release(a);
  EXPECT_FALSE(a.IsReady());
  EXPECT_TRUE(glIsProgram(shared));
  EXPECT_EQ(program_cache::ReferenceCount(shared), 1);
  program_cache::Release(b);
  // The last reference is gone, so the GL program itself is deleted, not just its cache entry.
  EXPECT_FALSE(glIsProgram(shared));
  EXPECT_EQ(program_cache::ReferenceCount(shared), 0);
  program_cache::Release(other);
  program_cache::Release(other);  // releasing an empty object is harmless
  EXPECT_EQ(program_cache::EntryCount(), before);
}

TEST_F(ProgramCache, RefusesMissingSourcesAndReportsCompileErrors) {
  ffglex::FFGLShader program;
  EXPECT_FALSE(program_cache::Build(program, "", "", kFragment));
  EXPECT_FALSE(program_cache::Build(program, ffglqs::Plugin::VertexShader(), "", ""));
  // A missing source is refused without a log line, which also lets the count of one below belong
  // to the compile error alone.
  EXPECT_TRUE(Log().empty());
  {
    // Lives only for this block, so the GL error message is expected from the one build that
    // provokes it.
    const ExpectGLMessages compileError(GL_DEBUG_TYPE_ERROR, "compiling a fragment shader with an undeclared name");
    EXPECT_FALSE(program_cache::Build(program, ffglqs::Plugin::VertexShader(), "",
                                      "#version 410 core\nvoid main() { undeclared = 1; }\n"));
  }
  EXPECT_FALSE(program.IsReady());
  ASSERT_EQ(Log().size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // text comes from the driver and is not compared.
  EXPECT_EQ(Log()[0].rfind("Fragment Shader error: ", 0), 0u) << Log()[0];
}

TEST_F(ProgramCache, SecondContextBuildsItsOwn) {
  ffglex::FFGLShader first;
  ASSERT_TRUE(program_cache::Build(first, ffglqs::Plugin::VertexShader(), "", kFragment));
  {
    std::string error;
    auto second = fxhost::GLContext::Create(&error);
    ASSERT_TRUE(second) << error;
    ffglex::FFGLShader inSecond;
    ASSERT_TRUE(program_cache::Build(inSecond, ffglqs::Plugin::VertexShader(), "", kFragment));
    EXPECT_EQ(program_cache::ReferenceCount(inSecond.GetGLID()), 1);
    // One entry, although the first context still holds its own program: the count covers the
    // current context only.
    EXPECT_EQ(program_cache::EntryCount(), 1u);
    // Must happen inside the block, while the context that owns this program is still alive and
    // current.
    program_cache::Release(inSecond);
    EXPECT_EQ(program_cache::EntryCount(), 0u);
  }
  // The second context is destroyed at the end of the block, so the suite's context has to be made
  // current again before first can be looked up or released.
  ASSERT_TRUE(MakeSuiteContextCurrent());
  EXPECT_EQ(program_cache::ReferenceCount(first.GetGLID()), 1);
  program_cache::Release(first);
}

TEST_F(ProgramCache, TwoEffectInstancesShareTheMainProgram) {
  const size_t before = program_cache::EntryCount();
  const FFGLViewportStruct viewport{0, 0, 64, 36};
  Bloomvale one, two;
  ASSERT_EQ(one.InitGL(&viewport), FF_SUCCESS) << (Log().empty() ? "" : Log().back());
  const size_t afterOne = program_cache::EntryCount();
  ASSERT_EQ(two.InitGL(&viewport), FF_SUCCESS);
  // The second instance adds no entry at all, so every program it builds is shared, not only the
  // main one.
  EXPECT_EQ(program_cache::EntryCount(), afterOne);
  // Without this, the equality above would also hold if instances never used the cache.
  EXPECT_GT(afterOne, before);
  const GLuint main = one.GetMainProgramName();
  EXPECT_EQ(main, two.GetMainProgramName());
  EXPECT_EQ(program_cache::ReferenceCount(main), 2);
  one.DeInitGL();
  EXPECT_TRUE(glIsProgram(main));
  EXPECT_EQ(program_cache::ReferenceCount(main), 1);
  two.DeInitGL();
  EXPECT_FALSE(glIsProgram(main));
  EXPECT_EQ(program_cache::EntryCount(), before);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
