/*
 * Declares the table of OpenGL function pointers the renderers call beyond OpenGL 1.1, plus
 * ForEachEntryPoint, which pairs each pointer with its GL name. The GLX loader walks the table
 * with it to fill every pointer by name, and ValidateInterface walks it again to check that none
 * stayed null. `m_isValid` records whether that whole initialisation succeeded. Because GLContext
 * derives from the table, an unqualified call such as glCreateShader inside its methods names the
 * member pointer, while OpenGL 1.x calls such as glEnable reach the library.
 */
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace Orvia::Graphics::OpenGl
{
    // The OpenGL entry points the renderers need beyond OpenGL 1.1, loaded by name once a
    // context exists. Functions of OpenGL 1.0 and 1.1 are called from the GL library directly.
    struct GLInterface
    {
        // Set by GLContext::Initialize. Every pointer below stays null until loading succeeds, so
        // callers test this before calling through the table.
        bool m_isValid = false;

        // Shader and program objects. Each member is named like the GL function it points to, and
        // in member scope it hides the library declaration of the same name.
        PFNGLCREATESHADERPROC glCreateShader = nullptr;
        PFNGLSHADERSOURCEPROC glShaderSource = nullptr;
        PFNGLCOMPILESHADERPROC glCompileShader = nullptr;
        PFNGLGETSHADERIVPROC glGetShaderiv = nullptr;
        PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog = nullptr;
        PFNGLCREATEPROGRAMPROC glCreateProgram = nullptr;
        PFNGLATTACHSHADERPROC glAttachShader = nullptr;
        PFNGLDELETESHADERPROC glDeleteShader = nullptr;
        PFNGLLINKPROGRAMPROC glLinkProgram = nullptr;
        PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
        PFNGLGETPROGRAMIVPROC glGetProgramiv = nullptr;
        PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog = nullptr;
        // Uniform setters and uniform-block queries.
        PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation = nullptr;
        PFNGLGETUNIFORMBLOCKINDEXPROC glGetUniformBlockIndex = nullptr;
        PFNGLUNIFORMBLOCKBINDINGPROC glUniformBlockBinding = nullptr;
        PFNGLGETACTIVEUNIFORMBLOCKIVPROC glGetActiveUniformBlockiv = nullptr;
        PFNGLUNIFORM1FPROC glUniform1f = nullptr;
        PFNGLUNIFORM2FPROC glUniform2f = nullptr;
        PFNGLUNIFORM4FPROC glUniform4f = nullptr;
        PFNGLUNIFORM1IVPROC glUniform1iv = nullptr;
        PFNGLUNIFORMMATRIX4FVPROC glUniformMatrix4fv = nullptr;
        // Vertex arrays and buffer objects, including the indexed uniform-buffer bindings.
        PFNGLGENVERTEXARRAYSPROC glGenVertexArrays = nullptr;
        PFNGLVERTEXATTRIBPOINTERPROC glVertexAttribPointer = nullptr;
        PFNGLENABLEVERTEXATTRIBARRAYPROC glEnableVertexAttribArray = nullptr;
        PFNGLBINDVERTEXARRAYPROC glBindVertexArray = nullptr;
        PFNGLBINDBUFFERBASEPROC glBindBufferBase = nullptr;
        PFNGLDELETEVERTEXARRAYSPROC glDeleteVertexArrays = nullptr;
        PFNGLDELETEBUFFERSPROC glDeleteBuffers = nullptr;
        PFNGLGENBUFFERSPROC glGenBuffers = nullptr;
        PFNGLBINDBUFFERPROC glBindBuffer = nullptr;
        PFNGLBUFFERDATAPROC glBufferData = nullptr;
        PFNGLBUFFERSUBDATAPROC glBufferSubData = nullptr;
        PFNGLBINDBUFFERRANGEPROC glBindBufferRange = nullptr;
        // Texture entry points above 1.1, including compressed and 3D uploads, followed by
        // instanced drawing.
        PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
        PFNGLGENERATEMIPMAPPROC glGenerateMipmap = nullptr;
        PFNGLCOMPRESSEDTEXIMAGE2DPROC glCompressedTexImage2D = nullptr;
        PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;
        PFNGLTEXSUBIMAGE3DPROC glTexSubImage3D = nullptr;
        PFNGLDRAWARRAYSINSTANCEDPROC glDrawArraysInstanced = nullptr;
    };

    namespace Helpers
    {
        // Calls `visit(entryPoint, name)` for each entry point of the table, in table order.
        template <typename Interface, typename Visitor>
        void ForEachEntryPoint(Interface& gl, Visitor&& visit)
        {
            // Each field must appear here with its exact GL name. A field left out is neither
            // loaded nor checked by ValidateInterface, and a misspelt name loads null and fails
            // validation. The visitor gets the field by reference, so the loader can assign it,
            // and `Interface` may be const for checks that only read.
            visit(gl.glCreateShader, "glCreateShader");
            visit(gl.glShaderSource, "glShaderSource");
            visit(gl.glCompileShader, "glCompileShader");
            visit(gl.glGetShaderiv, "glGetShaderiv");
            visit(gl.glGetShaderInfoLog, "glGetShaderInfoLog");
            visit(gl.glCreateProgram, "glCreateProgram");
            visit(gl.glAttachShader, "glAttachShader");
            visit(gl.glDeleteShader, "glDeleteShader");
            visit(gl.glLinkProgram, "glLinkProgram");
            visit(gl.glUseProgram, "glUseProgram");
            visit(gl.glGetProgramiv, "glGetProgramiv");
            visit(gl.glGetProgramInfoLog, "glGetProgramInfoLog");
            visit(gl.glGetUniformLocation, "glGetUniformLocation");
            visit(gl.glGetUniformBlockIndex, "glGetUniformBlockIndex");
            visit(gl.glUniformBlockBinding, "glUniformBlockBinding");
            visit(gl.glGetActiveUniformBlockiv, "glGetActiveUniformBlockiv");
            visit(gl.glUniform1f, "glUniform1f");
            visit(gl.glUniform2f, "glUniform2f");
            visit(gl.glUniform4f, "glUniform4f");
            visit(gl.glUniform1iv, "glUniform1iv");
            visit(gl.glUniformMatrix4fv, "glUniformMatrix4fv");
            visit(gl.glGenVertexArrays, "glGenVertexArrays");
            visit(gl.glVertexAttribPointer, "glVertexAttribPointer");
            visit(gl.glEnableVertexAttribArray, "glEnableVertexAttribArray");
            visit(gl.glBindVertexArray, "glBindVertexArray");
            visit(gl.glBindBufferBase, "glBindBufferBase");
            visit(gl.glDeleteVertexArrays, "glDeleteVertexArrays");
            visit(gl.glDeleteBuffers, "glDeleteBuffers");
            visit(gl.glGenBuffers, "glGenBuffers");
            visit(gl.glBindBuffer, "glBindBuffer");
            visit(gl.glBufferData, "glBufferData");
            visit(gl.glBufferSubData, "glBufferSubData");
            visit(gl.glBindBufferRange, "glBindBufferRange");
            visit(gl.glActiveTexture, "glActiveTexture");
            visit(gl.glGenerateMipmap, "glGenerateMipmap");
            visit(gl.glCompressedTexImage2D, "glCompressedTexImage2D");
            visit(gl.glTexImage3D, "glTexImage3D");
            visit(gl.glTexSubImage3D, "glTexSubImage3D");
            visit(gl.glDrawArraysInstanced, "glDrawArraysInstanced");
        }
    }
}
