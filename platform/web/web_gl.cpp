// What WebGL2 needs beyond the calls the program makes: the entry points by
// name, a vertex shader for every program, the desktop's immediate-mode quad
// and glDrawBuffer, pixels read back as RGB, and a glFinish that waits.
//
// The show's programs are fragment shaders only; the desktop's compatibility
// profile transforms the quad's vertices itself, ES needs a vertex shader.
// glLinkProgram, as the table hands it out, attaches one pass-through
// vertex shader (its position attribute at location 0) to the program
// before linking it. The quad of glBegin(GL_QUADS) .. glEnd becomes two
// triangles in a vertex buffer that feeds that attribute.

#include "platform/demo_window.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"

#include <cstring>
#include <string_view>
#include <vector>

#undef glReadPixels
#undef glFinish

namespace {

const char* const passThroughSource = "#version 300 es\n"
                                      "layout(location = 0) in vec4 position;\n"
                                      "void main() { gl_Position = position; }\n";

GLuint passThroughShader = 0;

// The quad's vertices since glBegin; glEnd draws them.
GLenum primitive = 0;
std::vector<GLfloat> quadVertices;
GLuint quadArray = 0;
GLuint quadBuffer = 0;

// The vertex shader every program gets, compiled once.
GLuint vertexShader()
{
    if (passThroughShader == 0) {
        passThroughShader = glCreateShader(GL_VERTEX_SHADER);
        glShaderSource(passThroughShader, 1, &passThroughSource, nullptr);
        glCompileShader(passThroughShader);
    }
    return passThroughShader;
}

bool hasVertexShader(GLuint program)
{
    GLuint shaders[8];
    GLsizei count = 0;
    glGetAttachedShaders(program, GLsizei(std::size(shaders)), &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (type == GL_VERTEX_SHADER)
            return true;
    }
    return false;
}

void GL_APIENTRY linkWithVertexShader(GLuint program)
{
    // A program linked again (a row edited live) has it already.
    if (!hasVertexShader(program))
        glAttachShader(program, vertexShader());
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
}

struct NamedEntryPoint {
    std::string_view name;
    void* address;
};

// Every entry point the program asks for by name (platform/
// gl_entry_points.h), at the address of WebGL's call; glLinkProgram at the
// wrapper above.
const NamedEntryPoint namedEntryPoints[] = {
#define MIRELDA_WEB_ENTRY(type, name) {#name, reinterpret_cast<void*>(static_cast<type>(&::name))},
    MIRELDA_GL_ENTRY_POINTS(MIRELDA_WEB_ENTRY)
#undef MIRELDA_WEB_ENTRY
    {"glDetachShader", reinterpret_cast<void*>(&glDetachShader)},
    {"glDeleteShader", reinterpret_cast<void*>(&glDeleteShader)},
    {"glDeleteProgram", reinterpret_cast<void*>(&glDeleteProgram)},
    {"glDeleteFramebuffers", reinterpret_cast<void*>(&glDeleteFramebuffers)},
};

} // namespace

void* lookUpGlEntryPoint(const char* name)
{
    if (std::string_view(name) == "glLinkProgram")
        return reinterpret_cast<void*>(&linkWithVertexShader);
    for (const NamedEntryPoint& entry : namedEntryPoints)
        if (entry.name == name)
            return entry.address;
    return nullptr;
}

extern "C" void glBegin(GLenum mode)
{
    primitive = mode;
    quadVertices.clear();
}

extern "C" void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    quadVertices.insert(quadVertices.end(), {x, y, z});
}

extern "C" void glEnd(void)
{
    // Only the show's full-screen quad is drawn this way: every four
    // vertices become the triangles (0, 1, 2) and (0, 2, 3), as the desktop
    // splits a quad.
    std::vector<GLfloat> triangles;
    if (primitive == GL_QUADS) {
        for (size_t quad = 0; quad + 12 <= quadVertices.size(); quad += 12)
            for (int corner : {0, 1, 2, 0, 2, 3})
                triangles.insert(triangles.end(), quadVertices.begin() + long(quad + 3 * corner),
                                 quadVertices.begin() + long(quad + 3 * corner + 3));
    }
    quadVertices.clear();
    if (triangles.empty())
        return;
    if (quadArray == 0) {
        glGenVertexArrays(1, &quadArray);
        glGenBuffers(1, &quadBuffer);
        glBindVertexArray(quadArray);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindVertexArray(quadArray);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(GLfloat)), triangles.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size() / 3));
}

extern "C" void glDrawBuffer(GLenum buffer)
{
    glDrawBuffers(1, &buffer);
}

void readPixelsAnyFormat(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    // WebGL reads an 8-bit RGBA target back as RGBA bytes only: RGB rows are
    // read as RGBA and packed as the pack alignment asks.
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const size_t rowBytes = size_t(width) * 3;
    const size_t stride = (rowBytes + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
    auto* out = static_cast<unsigned char*>(pixels);
    for (size_t row = 0; row < size_t(height); ++row)
        for (size_t column = 0; column < size_t(width); ++column)
            std::memcpy(out + row * stride + column * 3, rgba.data() + (row * size_t(width) + column) * 4, 3);
}

void finishByReadBack()
{
    // A browser's glFinish returns before the GPU is done; reading one pixel
    // back waits for everything drawn before it.
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}
