/*
 * Reads the show's shader rows as text for tests. One function reshapes a row into probe
 * declarations. The others pull an array's numbers out as tokens, group them four at a time into
 * segments, and check those segments as closed loops, reporting through gtest expectations.
 */
#include "tests/support/row_text.h"

#include "gpu/shader_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>

std::string rowTextForProbe(int row)
{
    std::string text = shaderTable[row].source;
    const std::string version = "#version 130\n";
    EXPECT_EQ(text.compare(0, version.size(), version), 0) << "row " << row;
    text.erase(0, version.size());
    const std::string entry = "void main()";
    // Only the first "void main()" is renamed.
    const size_t main = text.find(entry);
    EXPECT_NE(main, std::string::npos) << "row " << row << " has no main";
    if (main != std::string::npos)
        text.replace(main, entry.size(), "void sceneMain()");
    return text;
}

std::vector<std::string> rowArrayTokens(int row, const std::string& head)
{
    const std::string text = shaderTable[row].source;
    size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << "row " << row << " carries no " << head;
    if (at == std::string::npos)
        return {};
    at += head.size();
    const size_t end = text.find(");", at);
    std::vector<std::string> tokens;
    std::string token;
    bool comment = false;
    // Commas, spaces and newlines split tokens, and everything from "//" to the end of its line is
    // skipped: "0.1, -0.2 // tip\n 0.3" gives 0.1, -0.2 and 0.3.
    for (size_t i = at; i < end; ++i) {
        const char ch = text[i];
        if (ch == '\n')
            comment = false;
        else if (ch == '/' && text[i + 1] == '/')
            comment = true;
        if (comment || ch == ',' || ch == ' ' || ch == '\n') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += ch;
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

std::vector<OutlineSegment> segmentsOf(const std::vector<std::string>& tokens)
{
    std::vector<OutlineSegment> segments;
    // Up to three tokens left over are dropped, so nine tokens give two segments.
    for (size_t i = 0; i + 3 < tokens.size(); i += 4)
        segments.push_back({std::strtof(tokens[i].c_str(), nullptr), std::strtof(tokens[i + 1].c_str(), nullptr),
                            std::strtof(tokens[i + 2].c_str(), nullptr), std::strtof(tokens[i + 3].c_str(), nullptr)});
    return segments;
}

std::vector<int> outlineLoops(const std::vector<OutlineSegment>& segments)
{
    std::vector<int> loops;
    size_t first = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const OutlineSegment& s = segments[i];
        SCOPED_TRACE("segment " + std::to_string(i));
        // Continuity is checked only inside a loop; a new loop's first segment need not start
        // where the last one ended.
        if (i > first) {
            EXPECT_EQ(s.x1, segments[i - 1].x2);
            EXPECT_EQ(s.y1, segments[i - 1].y2);
        }
        EXPECT_FALSE(s.x1 == s.x2 && s.y1 == s.y2) << "zero length";
        for (float x : {s.x1, s.x2})
            EXPECT_TRUE(x >= -0.5f && x <= 0.5f) << x;
        for (float y : {s.y1, s.y2})
            EXPECT_TRUE(y >= -0.145f && y <= 0.145f) << y;
        // A loop ends with the segment that returns to its first point.
        if (s.x2 == segments[first].x1 && s.y2 == segments[first].y1) {
            // A square of four segments whose fourth ends at the first's start pushes 4, and the
            // next loop starts at index 4. The comparison is exact, so a point must be written
            // with the same digits each time.
            loops.push_back(int(i - first + 1));
            first = i + 1;
        }
    }
    EXPECT_EQ(first, segments.size()) << "the last loop is not closed";
    return loops;
}
