#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

using Vec4 = std::array<float, 4>;

// A small fragment shader that calls GLSL functions under test. Each fragment
// reads one input (the vec4 `v`) and writes the vec4 `result`, which is read
// back as 32-bit floats.
struct GlslProbe {
    std::string declarations;  // text before main: prototypes, helpers, constants
    std::string body;          // statements of main; read `v`, assign `result`
    std::vector<int> rows;     // shader-table rows linked with the probe
    std::vector<std::string> sources; // further shader objects linked with it
    std::map<std::string, std::vector<float>> uniforms; // float/vecN uniforms to set
    std::map<std::string, int> intUniforms; // int and sampler uniforms to set (a sampler takes its unit)
    std::string version = "#version 130";
};

// Runs the probe once per input and returns the results in input order.
// Fails the current test (and returns an empty list) when the probe does not
// compile or link; the GL log is part of the failure message.
std::vector<Vec4> evaluateGlsl(const GlslProbe& probe, const std::vector<Vec4>& inputs);
