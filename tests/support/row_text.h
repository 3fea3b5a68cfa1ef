#pragma once

// Reading the show's own shader rows from tests: a row's text ready to be
// carried by a probe, and the numbers of the point lists a row holds.

#include <string>
#include <vector>

// Row `row` without its version line and with its main renamed to sceneMain,
// so that a probe can carry it in its declarations and call its functions
// from its own main.
std::string rowTextForProbe(int row);

// The numbers of the array that starts with `head` in row `row` (for example
// "const float path[npts] = float[npts]("), as written and in order, without
// the comments between them. Fails the test when the row has no such array.
std::vector<std::string> rowArrayTokens(int row, const std::string& head);

// One segment of a point list: four numbers of its array.
struct OutlineSegment {
    float x1, y1, x2, y2;
};

std::vector<OutlineSegment> segmentsOf(const std::vector<std::string>& tokens);

// Checks what every point list of the show keeps: each segment starts where
// the one before it ends, none has zero length, every point lies within
// [-0.5, 0.5] x [-0.145, 0.145], and the last loop closes. Returns the number
// of segments of each closed loop, in order.
std::vector<int> outlineLoops(const std::vector<OutlineSegment>& segments);
