#pragma once

// Probes that call the functions of a scene row (its world, colours and
// mainImage) from a test shader. The row is linked as it is built into the
// show, with only its `main` renamed so that the probe's own main is the
// program's entry point. The probe shares the row's globals by declaring them
// (`float nBeats, iScale;`): globals of one name are one variable across the
// shader objects of a program.

#include "gpu/shader_tables.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

inline std::string sceneRowWithoutMain(int row)
{
    std::string text = shaderTable[row].source;
    const std::string entry = "void main()";
    size_t at = text.find(entry);
    EXPECT_NE(at, std::string::npos) << "row " << row << " has no main";
    if (at != std::string::npos)
        text.replace(at, entry.size(), "void sceneRowMain()");
    return text;
}

// A probe linked with scene row `row` and the beat rows. The body runs with the
// row's globals nBeats and iScale set from the uniforms probeBeats and
// probePulse, and the row's iTime and iResolution set from `time` and a
// 640 x 360 target.
inline GlslProbe sceneProbe(int row, float beats, float pulse, float time, const std::string& declarations,
                            const std::string& body)
{
    GlslProbe probe;
    probe.declarations = "uniform float iTime;\nuniform vec2 iResolution;\n"
                         "uniform float probeBeats, probePulse;\nfloat nBeats, iScale;\n"
                         "void main_scene(in vec3 x, out vec2 sdf);\n"
                         "void colorize_floor(in vec3 x, in vec3 n, inout vec3 col);\n"
                         "void illuminate(in vec3 x, in vec3 n, in vec3 dir, in vec3 l, inout vec3 col, in vec2 s);\n"
                         "void mainImage(out vec4 fragColor, in vec2 fragCoord);\n"
                         "void rand(in vec2 x, out float n);\n"
                         "void lfnoise(in vec2 t, out float n);\n" +
                         declarations;
    probe.body = "nBeats = probeBeats;\niScale = probePulse;\n" + body;
    probe.sources = {sceneRowWithoutMain(row)};
    probe.rows = {34, 28};
    probe.uniforms["probeBeats"] = {beats};
    probe.uniforms["probePulse"] = {pulse};
    probe.uniforms["iTime"] = {time};
    probe.uniforms["iResolution"] = {640.0f, 360.0f};
    return probe;
}

// The scene's distance result (distance, material) at each point.
inline std::vector<Vec4> sceneAt(int row, float beats, float pulse, float time, const std::vector<Vec4>& points)
{
    return evaluateGlsl(sceneProbe(row, beats, pulse, time, "", "vec2 s; main_scene(v.xyz, s); result.xy = s;"),
                        points);
}

// The floor colour (r, g, b) at each point (x, y) of the floor.
inline std::vector<Vec4> floorColourAt(int row, float beats, float pulse, float time, const std::vector<Vec4>& points)
{
    return evaluateGlsl(sceneProbe(row, beats, pulse, time, "",
                                   "vec3 col; colorize_floor(v.xyz, vec3(0., 0., 1.), col); result.xyz = col;"),
                        points);
}

// Points inside the hexagonal tiles of the floor pattern (scale 5), away from
// their borders: the tile centres of the window |x| < 0.8, |y| < 0.8.
inline std::vector<Vec4> tileCentres()
{
    std::vector<Vec4> points;
    // The pattern's centres, in pattern units: the points (a / 1.2, b - a / 2)
    // for whole a, b with a + b a multiple of 3.
    for (int a = -4; a <= 4; ++a)
        for (int b = -5; b <= 5; ++b) {
            float px = float(a) / 1.2f, py = float(b) - 0.5f * float(a);
            if ((a + b + 30) % 3 == 0 && std::abs(px) < 4.0f && std::abs(py) < 4.0f)
                points.push_back({px / 5.0f, py / 5.0f, 0.0f, 0.0f});
        }
    return points;
}
