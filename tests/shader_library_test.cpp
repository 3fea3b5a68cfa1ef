// The shared shader functions (distances, noise, cellular patterns, the ray
// marcher and normal macros, the beat helpers), evaluated on the GPU and
// compared with values worked out on the CPU. Functions built on `rand` or
// `hash22` are checked against CPU recomputations fed with the GPU's own hash
// values: `rand` multiplies the last bits of sin by 43758, which no CPU sin
// reproduces.

#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The text of a shader file with its `#include "file"` lines replaced as the
// build does: the file is looked for next to the including file, then in the
// shader root. Probes carry the library text that only scene and pass rows
// include, so they need it expanded here.
std::string shaderText(const fs::path& file)
{
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << "cannot read " << file;
    std::string out, line;
    while (std::getline(in, line)) {
        size_t at = line.find("#include \"");
        if (at == std::string::npos) {
            out += line + "\n";
            continue;
        }
        std::string name = line.substr(at + 10, line.find('"', at + 10) - at - 10);
        fs::path candidate = file.parent_path() / name;
        out += shaderText(fs::exists(candidate) ? candidate : fs::path(MIRELDA_SHADER_DIR) / name);
    }
    return out;
}

std::string libraryText(std::initializer_list<const char*> names)
{
    std::string text;
    for (const char* name : names)
        text += shaderText(fs::path(MIRELDA_SHADER_DIR) / "lib/include" / name);
    return text;
}

Vec4 within(float tolerance)
{
    return {tolerance, tolerance, tolerance, tolerance};
}

struct Case {
    Vec4 input;
    Vec4 expected;
    Vec4 tolerance = within(1e-6f);
};

std::string show(const Vec4& v)
{
    std::ostringstream out;
    out << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
    return out.str();
}

// Runs the probe on every case, compares the result's components and returns
// the results.
std::vector<Vec4> expectCases(const GlslProbe& probe, const std::vector<Case>& cases)
{
    std::vector<Vec4> inputs;
    for (const Case& c : cases)
        inputs.push_back(c.input);
    std::vector<Vec4> results = evaluateGlsl(probe, inputs);
    EXPECT_EQ(results.size(), cases.size());
    if (results.size() != cases.size())
        return results;
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(results[i][k], cases[i].expected[k], cases[i].tolerance[k])
                << probe.body << "\n  input " << show(cases[i].input) << " component " << k << ": got "
                << show(results[i]) << ", expected " << show(cases[i].expected);
    return results;
}

const std::string randPrototype = "void rand(in vec2 x, out float n);\n";
const std::string lfnoisePrototype = "void lfnoise(in vec2 t, out float n);\n";
const std::string smoothminPrototype = "void smoothmin(in float a, in float b, in float k, out float dst);\n";

// ---------------------------------------------------------------------------
// Combining and shaping

TEST(ShaderLibrary, CombiningFunctions)
{
    GlslProbe add;
    add.declarations = "void add(in vec2 sda, in vec2 sdb, out vec2 sdf);\n";
    add.body = "vec2 r; add(v.xy, v.zw, r); result.xy = r;";
    add.rows = {0};
    expectCases(add, {
                         {{1, 2, 1, 3}, {1, 3, 0, 0}, within(0)}, // a tie: the second pair wins
                         {{-1, 5, -1, 7}, {-1, 7, 0, 0}, within(0)},
                         {{0.5f, 2, 1, 3}, {0.5f, 2, 0, 0}, within(0)},
                         {{2, 2, 1, 3}, {1, 3, 0, 0}, within(0)},
                     });

    GlslProbe smoothmin;
    smoothmin.declarations = smoothminPrototype;
    smoothmin.body = "smoothmin(v.x, v.y, v.z, result.x);";
    smoothmin.rows = {35};
    expectCases(smoothmin, {
                               {{0.3f, 0.3f, 0.6f, 0}, {0.3f - 0.6f / 6, 0, 0, 0}}, // equal: dips by k/6
                               {{-2, -2, 0.12f, 0}, {-2.02f, 0, 0, 0}},
                               {{1, 1.5f, 0.5f, 0}, {1, 0, 0, 0}, within(0)}, // k apart: exactly the minimum
                               {{2, -3, 0.5f, 0}, {-3, 0, 0, 0}, within(0)},
                               {{0, 0.25f, 0.5f, 0}, {-0.125f * 0.5f / 6, 0, 0, 0}}, // h = 1/2
                           });

    GlslProbe stroke;
    stroke.declarations = "void stroke(in float d0, in float s, out float d);\n";
    stroke.body = "stroke(v.x, v.y, result.x);";
    stroke.rows = {36};
    expectCases(stroke, {
                            {{-0.3f, 0.1f, 0, 0}, {0.2f, 0, 0, 0}},
                            {{0.05f, 0.1f, 0, 0}, {-0.05f, 0, 0, 0}},
                        });

    GlslProbe zextrude;
    zextrude.declarations = "void zextrude(in float z, in float d2d, in float h, out float d);\n";
    zextrude.body = "zextrude(v.x, v.y, v.z, result.x);";
    zextrude.rows = {37};
    expectCases(zextrude, {
                              {{0.1f, -0.2f, 1, 0}, {-0.2f, 0, 0, 0}}, // inside: nearer the side wall
                              {{0, -0.5f, 0.4f, 0}, {-0.2f, 0, 0, 0}}, // inside: nearer the top
                              {{-0.15f, -0.5f, 0.4f, 0}, {-0.05f, 0, 0, 0}},
                              {{1, -0.2f, 1, 0}, {0.5f, 0, 0, 0}},      // above the slab
                              {{-1, 0.3f, 1, 0}, {std::sqrt(0.34f), 0, 0, 0}}, // beyond its edge
                          });
}

// ---------------------------------------------------------------------------
// 2D and 3D shapes

TEST(ShaderLibrary, Shapes)
{
    GlslProbe box;
    box.declarations = "void dbox(in vec2 x, in vec2 b, out float d);\nvoid dcircle(in vec2 x, out float d);\n";
    box.body = "dbox(v.xy, v.zw, result.x); dcircle(v.xy, result.y);";
    box.rows = {4, 7};
    expectCases(box, {
                         {{0, 0, 0.3f, 0.2f}, {-0.2f, -1, 0, 0}}, // the centre: minus the smaller half extent
                         {{0, 0, 0.1f, 0.4f}, {-0.1f, -1, 0, 0}},
                         {{0.1f, 0.1f, 0.5f, 0.3f}, {-0.2f, std::sqrt(0.02f) - 1, 0, 0}},
                         {{0.8f, 0, 0.5f, 0.5f}, {0.3f, -0.2f, 0, 0}},
                         {{1, 1, 0.5f, 0.5f}, {std::sqrt(0.5f), std::sqrt(2.f) - 1, 0, 0}},
                         {{0.6f, -0.8f, 0.5f, 0.5f}, {std::sqrt(0.1f), 0, 0, 0}},
                     });

    GlslProbe box3;
    box3.declarations = "void dbox3(in vec3 x, in vec3 b, out float d);\n";
    box3.body = "dbox3(v.xyz, vec3(.3, .5, .2), result.x); dbox3(v.xyz, vec3(.2, .3, .5), result.y);"
                "dbox3(v.xyz, vec3(.5, .2, .3), result.z);";
    box3.rows = {6};
    expectCases(box3, {
                          {{0, 0, 0, 0}, {-0.2f, -0.2f, -0.2f, 0}}, // minus the smallest half extent, whichever axis
                          {{1, 1, 1, 0}, {std::sqrt(1.38f), std::sqrt(1.38f), std::sqrt(1.38f), 0}},
                          {{0, 0, 0.5f, 0}, {0.3f, 0, 0.2f, 0}},
                          {{0.1f, 0, 0, 0}, {-0.2f, -0.1f, -0.2f, 0}},
                      });

    // The segment from (-1, 0) to (1, 0), the same with its ends swapped, and
    // the point v.zw given as a segment whose ends coincide.
    GlslProbe segment;
    segment.declarations = "void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);\n";
    segment.body = "dlinesegment(v.xy, vec2(-1., 0.), vec2(1., 0.), result.x);"
                   "dlinesegment(v.xy, vec2(1., 0.), vec2(-1., 0.), result.y);"
                   "dlinesegment(v.xy, v.zw, v.zw, result.z);";
    segment.rows = {16};
    expectCases(segment, {
                             {{3, 0, 0, 0}, {2, 2, 3, 0}}, // beyond an end: the distance to that end
                             {{2, 1, 3, 5}, {std::sqrt(2.f), std::sqrt(2.f), std::sqrt(17.f), 0}},
                             {{-4, 4, -1, 0}, {5, 5, 5, 0}},
                             {{0.5f, -0.3f, 0.5f, -0.3f}, {0.3f, 0.3f, 0, 0}},
                             {{0, 0, 0, 0}, {0, 0, 0, 0}},
                         });

    // An arc of radius 0.8 between the angles v.z and v.w, given in both orders.
    // Outside its angles the distance is to the nearer end on the unit circle.
    GlslProbe arc;
    arc.declarations = "void dcirclesegment(in vec2 x, in float R, in float p0, in float p1, out float d);\n";
    arc.body = "dcirclesegment(v.xy, .8, v.z, v.w, result.x); dcirclesegment(v.xy, .8, v.w, v.z, result.y);";
    arc.rows = {8};
    const float q = 1.5707964f;
    auto polar = [](float r, float a) { return std::pair<float, float>(r * std::cos(a), r * std::sin(a)); };
    auto [ax, ay] = polar(2, 0.7f);
    auto [bx, by] = polar(0.5f, 3);   // angle 3, inside (-4, -2) once turned by -2 pi
    auto [cx, cy] = polar(1.5f, -3);  // angle -3, inside (2, 4) once turned by +2 pi
    auto [dx, dy] = polar(1.5f, 1.5f); // inside neither range below
    expectCases(arc, {
                         {{ax, ay, 0, q}, {1.2f, 1.2f, 0, 0}, within(1e-5f)},
                         {{ax, ay, q, 0}, {1.2f, 1.2f, 0, 0}, within(1e-5f)},
                         {{0, -2, 0, q}, {std::sqrt(5.f), std::sqrt(5.f), 0, 0}, within(1e-5f)},
                         {{bx, by, -2, -4}, {0.3f, 0.3f, 0, 0}, within(1e-5f)},
                         {{cx, cy, 4, 2}, {0.7f, 0.7f, 0, 0}, within(1e-5f)},
                         {{dx, dy, 2, 4},
                          {std::hypot(dx - std::cos(2.f), dy - std::sin(2.f)), std::hypot(dx - std::cos(2.f), dy - std::sin(2.f)), 0, 0},
                          within(1e-5f)},
                     });

    // Half extents (0.5, 0.2) with tilt 0.4: the top corners move right by 0.2,
    // the bottom ones left by 0.2.
    GlslProbe rhomboid;
    rhomboid.declarations = "void drhomboid(in vec2 x, in vec2 b, in float tilt, out float dst);\n";
    rhomboid.body = "drhomboid(v.xy, vec2(.5, .2), .4, result.x);";
    rhomboid.rows = {19, 4};
    expectCases(rhomboid, {
                              {{0, 0, 0, 0}, {-0.2f, 0, 0, 0}},
                              {{0.7f, 0.2f, 0, 0}, {0, 0, 0, 0}},
                              {{-0.7f, -0.2f, 0, 0}, {0, 0, 0, 0}},
                              {{0.6f, -0.2f, 0, 0}, {0.3f, 0, 0, 0}},
                              {{-0.3f, 0.3f, 0, 0}, {std::sqrt(0.02f), 0, 0, 0}},
                          });
}

// rot3(p) = Rx(p.x) Ry(p.y) Rz(-p.z), built here by turning a vector about one
// axis after the other.
std::array<double, 3> turn(std::array<double, 3> v, int axis, double angle)
{
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    std::array<double, 3> r = v;
    r[size_t(a)] = std::cos(angle) * v[size_t(a)] - std::sin(angle) * v[size_t(b)];
    r[size_t(b)] = std::sin(angle) * v[size_t(a)] + std::cos(angle) * v[size_t(b)];
    return r;
}

TEST(ShaderLibrary, RotationMatrix)
{
    // Column k of the matrix, k = v.w.
    GlslProbe rot;
    rot.declarations = "void rot3(in vec3 p, out mat3 rot);\n";
    rot.body = "mat3 r; rot3(v.xyz, r); result.xyz = r[int(v.w)];";
    rot.rows = {32};
    std::vector<Case> cases;
    const float h = 1.5707964f;
    for (int k = 0; k < 3; ++k) {
        Vec4 unit = {0, 0, 0, 0};
        unit[size_t(k)] = 1;
        cases.push_back({{0, 0, 0, float(k)}, unit, within(0)}); // identity
        // (-pi/2, 0, pi/2) maps (x, y, z) to (y, z, x): e_x -> e_z, e_y -> e_x, e_z -> e_y.
        Vec4 permuted = {0, 0, 0, 0};
        permuted[size_t((k + 2) % 3)] = 1;
        cases.push_back({{-h, 0, h, float(k)}, permuted, within(1e-6f)});
        for (std::array<float, 3> p : {std::array<float, 3>{0.3f, -1.1f, 2.0f}, {2.5f, 0.7f, -0.4f}}) {
            std::array<double, 3> e = {0, 0, 0};
            e[size_t(k)] = 1;
            e = turn(turn(turn(e, 2, -p[2]), 1, p[1]), 0, p[0]);
            cases.push_back({{p[0], p[1], p[2], float(k)}, {float(e[0]), float(e[1]), float(e[2]), 0}, within(1e-6f)});
        }
    }
    expectCases(rot, cases);
}

// ---------------------------------------------------------------------------
// Noise and hashes

using CellValues = std::map<std::pair<int, int>, Vec4>;

// The probe's results at every lattice point (i, j) with lo <= i, j <= hi.
CellValues cellValues(const GlslProbe& probe, int lo, int hi)
{
    std::vector<Vec4> inputs;
    for (int i = lo; i <= hi; ++i)
        for (int j = lo; j <= hi; ++j)
            inputs.push_back({float(i), float(j), 0, 0});
    std::vector<Vec4> results = evaluateGlsl(probe, inputs);
    CellValues values;
    for (size_t n = 0; n < results.size(); ++n)
        values[{int(inputs[n][0]), int(inputs[n][1])}] = results[n];
    return values;
}

CellValues randOfCells(int lo, int hi)
{
    GlslProbe probe;
    probe.declarations = randPrototype;
    probe.body = "rand(v.xy, result.x);";
    probe.rows = {30};
    return cellValues(probe, lo, hi);
}

float smoothstep01(float x)
{
    x = std::clamp(x, 0.f, 1.f);
    return x * x * (3 - 2 * x);
}

float mixf(float a, float b, float t)
{
    return a * (1 - t) + b * t;
}

TEST(ShaderLibrary, ValueNoise)
{
    CellValues r = randOfCells(-4, 5);
    for (const auto& [cell, value] : r) {
        EXPECT_GE(value[0], 0.f) << cell.first << "," << cell.second;
        EXPECT_LT(value[0], 1.f) << cell.first << "," << cell.second;
    }

    GlslProbe noise;
    noise.declarations = lfnoisePrototype;
    noise.body = "lfnoise(v.xy, result.x);";
    noise.rows = {27, 30};
    std::vector<Case> cases;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; j += 2) // at a lattice point: the point's own value
            cases.push_back({{float(i), float(j), 0, 0}, {-1 + 2 * r[{i, j}][0], 0, 0, 0}});
    for (float x = -3.2f; x < 4; x += 0.61f)
        for (float y = -2.9f; y < 4; y += 0.73f) {
            int i = int(std::floor(x)), j = int(std::floor(y));
            float fx = smoothstep01(x - float(i)), fy = smoothstep01(y - float(j));
            float u = -1 + 2 * mixf(r[{i, j}][0], r[{i, j + 1}][0], fy);
            float w = -1 + 2 * mixf(r[{i + 1, j}][0], r[{i + 1, j + 1}][0], fy);
            cases.push_back({{x, y, 0, 0}, {mixf(u, w, fx), 0, 0, 0}, within(1e-5f)});
        }
    expectCases(noise, cases);
}

TEST(ShaderLibrary, FractalNoiseSumsItsOctaves)
{
    GlslProbe fractal;
    fractal.declarations = lfnoisePrototype + libraryText({"mfnoise.glsl"});
    fractal.body = "mfnoise(v.xy, v.z, v.w, .55, result.x);";
    fractal.rows = {27, 30};
    GlslProbe noise;
    noise.declarations = lfnoisePrototype;
    noise.body = "lfnoise(v.xy, result.x);";
    noise.rows = {27, 30};

    struct Octaves {
        float d, b;
        int count;
    };
    // One octave while b <= 2d; the show's two settings give seven.
    const Octaves settings[] = {{3, 5, 1}, {3, 6, 1}, {3, 6.01f, 2}, {0.7f, 2.9f, 3}, {3, 300, 7}, {100, 10000, 7}};
    const std::pair<float, float> points[] = {{0.37f, -1.21f}, {2.5f, 0.013f}, {-0.0031f, 0.0047f}};
    const float e = 0.55f;
    std::vector<Case> cases;
    for (const Octaves& o : settings)
        for (auto [x, y] : points) {
            std::vector<Vec4> at;
            float f = o.d;
            for (int k = 0; k < o.count; ++k, f *= 2)
                at.push_back({f * x, f * y, 0, 0});
            std::vector<Vec4> octave = evaluateGlsl(noise, at);
            ASSERT_EQ(octave.size(), at.size());
            float n = 0, g = 1;
            for (const Vec4& value : octave) {
                n += g * value[0];
                g *= e;
            }
            n *= (1 - e) / (1 - std::pow(e, float(o.count)));
            // A single octave is lfnoise(d x) itself, to float precision (e^1 comes from pow).
            cases.push_back({{x, y, o.d, o.b}, {n, 0, 0, 0}, within(o.count == 1 ? 1e-6f : 1e-5f)});
        }
    expectCases(fractal, cases);
}

// The hashes without sine, on the CPU. Before their last fract they multiply
// values near 34 with each other: the last bits of those products (2.4e-4 apart
// near 2000) depend on how the GPU rounds and fuses, so comparisons allow a few
// such steps. A wrong swizzle or constant lands anywhere in [0, 1).
// How far apart two values of [0, 1) are, with 0 and 1 next to each other.
float fractDistance(float a, float b)
{
    float d = std::abs(a - b);
    return std::min(d, 1 - d);
}

std::array<float, 3> hash33(std::array<float, 3> p)
{
    const float k[3] = {0.1031f, 0.1030f, 0.0973f};
    for (int i = 0; i < 3; ++i)
        p[size_t(i)] = p[size_t(i)] * k[i] - std::floor(p[size_t(i)] * k[i]);
    float s = p[0] * (p[1] + 33.33f) + p[1] * (p[0] + 33.33f) + p[2] * (p[2] + 33.33f);
    for (float& c : p)
        c += s;
    std::array<float, 3> a = {p[0] + p[1], p[0] + p[0], p[1] + p[0]};
    std::array<float, 3> b = {p[2], p[1], p[0]};
    std::array<float, 3> d;
    for (size_t i = 0; i < 3; ++i)
        d[i] = a[i] * b[i] - std::floor(a[i] * b[i]);
    return d;
}

std::array<float, 2> hash22(float x, float y)
{
    const float k[3] = {0.1031f, 0.1030f, 0.0973f};
    float p[3] = {x, y, x};
    for (int i = 0; i < 3; ++i)
        p[i] = p[i] * k[i] - std::floor(p[i] * k[i]);
    float s = p[0] * (p[1] + 33.33f) + p[1] * (p[2] + 33.33f) + p[2] * (p[0] + 33.33f);
    for (float& c : p)
        c += s;
    float a = (p[0] + p[1]) * p[2], b = (p[0] + p[2]) * p[1];
    return {a - std::floor(a), b - std::floor(b)};
}

TEST(ShaderLibrary, HashesWithoutSine)
{
    GlslProbe probe;
    probe.declarations = "void hash33(in vec3 p3, out vec3 d);\n";
    probe.body = "hash33(v.xyz, result.xyz);";
    probe.rows = {26};
    std::vector<Case> cases;
    for (float x : {-7.5f, 0.f, 0.25f, 3.f, 41.7f})
        for (float y : {-2.f, 0.5f, 11.f})
            for (float z : {-30.1f, 0.f, 1.f, 6.6f}) {
                std::array<float, 3> d = hash33({x, y, z});
                cases.push_back({{x, y, z, 0}, {d[0], d[1], d[2], 0}});
            }
    std::vector<Vec4> inputs;
    for (const Case& c : cases)
        inputs.push_back(c.input);
    std::vector<Vec4> results = evaluateGlsl(probe, inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_GE(results[i][k], 0.f);
            EXPECT_LT(results[i][k], 1.f);
            EXPECT_LT(fractDistance(results[i][k], cases[i].expected[k]), 1e-2f) << show(cases[i].input) << " " << k;
        }

    // hash22 is defined by the row that calls it: the text overlay program
    // links that row and must link on every implementation.
    GlslProbe cell;
    cell.declarations = "void hash22(in vec2 a, out vec2 b);\n";
    cell.body = "hash22(v.xy, result.xy);";
    cell.rows = {25};
    CellValues offsets = cellValues(cell, -20, 20);
    for (const auto& [at, value] : offsets) {
        std::array<float, 2> h = hash22(float(at.first), float(at.second));
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_GE(value[k], 0.f);
            EXPECT_LT(value[k], 1.f);
            EXPECT_LT(fractDistance(value[k], h[k]), 1e-2f) << at.first << "," << at.second;
        }
    }
}

// ---------------------------------------------------------------------------
// Cellular patterns

struct P {
    float x, y;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(float s, P a) { return {s * a.x, s * a.y}; }
float dot(P a, P b) { return a.x * b.x + a.y * b.y; }
float length(P a) { return std::sqrt(dot(a, a)); }

float smoothminCpu(float a, float b, float k)
{
    float h = std::max(k - std::abs(a - b), 0.f) / k;
    return std::min(a, b) - h * h * h * k / 6;
}

TEST(ShaderLibrary, SmoothVoronoi)
{
    CellValues r = randOfCells(-4, 4);
    auto feature = [&](int i, int j) { return P{float(i), float(j)} + P{r[{i, j}][0], r[{i, j}][0]}; };

    GlslProbe probe;
    probe.declarations = "void dsmoothvoronoi(in vec2 x, in float sm, out float d, out vec2 z);\n";
    probe.body = "float d; vec2 z; dsmoothvoronoi(v.xy, v.z, d, z); result = vec4(d, z, 0.);";
    probe.rows = {21, 30, 35};
    std::vector<Case> cases;
    for (float sm : {0.05f, 0.3f, 1.5f})
        for (float x = -2.6f; x < 2.7f; x += 0.37f)
            for (float y = -2.55f; y < 2.7f; y += 0.41f) {
                P at = {x, y};
                int cx = int(std::floor(x)), cy = int(std::floor(y));
                P nearest = {0, 0};
                float best = 10;
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j) {
                        P p = feature(cx + i, cy + j);
                        if (length(at - p) < best) {
                            best = length(at - p);
                            nearest = p;
                        }
                    }
                float d = 1;
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j) {
                        P o = feature(cx + i, cy + j) - nearest;
                        if (dot(o, o) == 0)
                            continue;
                        d = smoothminCpu(d, length(0.5f * o - (dot(at - nearest, o) / dot(o, o)) * o), sm);
                    }
                cases.push_back({{x, y, sm, 0}, {d, nearest.x, nearest.y, 0}, within(2e-5f)});
            }
    // Borders further away than 1 do not count.
    for (const Vec4& value : expectCases(probe, cases))
        EXPECT_LE(value[0], 1.f) << show(value);
}

TEST(ShaderLibrary, ExactVoronoi)
{
    GlslProbe cell;
    cell.declarations = "void hash22(in vec2 a, out vec2 b);\n";
    cell.body = "hash22(v.xy, result.xy);";
    cell.rows = {25};
    CellValues h = cellValues(cell, -6, 6);
    auto control = [&](int i, int j) { return P{float(i), float(j)} + P{h[{i, j}][0], h[{i, j}][1]}; };

    GlslProbe probe;
    probe.declarations = "void dvoronoi(in vec2 x, out float d, out vec2 p, out float control_distance);\n";
    probe.body = "float d, c; vec2 p; dvoronoi(v.xy, d, p, c); result = vec4(d, p, c);";
    probe.rows = {25};
    std::vector<Case> cases;
    for (float x = -2.3f; x < 2.5f; x += 0.43f)
        for (float y = -2.1f; y < 2.5f; y += 0.39f) {
            P at = {x, y};
            int cx = int(std::floor(x)), cy = int(std::floor(y));
            P p = {0, 0};
            float best = 1e5f;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    if (length(control(cx + i, cy + j) - at) < best) {
                        best = length(control(cx + i, cy + j) - at);
                        p = control(cx + i, cy + j);
                    }
            int px = int(std::floor(p.x)), py = int(std::floor(p.y));
            float d = 1e4f, c = 1e4f;
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j) {
                    if (i == 0 && j == 0)
                        continue;
                    P q = control(px + i, py + j);
                    P o = p - q;
                    float l = length(o);
                    d = std::min(d, std::abs(0.5f * l - dot(at - q, o) / l));
                    c = std::min(c, 0.5f * l);
                }
            cases.push_back({{x, y, 0, 0}, {d, p.x, p.y, c}, within(2e-5f)});
        }
    expectCases(probe, cases);
}

TEST(ShaderLibrary, HexagonPattern)
{
    GlslProbe probe;
    probe.declarations = libraryText({"dhexagonpattern.glsl"});
    probe.body = "float d; vec2 ind; dhexagonpattern(v.xy, d, ind); result = vec4(d, ind, 0.);";
    const float eps = 2e-6f;
    expectCases(probe, {
                           // Exactly on a lattice point both edge tests hold.
                           {{0, 0, 0, 0}, {2, 0, 0, 0}, within(eps)},
                           // 1 - y along the positive y axis, 1 - 1.2 x along the positive x axis.
                           {{0, 0.25f, 0, 0}, {0.75f, 0, 0, 0}, within(eps)},
                           {{0, 0.9f, 0, 0}, {0.1f, 0, 0, 0}, within(eps)},
                           {{0.2f, 0, 0, 0}, {0.76f, 0, 0, 0}, within(eps)},
                           {{0.8f, 0, 0, 0}, {0.04f, 0, 0, 0}, within(eps)},
                           // Down to 0 on the vertical side at x = 0.833 and at the corners (0, +-1).
                           {{0.83f, 0.3f, 0, 0}, {0.004f, 0, 0, 0}, within(eps)},
                           {{0, -0.5f, 0, 0}, {0.5f, 0, 0, 0}, within(eps)},
                           {{0, -0.999f, 0, 0}, {0.001f, 0, 0, 0}, within(eps)},
                           // Centres of the neighbouring hexagons.
                           {{1.6f, 0.1f, 0, 0}, {0.86f, 2 / 1.2f, 0, 0}, within(eps)},
                           {{0.9f, 1.45f, 0, 0}, {0.91f, 1 / 1.2f, 1.5f, 0}, within(eps)},
                           {{-0.85f, -1.5f, 0, 0}, {0.98f, -1 / 1.2f, -1.5f, 0}, within(eps)},
                       });
}

// ---------------------------------------------------------------------------
// Ray-marching support and coverage

// Every piece of library text that the scene rows carry, in one shader, as the
// richest of them pulls it in: the pieces must not clash.
std::string everyIncludedFunction()
{
    return "uniform vec2 iResolution;\n#define MARCH_EPSILON 1e-4\n" +
           libraryText({"rand.glsl", "lfnoise.glsl", "mfnoise.glsl", "smoothmin.glsl", "dsmoothvoronoi.glsl",
                        "dlinesegment.glsl", "zextrude.glsl", "add.glsl", "dbox3.glsl", "rot3.glsl", "dbox.glsl",
                        "stroke.glsl", "dcircle.glsl", "dhexagonpattern.glsl", "sm.glsl", "normal.glsl", "march.glsl"});
}

const char* const testScenes = R"(
void ball(in vec3 x, out vec2 s) { s = vec2(length(x) - 1., 2.); }
void slope(in vec3 x, out vec2 s) { s = vec2(dot(x, vec3(1., 2., 2.) / 3.) - .5, 1.); }
)";

TEST(ShaderLibrary, MarchFamily)
{
    // Rays along +z from (0, 0, v.x), starting at distance v.y, at most v.z steps;
    // v.w picks the instance. The result is (x.z, d, i, s.x) at the return.
    GlslProbe probe;
    probe.declarations = everyIncludedFunction() + testScenes +
                         "march(march_full, ball, x.z > 2.5, s.x)\n"
                         "march(march_capped, ball, x.z > 2.5, min(s.x, .01))\n";
    probe.body = "vec3 x; vec2 s; int i; float d = v.y;\n"
                 "if(v.w == 0.) march_full(x, vec3(0., 0., v.x), d, vec3(0., 0., 1.), int(v.z), i, s);\n"
                 "else march_capped(x, vec3(0., 0., v.x), d, vec3(0., 0., 1.), int(v.z), i, s);\n"
                 "result = vec4(x.z, d, float(i), s.x);";
    expectCases(probe, {
                           // A hit on the second point: i < N, d at the surface.
                           {{-3, 0, 50, 0}, {-1, 2, 1, 0}, within(1e-6f)},
                           // Starting inside: a hit at once.
                           {{0, 0, 50, 0}, {0, 0, 0, -1}, within(0)},
                           // Leaving by the exit expression, without a hit.
                           {{2, 0, 50, 0}, {3, 1, 1, 2}, within(1e-6f)},
                           // The steps run out: x and s of the last point, d one step beyond.
                           {{-3, 0, 100, 1}, {-2.01f, 1.0f, 100, 1.01f}, within(2e-5f)},
                           // Capped steps reach the surface after about 150 of them.
                           {{-3, 0.5f, 300, 1}, {-1, 2, 150, 0}, {2e-4f, 2e-4f, 1, 1e-4f}},
                       });

    GlslProbe fixed;
    fixed.declarations = "#define MARCH_EPSILON 1e-4\n" + libraryText({"march_fixed_step.glsl"}) + testScenes +
                         "march(march_fixed, ball)\n";
    fixed.body = "vec3 x; vec2 s; int i; float d = v.y;\n"
                 "march_fixed(x, vec3(0., 0., v.x), d, vec3(0., 0., 1.), int(v.z), i, s);\n"
                 "result = vec4(x.z, d, float(i), s.x);";
    expectCases(fixed, {
                           // Steps of 0.008, then the rest of the distance.
                           {{-1.02f, 0, 10, 0}, {-1, 0.02f, 3, 0}, {1e-6f, 1e-6f, 0, 1e-4f}},
                           // No exit test: the steps run out far behind the ball.
                           {{5, 0, 10, 0}, {5.072f, 0.08f, 10, 4.072f}, within(1e-5f)},
                       });
}

TEST(ShaderLibrary, ClearStepMarcherMatchesThePlainMarchBitForBit)
{
    // Rays in the xz plane from (v.x, 0, v.y) at angle v.z, at most v.w steps,
    // about the unit ball with steps of at most 0.01 and an exit above z = 2.5.
    // Beyond 1.02 from the centre the step is the limit; a ray there that does
    // not head back towards the ball stays there. The result is (d, i, s.x,
    // s.y) at the return, which must be the plain march's to the bit.
    const std::string rays = "vec3 x, o = vec3(v.x, 0., v.y), dir = vec3(cos(v.z), 0., sin(v.z));\n"
                             "vec2 s; int i; float d = 0.;\n";
    GlslProbe plain, clear;
    plain.declarations = "#define MARCH_EPSILON 1e-4\n" + libraryText({"march.glsl"}) + testScenes +
                         "march(march_plain, ball, x.z > 2.5, min(s.x, .01))\n";
    plain.body = rays + "march_plain(x, o, d, dir, int(v.w), i, s);\nresult = vec4(d, float(i), s);";
    clear.declarations = "#define MARCH_EPSILON 1e-4\n" + libraryText({"march_clear.glsl"}) + testScenes +
                         "march_clear(march_skipping, ball, x.z > 2.5, min(s.x, .01), .01, length(x) > 1.02,\n"
                         "    length(x) > 1.02 && dot(x, dir) >= 0.)\n";
    clear.body = rays + "march_skipping(x, o, d, dir, int(v.w), i, s);\nresult = vec4(d, float(i), s);";

    const float up = 1.5707964f;
    struct MarchCase {
        const char* what;
        Vec4 ray;
        int ends; // 0: a hit, 1: the exit test, 2: the steps run out
    };
    const std::vector<MarchCase> cases = {
        {"from clear space straight onto the ball", {-3, 0, 0, 400}, 0},
        {"starting inside the ball", {0, 0.5f, 0, 400}, 0},
        {"starting on the ball's shell, within the limit", {-1.015f, 0, 0, 400}, 0},
        {"passing just under the ball, then away and up to the exit", {-3, -2.17f, 0.35f, 2000}, 1},
        {"straight up beside the ball to the exit", {1.2f, -2, up, 1000}, 1},
        {"clear and heading away at once, out of steps", {2, 0, 0.2f, 30}, 2},
        {"clear and heading away at once, one step only", {2, 0, 0.2f, 1}, 2},
        {"towards the ball, out of steps before it", {-3, 0, 0, 50}, 2},
        {"grazing the ball, out of steps on the far side", {-3, 1.01f, 0, 450}, 2},
        {"from above the exit height", {0, 3, -0.3f, 100}, 1},
    };
    std::vector<Vec4> inputs;
    for (const MarchCase& c : cases)
        inputs.push_back(c.ray);
    const std::vector<Vec4> expected = evaluateGlsl(plain, inputs), actual = evaluateGlsl(clear, inputs);
    ASSERT_EQ(expected.size(), cases.size());
    ASSERT_EQ(actual.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        const Vec4& e = expected[k];
        const int steps = int(cases[k].ray[3]);
        // The table covers each way a march ends.
        EXPECT_EQ(e[1] == float(steps) ? 2 : e[2] < 1e-4f ? 0 : 1, cases[k].ends);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(std::bit_cast<uint32_t>(actual[k][c]), std::bit_cast<uint32_t>(e[c])) << "component " << c;
    }
}

TEST(ShaderLibrary, NormalFamilyAndNormalRow)
{
    // Forward differences of step v.w at v.xyz.
    GlslProbe family;
    family.declarations = everyIncludedFunction() + testScenes + "normal(ball_normal, ball)\nnormal(slope_normal, slope)\n";
    family.body = "vec3 n; slope_normal(v.xyz, n, v.w); vec3 m; ball_normal(v.xyz, m, v.w);"
                  "result = vec4(n.x, n.y, n.z, dot(m, normalize(v.xyz)));";
    const Vec4 tolerance = {2e-4f, 2e-4f, 2e-4f, 5e-6f};
    expectCases(family, {
                            {{0.6f, 0, 0.8f, 1e-3f}, {1 / 3.f, 2 / 3.f, 2 / 3.f, 1}, tolerance},
                            {{-0.2f, 0.4f, -4, 1e-2f}, {1 / 3.f, 2 / 3.f, 2 / 3.f, 1}, tolerance},
                        });

    // The library row takes the scene from the program.
    GlslProbe row;
    row.declarations = std::string("void normal(in vec3 x, out vec3 n, in float dx);\n") + testScenes +
                       "void scene(in vec3 x, out vec2 s) { slope(x, s); }\n";
    row.body = "normal(v.xyz, result.xyz, v.w);";
    row.rows = {29};
    expectCases(row, {{{0.6f, 0, 0.8f, 1e-3f}, {1 / 3.f, 2 / 3.f, 2 / 3.f, 0}, tolerance}});
}

TEST(ShaderLibrary, Coverage)
{
    // 36 pixels high: 1.5 pixels are w = 1/24.
    GlslProbe probe;
    probe.declarations = "uniform vec2 iResolution;\n" + libraryText({"sm.glsl"});
    probe.body = "result.x = sm(v.x);";
    probe.uniforms["iResolution"] = {64, 36};
    const float w = 1.5f / 36;
    expectCases(probe, {
                           {{-1, 0, 0, 0}, {1, 0, 0, 0}, within(0)},
                           {{-w, 0, 0, 0}, {1, 0, 0, 0}, within(1e-6f)},
                           {{-w / 2, 0, 0, 0}, {0.84375f, 0, 0, 0}, within(1e-6f)},
                           {{0, 0, 0, 0}, {0.5f, 0, 0, 0}, within(1e-6f)},
                           {{w / 2, 0, 0, 0}, {0.15625f, 0, 0, 0}, within(1e-6f)},
                           {{w, 0, 0, 0}, {0, 0, 0, 0}, within(1e-6f)},
                           {{1, 0, 0, 0}, {0, 0, 0, 0}, within(0)},
                       });
}

// ---------------------------------------------------------------------------
// Beat helpers

struct Segment {
    double t0, t1, b;
};
// The tempo map; the first segment also runs before 0, the last after its end.
const Segment tempoMap[] = {
    {-1e9, 25.7143, 0.535675}, {25.7143, 30.2426, 0.566}, {30.2426, 35.0426, 0.59995},
    {35.0426, 35.8321, 0.197375}, {35.8321, 1e9, 0.35715},
};

double smoothstepd(double e0, double e1, double x)
{
    x = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

const Segment& segmentAt(float t)
{
    for (const Segment& s : tempoMap)
        if (float(s.t0) <= t && t < float(s.t1))
            return s;
    return tempoMap[0];
}

// The pulse at show time t (a float, as the shaders receive it).
double pulse(float t)
{
    const Segment& s = segmentAt(t);
    double x = double(t) + 0.3 - std::max(s.t0, 0.0);
    double u = x - s.b * std::floor(x / s.b) - s.b / 2;
    double p = smoothstepd(-s.b / 12, 0, u) * (1 - smoothstepd(0, s.b / 4, u));
    if (s.t1 > 100)
        p *= 1 - smoothstepd(92.9749, 94.9749, t);
    return p;
}


TEST(ShaderLibrary, BeatIndexAndPulse)
{
    GlslProbe probe;
    probe.declarations = "void nbeats(in float time, out float n);\nvoid scale(in float time, out float s);\n";
    probe.body = "nbeats(v.x, result.x); scale(v.x, result.y);";
    probe.rows = {28, 34};
    // The pulse is computed in single precision from times whose last bit is up
    // to 7.6e-6 s (1e-6 s below 16 s), on flanks that rise by up to 50 per second.
    auto at = [](float time, float n, double s) {
        return Case{{time, 0, 0, 0}, {n, float(s), 0, 0}, {0, time < 16 ? 5e-5f : 5e-4f, 0, 0}};
    };
    std::vector<Case> cases = {
        at(0, 0, 0.8546682), // on the falling side of a pulse
        at(12, 22, pulse(12)),
        at(25.7142f, 48, pulse(25.7142f)),
        at(25.7143f, 0, pulse(25.7143f)), // segment 2 begins
        at(28, 4, pulse(28)),
        at(33, 5, pulse(33)),
        at(35.5f, 2, pulse(35.5f)),
        at(35.8321f, 0, 0), // segment 5 begins
        // Peaks, 0.3 s before the middle of a beat.
        at(0.503513f, 1, 1),
        at(1.039187f, 2, 1),
        at(36.067825f, 1, 1),
        at(36.424975f, 2, 1),
        at(93.9749f, 163, pulse(93.9749f)), // fading out
        at(94.9749f, 166, 0),               // faded out; the count goes on
        at(std::nextafter(100.1178f, 0.f), 180, 0),
        // Past the end of the map segment 5 goes on, with the pulse faded out.
        at(100.1178f, 180, 0),
        at(101, 182, 0),
        // Before 0 segment 1 goes on backwards.
        at(-0.5f, -1, pulse(-0.5f)),
    };
    // Every 0.37 s of the show; a count within a hair of a half may round either way.
    for (float time = 0; time < 101; time += 0.37f) {
        const Segment& s = segmentAt(time);
        double n = (double(time) - std::max(s.t0, 0.0)) / s.b;
        cases.push_back(at(time, float(std::round(n)), pulse(time)));
        if (std::abs(n - std::floor(n) - 0.5) < 1e-3)
            cases.back().tolerance[0] = 1;
    }
    expectCases(probe, cases);
}

} // namespace
