// Scene "Cube Sausage" (row 45): which grid cells of the tube hold an object
// and in which colour. The test walks the cell centres of twelve cross
// sections and compares the row's world with a CPU model of the ring: eight
// sectors, each with a lump of radius 0.1 + 0.1 r.x around the point at the
// ring radius displaced by 0.1 (r.y, r.z). The model takes its noise values
// (r and the ring's turn v) from the row's own lfnoise on the GPU, since no CPU
// sine reproduces the bits that rand multiplies up.

#include "tests/scene_row_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int cubeSausageRow = 45;
constexpr double pi = 3.14159265358979323846;

struct CellModel {
    bool decided = false; // false on a sector border or a lump's edge
    bool occupied = false;
    int sector = 0;       // -4 to 3
};

// The model of one cell whose centre (in the tube's turned and scrolled frame)
// is (y, z), with the cross section's noise r = (r.x, r.y, r.z) and turn v.
CellModel modelCell(double y, double z, const Vec4& noise, double ringRadius)
{
    const double v = noise[3];
    const double qx = y * std::cos(v) - z * std::sin(v), qy = y * std::sin(v) + z * std::cos(v);
    const double theta = std::atan2(qy, qx);
    const double div = pi / 4;
    const double p = theta - div * std::floor(theta / div) - div / 2;
    const double thetaj = theta - p;
    const double mx = ringRadius * std::cos(thetaj) + 0.1 * noise[1], my = ringRadius * std::sin(thetaj) + 0.1 * noise[2];
    const double d = std::hypot(qx - mx, qy - my) - 0.1 - 0.1 * noise[0];
    CellModel cell;
    cell.decided = std::abs(p) < div / 2 - 1e-4 && std::abs(d) > 2e-4;
    cell.occupied = d < 0;
    cell.sector = int(std::floor(thetaj / div));
    return cell;
}

// Only the cells whose centres lie inside their own sector's lump hold an
// object; the others hold nothing, and the floor is what the world finds there.
// The lumps sit on a ring of radius 0.21, widened to 0.27 at a pulse's peak.
// An object's material is 2 + (sector + beat) mod 4, within 2 to 5 also for the
// negative sector indices.
TEST(CubeSausage, CellsHoldObjectsInsideTheirSectorsLump)
{
    struct Case {
        float beats, pulse, time;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 3.3f}, {66, 1, 7.7f}, {3, 0.5f, 15.0f}, {143, 0, 22.8f}};
    size_t negativeSectorObjects = 0;
    std::set<float> materials;
    for (const Case& c : cases) {
        const double ringRadius = (0.7 + 0.2 * c.pulse) * 0.3;
        const double otherRadius = c.pulse < 0.5f ? 0.27 : 0.21;

        // The noise of each cross section, at its cells' centres along x.
        std::vector<Vec4> sections;
        for (int n = -6; n < 6; ++n)
            sections.push_back({0.025f + 0.05f * float(n), 0, 0, 0});
        std::vector<Vec4> noise = evaluateGlsl(
            sceneProbe(cubeSausageRow, c.beats, c.pulse, c.time, "",
                       "lfnoise(vec2(v.x - .5 * iTime), result.x);\n"
                       "lfnoise(vec2(2. * v.x + 1337. - 1.1 * iTime), result.y);\n"
                       "lfnoise(vec2(2. * v.x + 2337. - .2 * iTime), result.z);\n"
                       "lfnoise(vec2(v.x - 1.1 * iTime), result.w); result.w += v.x;"),
            sections);
        ASSERT_EQ(noise.size(), sections.size());

        // The cell centres, turned back into the world, above the floor.
        std::vector<Vec4> points;
        std::vector<CellModel> cells;
        size_t radiusMatters = 0;
        for (size_t s = 0; s < sections.size(); ++s)
            for (int j = -13; j < 13; ++j)
                for (int k = -13; k < 13; ++k) {
                    const double y = 0.025 + 0.05 * j, z = 0.025 + 0.05 * k;
                    CellModel cell = modelCell(y, z, noise[s], ringRadius);
                    const double x = double(sections[s][0]) + 0.1 * double(c.time);
                    const double phi = 0.1 * x - double(c.time);
                    const double wy = y * std::cos(phi) + z * std::sin(phi), wz = -y * std::sin(phi) + z * std::cos(phi);
                    if (!cell.decided || wz < 0.01)
                        continue;
                    if (modelCell(y, z, noise[s], otherRadius).occupied != cell.occupied)
                        ++radiusMatters;
                    points.push_back({float(x), float(wy), float(wz), 0});
                    cells.push_back(cell);
                }
        EXPECT_GE(radiusMatters, 50u) << "the ring radius decides for enough cells";

        std::vector<Vec4> world = sceneAt(cubeSausageRow, c.beats, c.pulse, c.time, points);
        ASSERT_EQ(world.size(), points.size());
        size_t objects = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string where = "beat " + std::to_string(c.beats) + " pulse " + std::to_string(c.pulse) +
                                      " time " + std::to_string(c.time) + " cell at (" + std::to_string(points[i][0]) +
                                      ", " + std::to_string(points[i][1]) + ", " + std::to_string(points[i][2]) + ")";
            if (!cells[i].occupied) {
                EXPECT_EQ(world[i][1], 0.0f) << where << ": an empty cell holds material " << world[i][1];
                continue;
            }
            ++objects;
            const int index = ((cells[i].sector + int(c.beats)) % 4 + 4) % 4;
            EXPECT_LT(world[i][0], 0.0f) << where;
            // At the centre the cube (or sphere) is deeper than its bars, except
            // for the smallest objects (rd near 0), where the cube and the bars
            // of the next colour coincide and the bars win the tie.
            const bool smallest = std::abs(world[i][0] + 0.002f) < 1e-6f;
            if (smallest && world[i][1] == float(2 + (index + 1) % 4))
                continue;
            EXPECT_EQ(world[i][1], float(2 + index)) << where << " in sector " << cells[i].sector;
            materials.insert(world[i][1]);
            if (cells[i].sector < 0)
                ++negativeSectorObjects;
        }
        EXPECT_GE(objects, 100u);
    }
    EXPECT_EQ(materials, (std::set<float>{2, 3, 4, 5}));
    EXPECT_GE(negativeSectorObjects, 100u);
}

// Whatever the tube does, the world's materials are the floor's 0 and the
// objects' 2 to 5, inside the tube and all around it.
TEST(CubeSausage, MaterialsAreFloorOrTwoToFive)
{
    std::vector<Vec4> points;
    for (int i = -4; i <= 4; ++i)
        for (int j = -30; j <= 30; ++j)
            for (int k = 0; k <= 30; ++k)
                points.push_back({0.0371f * float(i), 0.0213f * float(j), 0.0197f * float(k), 0});
    for (float beats : {64.0f, 101.0f, 144.0f}) {
        std::vector<Vec4> world = sceneAt(cubeSausageRow, beats, beats == 101.0f ? 1.0f : 0.0f, beats / 7.0f, points);
        ASSERT_EQ(world.size(), points.size());
        size_t objects = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            float m = world[i][1];
            EXPECT_TRUE(m == 0 || m == 2 || m == 3 || m == 4 || m == 5) << "material " << m;
            if (m != 0)
                ++objects;
        }
        EXPECT_GE(objects, 100u);
    }
}

} // namespace
