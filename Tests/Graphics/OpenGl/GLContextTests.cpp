/*
 * Exercises GLContext on a private X server, using the GLContextTest fixture's window, working
 * folder and captured output. A replacement for glXGetProcAddress records every entry point the
 * context requests and can hide one, so the tests can check both the load order and the failure
 * path. The local GLContextTest clears that shared state before each test. Tests call StartWindow
 * when they need only the window, or StartContext when they need a context that is current on it.
 * Shader files are written into the working folder's Shaders before CreateProgram or LoadShader
 * reads them.
 */
#include "Graphics/OpenGl/GLContext.hpp"

#include "GLWindowFixture.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

// Every entry point the context loads passes through here: the names asked for are recorded,
// and one name can be hidden, as from a driver that lacks the function.
namespace
{
    std::vector<std::string> s_requestedNames;
    std::string s_hiddenName;
}

extern "C" __GLXextFuncPtr glXGetProcAddress(const GLubyte* name)
{
    using Function = __GLXextFuncPtr (*)(const GLubyte*);
    // The lookup runs once, on the first call. RTLD_NEXT skips this definition and finds the next
    // one in load order, which is the library's.
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glXGetProcAddress"));
    const std::string text = reinterpret_cast<const char*>(name);
    // The name is recorded before the hidden check, so a hidden name still appears in the list.
    s_requestedNames.push_back(text);
    // For the hidden name the context gets nullptr, just as it would for a function the driver
    // lacks.
    return text == s_hiddenName ? nullptr : real(name);
}

namespace Orvia::Graphics::OpenGl
{
    namespace
    {
        // The test of a full load compares against this whole array. Initialize must request
        // exactly these names, in this order, each once, so adding or reordering a load in the
        // context means changing this list.
        constexpr const char* s_entryPointNames[] = {
            "glCreateShader",         "glShaderSource",        "glCompileShader",
            "glGetShaderiv",          "glGetShaderInfoLog",    "glCreateProgram",
            "glAttachShader",         "glDeleteShader",        "glLinkProgram",
            "glUseProgram",           "glGetProgramiv",        "glGetProgramInfoLog",
            "glGetUniformLocation",   "glGetUniformBlockIndex", "glUniformBlockBinding",
            "glGetActiveUniformBlockiv", "glUniform1f",        "glUniform2f",
            "glUniform4f",            "glUniform1iv",          "glUniformMatrix4fv",
            "glGenVertexArrays",      "glVertexAttribPointer", "glEnableVertexAttribArray",
            "glBindVertexArray",      "glBindBufferBase",      "glDeleteVertexArrays",
            "glDeleteBuffers",        "glGenBuffers",          "glBindBuffer",
            "glBufferData",           "glBufferSubData",       "glBindBufferRange",
            "glActiveTexture",        "glGenerateMipmap",      "glCompressedTexImage2D",
            "glTexImage3D",           "glTexSubImage3D",       "glDrawArraysInstanced",
        };

        // These texts must match the context's messages character for character, because the tests
        // search for them wrapped by ErrorLine.
        constexpr const char* s_noVisualLine = "Failed to initialize platform, no matching visual info available.";
        constexpr const char* s_missingEntryLine =
            "Failed to initialize platform, not all OpenGL interfaces where loaded.";

        // Covers the viewport with one triangle built from the vertex index, in a colour.
        constexpr const char* s_fullScreenVertex = R"(#version 140
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";
        // Paints opaque blue. The vertex stage's IDs 0, 1 and 2 give the corners (-1,-1), (3,-1)
        // and (-1,3), which wind counter-clockwise, so back-face culling keeps the triangle and it
        // covers the whole viewport.
        constexpr const char* s_colourFragment = R"(#version 140
out vec4 colour;
void main()
{
    colour = vec4(0.0, 0.0, 1.0, 1.0);
}
)";

        std::string ErrorLine(const std::string& text)
        {
            // Tests search the captured output for this line with find, so other lines may come
            // before or after it.
            return "Error: " + text + "\n";
        }

        // The text after `prefix` up to the end of its line.
        std::string LineRest(const std::string& output, const std::string& prefix)
        {
            const std::size_t start = output.find(prefix);
            if (start == std::string::npos)
            {
                // Returns an empty result both when the prefix is absent and when the rest of its
                // line is empty.
                return {};
            }
            const std::size_t from = start + prefix.size();
            // If no newline follows, find returns npos and the count passed to substr runs to the
            // end of the output.
            return output.substr(from, output.find('\n', from) - from);
        }
    }

    // Takes the name of the fixture it derives from, so TEST_F in this namespace uses it. The
    // interposer's globals live for the whole process and would otherwise carry over from the
    // previous test.
    class GLContextTest : public Tests::GLContextTest
    {
    protected:
        void SetUp() override
        {
            s_requestedNames.clear();
            s_hiddenName.clear();
        }
    };

    TEST_F(GLContextTest, DefaultContextIsInvalidAndMakesNoShadersOrPrograms)
    {
        StartWindow();
        WriteShader("plain.vert", s_fullScreenVertex);
        WriteShader("plain.frag", s_colourFragment);

        Tests::CapturedOutput output;
        // Before Initialize, both calls return 0 without printing anything.
        EXPECT_EQ(m_context.CompileShader(s_fullScreenVertex, GL_VERTEX_SHADER), 0u);
        EXPECT_EQ(m_context.CreateProgram("plain.vert", "plain.frag"), 0u);
        EXPECT_EQ(output.Take(), "");

        EXPECT_FALSE(m_context.m_isValid);
        EXPECT_FALSE(m_context.ValidateInterface());
        EXPECT_EQ(m_context.m_context, nullptr);
        EXPECT_EQ(m_context.m_version, "");
        // A default context creates no X context and makes nothing current.
        EXPECT_EQ(glXGetCurrentContext(), nullptr);
    }

    TEST_F(GLContextTest, InitializeLoadsEveryEntryPointByNameAndLeavesTheContextCurrent)
    {
        StartContext();

        EXPECT_TRUE(m_context.m_isValid);
        EXPECT_TRUE(m_context.ValidateInterface());
        // Compares the whole sequence, so a duplicate, extra or reordered request fails the test.
        EXPECT_EQ(s_requestedNames, std::vector<std::string>(std::begin(s_entryPointNames), std::end(s_entryPointNames)));
        EXPECT_NE(m_context.m_context, nullptr);
        EXPECT_EQ(glXGetCurrentContext(), m_context.m_context);
        // glGetString answers for the current context, so this also shows Initialize leaves its
        // own context current.
        EXPECT_EQ(m_context.m_version, reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        EXPECT_NE(m_context.m_version, "");
    }

    TEST_F(GLContextTest, InitializeSetsDepthTestBackFaceCullingAlphaBlendingAndTransparentClear)
    {
        StartContext();

        for (const GLenum capability : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND})
        {
            EXPECT_TRUE(glIsEnabled(capability)) << capability;
        }
        const std::vector<std::pair<GLenum, GLint>> integers = {
            {GL_BLEND_SRC_RGB, GL_SRC_ALPHA},     {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA},
            {GL_BLEND_SRC_ALPHA, GL_SRC_ALPHA},   {GL_BLEND_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
            {GL_DEPTH_FUNC, GL_LESS},             {GL_CULL_FACE_MODE, GL_BACK},
            {GL_FRONT_FACE, GL_CCW},
        };
        for (const auto& [name, expected] : integers)
        {
            GLint value = 0;
            glGetIntegerv(name, &value);
            EXPECT_EQ(value, expected) << name;
        }
        // Filled with ones so that a glGetFloatv that wrote nothing could not pass the comparison
        // with zeros.
        GLfloat clearColour[4] = {1, 1, 1, 1};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        EXPECT_EQ(std::vector<GLfloat>(clearColour, clearColour + 4), std::vector<GLfloat>(4, 0.0f));
        // Starts at 0 for the same reason, since the expected clear depth is 1.
        GLfloat clearDepth = 0;
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        EXPECT_EQ(clearDepth, 1.0f);
    }

    TEST_F(GLContextTest, FrameEndPresentsTheFrameInTheWindow)
    {
        StartContext();

        // Clearing before FrameStart and still seeing green afterwards shows FrameStart leaves the
        // colour buffer alone.
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_context.FrameStart(NativeWindow());
        m_context.FrameEnd(NativeWindow());
        EXPECT_EQ(WindowPixel(0, 0), Tests::s_green);
        EXPECT_EQ(WindowPixel(399, 299), Tests::s_green);

        // The second frame has no FrameStart, so FrameEnd alone is enough to present what was
        // drawn.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_context.FrameEnd(NativeWindow());
        EXPECT_EQ(WindowPixel(200, 150), Tests::s_clear);
    }

    TEST_F(GLContextTest, DestroyReleasesTheContextAndKeepsWhatItKnew)
    {
        StartContext();
        const GLXContext created = m_context.m_context;
        const std::string version = m_context.m_version;

        // A zero window handle releases nothing: the same context stays current.
        m_context.Destroy(0);
        EXPECT_EQ(glXGetCurrentContext(), created);

        m_context.Destroy(NativeWindow());
        // Cleared so TearDown does not call Destroy a second time.
        m_contextStarted = false;
        // Makes sure the server has processed the release before the current context is checked.
        XSync(m_handle, False);
        EXPECT_EQ(glXGetCurrentContext(), nullptr);
        // Destroy leaves the validity flag, the handle and the version string as they were.
        EXPECT_TRUE(m_context.m_isValid);
        EXPECT_EQ(m_context.m_context, created);
        EXPECT_EQ(m_context.m_version, version);
    }

    // The parameter is the entry point name to hide from the context.
    class GLContextMissingEntryPointTest : public GLContextTest, public ::testing::WithParamInterface<const char*>
    {
    };

    TEST_P(GLContextMissingEntryPointTest, FailsWithTheVersionKnownAndTheContextCurrent)
    {
        StartWindow();
        // Set only after StartWindow, because SetUp clears it before each test.
        s_hiddenName = GetParam();

        Tests::CapturedOutput output;
        EXPECT_FALSE(m_context.Initialize(NativeWindow(), "Overlay"));
        const std::string lines = output.Take();

        EXPECT_NE(lines.find(ErrorLine(s_missingEntryLine)), std::string::npos) << lines;
        EXPECT_FALSE(m_context.m_isValid);
        EXPECT_FALSE(m_context.ValidateInterface());
        // A non-empty version and a current context show that the context is created and queried
        // before the entry points are loaded.
        EXPECT_NE(m_context.m_version, "");
        EXPECT_NE(m_context.m_context, nullptr);
        EXPECT_EQ(glXGetCurrentContext(), m_context.m_context);
        // Nothing after the failed load: the fixed state stays at GL's defaults.
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        // The failed context is still the caller's to release; closing the display does not.
        m_context.Destroy(NativeWindow());
    }

    // The first, a middle and the last name of s_entryPointNames, so a missing name anywhere in
    // the list must make Initialize fail.
    INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, GLContextMissingEntryPointTest,
                             ::testing::Values("glCreateShader", "glBindBufferBase", "glDrawArraysInstanced"));

    TEST_F(GLContextTest, ServerWithoutThirtyTwoBitVisualFailsWithoutAContext)
    {
        // Without Composite the server offers no 32-bit visual, so the overlay window cannot
        // exist either: the context is asked for on a plain window.
        Start(Tests::WithOpenGl({.extraArguments = {"-extension", "Composite"}}));
        const ::Window plain = XCreateSimpleWindow(m_handle, DefaultRootWindow(m_handle), 0, 0, 64, 64, 0, 0, 0);
        // Initialize takes the address of a NativeWindow cast to unsigned long, so a window the
        // fixture did not create can be passed in the same way.
        System::Desktop::NativeWindow native{m_handle, plain, DefaultRootWindow(m_handle)};

        Tests::CapturedOutput output;
        EXPECT_FALSE(m_context.Initialize(reinterpret_cast<unsigned long>(&native), "Overlay"));
        const std::string lines = output.Take();

        EXPECT_NE(lines.find(ErrorLine(s_noVisualLine)), std::string::npos) << lines;
        EXPECT_FALSE(m_context.m_isValid);
        EXPECT_EQ(m_context.m_context, nullptr);
        EXPECT_EQ(m_context.m_version, "");
        // The visual check fails before any entry point is requested.
        EXPECT_TRUE(s_requestedNames.empty());
    }

    TEST_F(GLContextTest, ServerWithoutGlxFailsQuietly)
    {
        // The server is started with GLX disabled.
        StartWindow({.extraArguments = {"-extension", "GLX"}});

        Tests::CapturedOutput output;
        EXPECT_FALSE(m_context.Initialize(NativeWindow(), "Overlay"));
        // This failure prints nothing at all, unlike the missing-visual and missing-entry-point
        // cases.
        EXPECT_EQ(output.Take(), "");

        EXPECT_FALSE(m_context.m_isValid);
        EXPECT_EQ(m_context.m_context, nullptr);
        EXPECT_EQ(m_context.m_version, "");
        // Nothing to release.
        m_context.Destroy(NativeWindow());
    }

    TEST_F(GLContextTest, LoadShaderReadsTheFileFromTheShaderFolderWithATrailingNul)
    {
        // LoadShader needs only the working folder, not a context.
        StartWindow();
        const std::vector<std::pair<std::string, std::string>> files = {
            {"empty.vert", ""},
            {"line.vert", "void main() {}\n"},
            {"binary.frag", std::string("a\0b", 3)},
        };
        for (const auto& [name, content] : files)
        {
            WriteShader(name, content);
            // The 100 'x' characters show that LoadShader replaces the contents outright, sizing
            // the vector to the file plus one NUL, rather than appending or keeping the old tail.
            std::vector<char> source(100, 'x');
            EXPECT_TRUE(m_context.LoadShader(name.c_str(), source)) << name;
            std::string expected = content;
            expected.push_back('\0');
            // An empty file yields a single NUL. The embedded NUL in binary.frag survives, so the
            // read goes by file size and not by string length.
            EXPECT_EQ(std::string(source.begin(), source.end()), expected) << name;
        }
    }

    TEST_F(GLContextTest, LoadShaderReportsAFileItCannotSize)
    {
        StartWindow();
        // A folder with a shader's name exists on disk but cannot be read as a file, and it gives
        // the same message as a missing file.
        std::filesystem::create_directories(ShaderPath("folder.vert"));
        for (const std::string name : {"missing.frag", "folder.vert"})
        {
            std::vector<char> source;
            Tests::CapturedOutput output;
            EXPECT_FALSE(m_context.LoadShader(name.c_str(), source));
            // The message quotes the full path under the working folder's Shaders.
            EXPECT_NE(output.Take().find(ErrorLine("Failed to load shader: \"" + ShaderPath(name).string() + "\"")),
                      std::string::npos)
                << name;
            // On failure, the vector is left empty.
            EXPECT_TRUE(source.empty());
        }
    }

    TEST_F(GLContextTest, CompileShaderReportsTheStageAndAtMost511CharactersOfTheDriverLog)
    {
        StartContext();
        // Many errors make a log longer than the buffer.
        std::string broken = "#version 140\nvoid main()\n{\n";
        for (int i = 0; i < 100; ++i)
        {
            // Each of the 100 undeclared names draws its own compiler error, which makes the log
            // longer than the context's buffer.
            broken += "    undeclared" + std::to_string(i) + " = 1.0;\n";
        }
        broken += "}\n";

        // The message prints the stage as its numeric enum value, and each pair gives the text
        // expected for that stage.
        for (const auto& [type, name] : {std::pair{GL_VERTEX_SHADER, "35633"}, std::pair{GL_FRAGMENT_SHADER, "35632"}})
        {
            Tests::CapturedOutput output;
            EXPECT_EQ(m_context.CompileShader(broken.c_str(), type), 0u);
            const std::string lines = output.Take();
            const std::string prefix = std::string("Error: OpenGL: Failed to compile shader type ") + name + " with error ";
            ASSERT_NE(lines.find(prefix), std::string::npos) << lines;
            // Everything from the end of the prefix to the end of the output is taken as the log.
            const std::string log = lines.substr(lines.find(prefix) + prefix.size());
            // The driver's log is far longer and may hold line breaks of its own: it is cut to
            // the buffer, less the NUL, and the line's own newline follows.
            EXPECT_EQ(log.size(), 511u + 1) << log;
            EXPECT_EQ(log.back(), '\n');
        }

        // A failed compile does not disturb the context: a valid source compiles right after.
        EXPECT_NE(m_context.CompileShader(s_fullScreenVertex, GL_VERTEX_SHADER), 0u);
    }

    TEST_F(GLContextTest, CreateProgramBuildsAProgramThatDraws)
    {
        StartContext();
        WriteShader("plain.vert", s_fullScreenVertex);
        WriteShader("plain.frag", s_colourFragment);

        Tests::CapturedOutput output;
        const GLuint program = m_context.CreateProgram("plain.vert", "plain.frag");
        EXPECT_EQ(output.Take(), "");
        ASSERT_NE(program, 0u);

        GLuint vertexArray = 0;
        // The vertex stage reads no attributes and takes its positions from gl_VertexID, so an
        // empty vertex array is bound only to have one bound for the draw.
        m_context.glGenVertexArrays(1, &vertexArray);
        m_context.glBindVertexArray(vertexArray);
        m_context.glUseProgram(program);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Three vertices give the one triangle covering the viewport, so both sampled pixels
        // should be blue.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        m_context.FrameEnd(NativeWindow());
        EXPECT_EQ(WindowPixel(10, 10), Tests::s_blue);
        EXPECT_EQ(WindowPixel(390, 290), Tests::s_blue);
    }

    TEST_F(GLContextTest, CreateProgramLeavesOutAStageWhoseFileIsMissing)
    {
        StartContext();
        WriteShader("plain.vert", s_fullScreenVertex);

        Tests::CapturedOutput output;
        const GLuint program = m_context.CreateProgram("plain.vert", "missing.frag");
        // The missing file is reported, but CreateProgram carries on with the stage it has.
        const std::string lines = output.Take();

        EXPECT_NE(lines.find(ErrorLine("Failed to load shader: \"" + ShaderPath("missing.frag").string() + "\"")),
                  std::string::npos)
            << lines;
        // The link decides: a vertex stage alone links in the compatibility profile.
        ASSERT_NE(program, 0u);
        GLint attached = 0;
        m_context.glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
        // Only the vertex shader is attached, because the missing stage contributes no shader
        // object.
        EXPECT_EQ(attached, 1);
    }

    TEST_F(GLContextTest, CreateProgramFailsOnACompileError)
    {
        StartContext();
        WriteShader("plain.vert", s_fullScreenVertex);
        WriteShader("plain.frag", s_colourFragment);
        WriteShader("broken.vert", "#version 140\nvoid main() { gl_Position = nothing; }\n");
        WriteShader("broken.frag", "#version 140\nvoid main() { nothing; }\n");

        // Each case breaks one stage. The third column is that stage's type as it appears in the
        // message.
        const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
            {"broken.vert", "plain.frag", "35633"},
            {"plain.vert", "broken.frag", "35632"},
        };
        for (const auto& [vertex, fragment, type] : cases)
        {
            Tests::CapturedOutput output;
            EXPECT_EQ(m_context.CreateProgram(vertex, fragment), 0u);
            const std::string lines = output.Take();
            EXPECT_NE(lines.find(std::string("Error: OpenGL: Failed to compile shader type ") + type + " with error "),
                      std::string::npos)
                << lines;
            // A compile failure returns before linking, so no link message follows.
            EXPECT_EQ(lines.find("Failed to link program"), std::string::npos) << lines;
        }
    }

    TEST_F(GLContextTest, CreateProgramReportsALinkError)
    {
        StartContext();
        WriteShader("plain.vert", s_fullScreenVertex);
        // Calls a function that no stage defines.
        WriteShader("unfed.frag", "#version 140\nvec4 tint();\nout vec4 colour;\nvoid main() { colour = tint(); }\n");

        Tests::CapturedOutput output;
        EXPECT_EQ(m_context.CreateProgram("plain.vert", "unfed.frag"), 0u);
        const std::string lines = output.Take();

        // The link message names both shader files in parentheses, in the order given.
        const std::string prefix = "Error: OpenGL: Failed to link program (plain.vert, unfed.frag) with error ";
        ASSERT_NE(lines.find(prefix), std::string::npos) << lines;
        // A non-empty rest of the line means the driver's link log was printed after the prefix.
        EXPECT_NE(LineRest(lines, prefix), "");
    }
}
