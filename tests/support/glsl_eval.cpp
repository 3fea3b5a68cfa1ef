/*
 * Runs a GLSL snippet on the GPU once per input vector and returns one output vector for each.
 * Inputs are packed into a float texture whose rows are up to 1024 texels wide. A generated main
 * shader fetches its own texel into v, runs the probe's body to set result, and is linked with the
 * probe's extra sources and shader-table rows. A quad is drawn into a second float texture, which
 * is then read back. Compile or link errors become one test failure and an empty result, and the
 * framebuffer binding and viewport are put back afterwards.
 */
#include "tests/support/glsl_eval.h"

#define GL_GLEXT_PROTOTYPES
#include "gpu/shader_tables.h"
#include "platform/gl.h"

#include <gtest/gtest.h>

namespace {

// Inputs are handed over on this unit so that units 0 and 1, which the show's
// passes use, stay free for a test's own textures.
constexpr int inputUnit = 7;
// Widest row of the input and output textures; further inputs wrap onto more rows.
constexpr int rowWidth = 1024;

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so data() is writable even when the driver reports a length of zero; the
    // driver's terminating NUL stays inside the string.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log;
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log;
}

GLuint compile(const std::string& text, std::string& error)
{
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Failures are appended rather than returned, so every broken source appears in one report;
    // the handle is returned and attached either way.
    if (status != 1)
        error += "compile error:\n" + shaderLog(shader) + "\nin:\n" + text + "\n";
    return shader;
}

void setUniforms(GLuint program, const std::map<std::string, std::vector<float>>& uniforms)
{
    for (const auto& [name, value] : uniforms) {
        // An unknown or optimised-away name gives location -1, and glUniform calls at -1 are
        // ignored without an error.
        GLint location = glGetUniformLocation(program, name.c_str());
        // The vector's length picks float, vec2, vec3 or vec4. Any other length is a test failure,
        // and that uniform is left unset.
        switch (value.size()) {
        case 1: glUniform1fv(location, 1, value.data()); break;
        case 2: glUniform2fv(location, 1, value.data()); break;
        case 3: glUniform3fv(location, 1, value.data()); break;
        case 4: glUniform4fv(location, 1, value.data()); break;
        default: ADD_FAILURE() << "uniform " << name << " has " << value.size() << " components";
        }
    }
}

} // namespace

std::vector<Vec4> evaluateGlsl(const GlslProbe& probe, const std::vector<Vec4>& inputs)
{
    if (inputs.empty())
        return {};
    const int count = int(inputs.size());
    // For example, 2500 inputs give width 1024 and height 3; the last row uses 452 texels, and its
    // other 572 stay zero.
    const int width = count < rowWidth ? count : rowWidth;
    const int height = (count + rowWidth - 1) / rowWidth;

    std::string error;
    // gl_FragCoord lies at the texel centre, x + 0.5, which ivec2 truncates back to x, so output
    // texel i is computed from input i in row-major order.
    std::string text = probe.version + "\nuniform sampler2D probeInputs;\n" + probe.declarations +
                       "\nvoid main()\n{\n    vec4 v = texelFetch(probeInputs, ivec2(gl_FragCoord.xy), 0);\n"
                       "    vec4 result = vec4(0.);\n" +
                       probe.body + "\n    gl_FragColor = result;\n}\n";
    GLuint program = glCreateProgram();
    GLuint main = compile(text, error);
    glAttachShader(program, main);
    std::vector<GLuint> extra;
    for (const std::string& source : probe.sources) {
        extra.push_back(compile(source, error));
        glAttachShader(program, extra.back());
    }
    for (int row : probe.rows) {
        // Rows are compiled in place in the show's table, and their handles are attached but not
        // deleted here, unlike the shaders this function creates.
        compileShader(shaderTable[row]);
        if (shaderTable[row].status != 1)
            error += "row " + std::to_string(row) + " does not compile:\n" + shaderTable[row].log + "\n";
        glAttachShader(program, shaderTable[row].handle);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1)
        error += "link error:\n" + programLog(program);
    if (!error.empty()) {
        ADD_FAILURE() << error;
        glDeleteProgram(program);
        return {};
    }

    std::vector<float> packed(size_t(width) * size_t(height) * 4, 0.0f);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            packed[size_t(i) * 4 + size_t(c)] = inputs[size_t(i)][size_t(c)];

    // Saved so that the caller's render target and viewport survive the off-screen draw.
    GLint previousFramebuffer = 0;
    GLint viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);

    GLuint textures[2];
    glGenTextures(2, textures);
    // Both textures are set up on inputUnit, and textures[0] is bound again last, so the unit
    // samples the input while the output is only the framebuffer attachment.
    glActiveTexture(GL_TEXTURE0 + inputUnit);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, packed.data());
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A null pointer allocates the output without data; RGBA32F keeps results at full float
    // precision for the read-back.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, textures[0]);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);

    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "probeInputs"), inputUnit);
    setUniforms(program, probe.uniforms);
    for (const auto& [name, value] : probe.intUniforms)
        glUniform1i(glGetUniformLocation(program, name.c_str()), value);
    // One immediate-mode quad covers all of clip space, so every texel of the width by height
    // viewport gets exactly one fragment.
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glEnd();

    std::vector<float> read(packed.size(), 0.0f);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Reads back in the same row-major, four-floats-per-texel layout that packed used.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, read.data());

    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
    // Unit 0 is made active afterwards, not whichever unit was active before the call.
    glActiveTexture(GL_TEXTURE0);
    glDeleteShader(main);
    for (GLuint shader : extra)
        glDeleteShader(shader);
    glDeleteProgram(program);

    // Only the first count texels are copied out; the zero padding on the last row is dropped.
    std::vector<Vec4> results(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            results[size_t(i)][size_t(c)] = read[size_t(i) * 4 + size_t(c)];
    return results;
}
