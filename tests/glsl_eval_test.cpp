// The harness that evaluates GLSL functions on the GPU: its results must be
// full 32-bit floats, in input order, with rows and uniforms linked in.

#include "tests/support/glsl_eval.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GlslEval, ReturnsFullPrecisionResultsInInputOrder)
{
    GlslProbe probe;
    probe.declarations = "void affine(in vec4 x, out vec4 y) { y = x * 3. + vec4(0.125); }\n";
    probe.body = "affine(v, result);";
    std::vector<Vec4> inputs;
    // The w component sits near one million, so a result read back at less than 32-bit float
    // precision would not match the CPU's value.
    for (int i = 0; i < 2500; ++i) // more than one texture row
        inputs.push_back({float(i), 1.0f / float(i + 1), -float(i) * 1e-3f, 1e6f + float(i)});
    std::vector<Vec4> results = evaluateGlsl(probe, inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_EQ(results[i][c], inputs[i][c] * 3.0f + 0.125f) << i << "," << c;
}

TEST(GlslEval, LinksShaderRowsAndSetsUniforms)
{
    GlslProbe probe;
    probe.declarations = "uniform vec2 iResolution;\nvoid smoothmin(in float a, in float b, in float k, out float dst);\n";
    probe.body = "float m; smoothmin(v.x, v.y, 10., m); result = vec4(m, iResolution, 0.);";
    // The probe only declares smoothmin, so the program links only if row 35 supplies its
    // definition.
    probe.rows = {35};
    probe.uniforms["iResolution"] = {320.0f, 180.0f};
    std::vector<Vec4> results = evaluateGlsl(probe, {{1.0f, 50.0f, 0, 0}, {7.0f, -2.0f, 0, 0}});
    ASSERT_EQ(results.size(), 2u);
    // A smooth minimum lies at or below the plain one: min(1, 50) = 1 and min(7, -2) = -2, so only
    // upper bounds are checked.
    EXPECT_LE(results[0][0], 1.0f);
    EXPECT_LE(results[1][0], -2.0f);
    EXPECT_EQ(results[0][1], 320.0f);
    EXPECT_EQ(results[0][2], 180.0f);
}

TEST(GlslEval, ReportsCompileErrorsAsFailures)
{
    GlslProbe probe;
    probe.body = "result = undefinedThing;";
    testing::TestPartResultArray failures;
    {
        // The fake reporter catches the failure evaluateGlsl raises, so this test does not fail,
        // and the failure can be counted once the scope ends.
        testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_TRUE(evaluateGlsl(probe, {{0, 0, 0, 0}}).empty());
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("undefinedThing"), std::string::npos);
}

} // namespace
