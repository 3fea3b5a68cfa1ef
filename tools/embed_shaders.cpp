// Build-time tool: turns the show's tables into C++.
//
// The row list (rows.txt: row number and file of every shader row, plus
// further named sources) and the program table and timeline (programs.txt)
// are the one place where these facts are written. This tool checks them
// against each other and writes
//   - a header with every count, the program numbers, each program's rows and
//     uniform names and the timeline, as constants the host code and its
//     static_asserts build on;
//   - a source file with every row's text (its includes pasted in, see
//     gpu/shader_text.h), the line map of each row for compile logs, the
//     shader and program tables, the texts of included files that are not in
//     the shader folder (for rows read at run time), and the named sources.
// A mistake in the tables fails the build with file, line and both sides of
// the mismatch; a program that never plays is named in a warning.
//
// The tool also holds the one list of the uniforms the host sets, pass by
// pass (hostPasses below): each program binds every uniform of the passes
// that draw with it and none that the host never sets, and the header gives
// the host the names it sets them by.
//
// With --es first, the same two files hold the tables in GLSL ES 3.00 for
// WebGL2: one row per program, its rows joined (see namespace es below).
//
// Usage: embed_shaders [--es] <shader root> <rows.txt> <programs.txt> <output .cpp> <output .h> [<include dir>...]

#include "gpu/shader_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "embed_shaders: " << message << "\n";
    std::exit(1);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of a table line; a word in double quotes may hold blanks.
std::vector<std::string> wordsOf(const std::string& line, const std::string& where)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        i = line.find_first_not_of(" \t\r", i);
        if (i == std::string::npos)
            break;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                fail(where + ": missing closing quote");
            words.push_back(line.substr(i, close - i + 1));
            i = close + 1;
        } else {
            size_t end = line.find_first_of(" \t\r", i);
            words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end;
        }
        if (i == std::string::npos)
            break;
    }
    return words;
}

bool isIdentifier(const std::string& word)
{
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])))
        return false;
    for (char ch : word)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_')
            return false;
    return true;
}

bool isCount(const std::string& word, int& value)
{
    if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(word);
    return true;
}

struct Row {
    int number;
    std::string name; // the file name without folder and extension
    std::string file; // relative to the shader root
    std::string where;
    ExpandedText text;
};

struct Program {
    int number;
    std::string name;
    std::string where;
    std::vector<int> rows;
    std::vector<std::string> uniforms;
    std::vector<std::string> uniformWhere; // the "uniforms" line that lists each
    bool rowsGiven = false;
    bool uniformsGiven = false;
};

struct Scene {
    std::string name;       // with its quotes
    std::string startTime;  // as written
    double start;
    int program;
    std::string where;
    std::string programName = {};
};

struct Tables {
    std::vector<Row> rows;
    std::vector<std::pair<std::string, ExpandedText>> namedSources;
    std::vector<Program> programs;
    std::vector<Scene> scenes;
};

std::string describe(const Row& row)
{
    return "row " + std::to_string(row.number) + " \"" + row.name + "\" (" + row.file + ")";
}

std::string describe(const Program& program)
{
    return "program " + std::to_string(program.number) + " \"" + program.name + "\"";
}

void readRows(const fs::path& manifest, const IncludeSearch& search, const fs::path& root, Tables& tables)
{
    std::istringstream lines(readFile(manifest));
    std::string line;
    int number = 0;
    std::map<std::string, std::string> names;
    while (std::getline(lines, line)) {
        ++number;
        std::string where = manifest.filename().string() + ":" + std::to_string(number);
        std::vector<std::string> words = wordsOf(line, where);
        if (words.empty() || words[0][0] == '#')
            continue;
        const bool named = words[0] == "source";
        if (words.size() != (named ? 3u : 2u))
            fail(where + ": expected \"<row> <file>\" or \"source <name> <file>\"");
        const std::string& file = words.back();
        ExpandedText text;
        std::string error;
        if (!fs::exists(root / file))
            fail(where + ": " + (root / file).string() + " not found");
        if (!expandShaderText(root / file, file, search, text, error))
            fail(error);
        if (named) {
            tables.namedSources.emplace_back(words[1], text);
            continue;
        }
        int row = -1;
        if (!isCount(words[0], row))
            fail(where + ": \"" + words[0] + "\" is not a row number");
        if (row != static_cast<int>(tables.rows.size()))
            fail(where + ": rows must be listed in order without gaps, expected row " +
                 std::to_string(tables.rows.size()));
        std::string name = fs::path(file).stem().string();
        if (!isIdentifier(name))
            fail(where + ": the file name \"" + name + "\" cannot name a row: use letters, digits and _");
        if (names.count(name))
            fail(where + ": row name \"" + name + "\" of " + file + " is taken already by " + names[name]);
        names[name] = where;
        tables.rows.push_back({row, name, file, where, text});
    }
    if (tables.rows.empty())
        fail(manifest.string() + ": no rows");
}

// A uniform name or a range of them: "iFader0..7" stands for iFader0,
// iFader1, ... iFader7, which share the head "iFader".
struct UniformWord {
    std::string head;
    int first = 0, last = -1; // last < 0: no range, head is the name
    std::vector<std::string> names;
};

UniformWord uniformWord(const std::string& word, const std::string& where)
{
    UniformWord parsed;
    size_t dots = word.find("..");
    if (dots == std::string::npos) {
        parsed.head = word;
        parsed.names.push_back(word);
    } else {
        std::string head = word.substr(0, dots);
        size_t digits = head.find_last_not_of("0123456789") + 1;
        if (digits == head.size() || !isCount(head.substr(digits), parsed.first) ||
            !isCount(word.substr(dots + 2), parsed.last) || parsed.last <= parsed.first)
            fail(where + ": \"" + word + "\" is no uniform range; write for example iFader0..7");
        parsed.head = head.substr(0, digits);
        for (int k = parsed.first; k <= parsed.last; ++k)
            parsed.names.push_back(parsed.head + std::to_string(k));
    }
    for (const std::string& name : parsed.names)
        if (!isIdentifier(name))
            fail(where + ": \"" + name + "\" is not a uniform name");
    return parsed;
}

void addUniforms(const std::string& word, const std::string& where, Program& program)
{
    for (const std::string& name : uniformWord(word, where).names) {
        for (const std::string& listed : program.uniforms)
            if (listed == name)
                fail(where + ": " + describe(program) + " lists uniform " + name + " twice");
        program.uniforms.push_back(name);
        program.uniformWhere.push_back(where);
    }
}

// What the host sets in each of its passes: the one list of the uniforms it
// sets. The header names each of them in a namespace of its pass
// (scenePass::iTime, finalOutputPass::iDial[3], ...), and the host sets
// uniforms only by those names, so that it cannot set one this list lacks.
struct HostPass {
    const char* name;      // as the messages tell it
    const char* space;     // the namespace of its names in the header
    const char* program;   // the program it draws with; null: the program of each scene
    std::vector<std::string> uniforms; // as programs.txt writes them
};

const HostPass hostPasses[] = {
    {"the scene pass", "scenePass", nullptr, {"iTime", "iResolution", "iFader0..7"}},
    {"the post-process pass", "postProcessPass", "postProcess", {"iResolution", "iFSAA", "iChannel0", "iTime"}},
    {"the text overlay pass", "textOverlayPass", "textOverlay",
     {"iResolution", "iFontWidth", "iTime", "iChannel0", "iFont", "iFSAA"}},
    {"the final output pass", "finalOutputPass", "finalOutput",
     {"iShowDebugInfo", "iResolution", "iFontWidth", "iTime", "iChannel0", "iFont", "iFader0..7", "iDial0..7"}},
    {"the loading bar", "loadingBarPass", "loadingBar", {"iResolution", "iProgress"}},
};

std::vector<std::string> namesOf(const HostPass& pass)
{
    std::vector<std::string> names;
    for (const std::string& word : pass.uniforms)
        for (const std::string& name : uniformWord(word, "embed_shaders").names)
            names.push_back(name);
    return names;
}

std::string joined(const std::vector<std::string>& words, const char* between)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : between) + word;
    return text;
}

void readPrograms(const fs::path& file, Tables& tables)
{
    std::map<std::string, int> rowNumbers;
    for (const Row& row : tables.rows)
        rowNumbers[row.name] = row.number;
    const std::string rowsFile = "rows.txt";

    std::istringstream lines(readFile(file));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string where = file.filename().string() + ":" + std::to_string(number);
        std::vector<std::string> words = wordsOf(line, where);
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& key = words[0];
        if (key == "program") {
            int program = -1;
            if (words.size() != 3 || !isCount(words[1], program) || !isIdentifier(words[2]))
                fail(where + ": expected \"program <number> <name>\"");
            if (program != static_cast<int>(tables.programs.size()))
                fail(where + ": programs must be listed in order without gaps, expected program " +
                     std::to_string(tables.programs.size()));
            for (const Program& other : tables.programs)
                if (other.name == words[2])
                    fail(where + ": program name \"" + words[2] + "\" is taken already by " + describe(other) +
                         " (" + other.where + ")");
            tables.programs.push_back({program, words[2], where, {}, {}, {}});
        } else if (key == "rows" || key == "uniforms") {
            if (tables.programs.empty())
                fail(where + ": \"" + key + "\" before the first \"program\" line");
            Program& program = tables.programs.back();
            // Further lines of the same kind continue the list.
            (key == "rows" ? program.rowsGiven : program.uniformsGiven) = true;
            for (size_t k = 1; k < words.size(); ++k) {
                if (key == "uniforms") {
                    addUniforms(words[k], where, program);
                    continue;
                }
                auto row = rowNumbers.find(words[k]);
                if (row == rowNumbers.end())
                    fail(where + ": " + describe(program) + " attaches row \"" + words[k] + "\", which " + rowsFile +
                         " does not list (rows are named after their files: lib/add.frag is add)");
                for (int listed : program.rows)
                    if (listed == row->second)
                        fail(where + ": " + describe(program) + " attaches row \"" + words[k] + "\" twice");
                program.rows.push_back(row->second);
            }
        } else if (key == "scene") {
            if (words.size() != 4 || words[1].size() < 3 || words[1][0] != '"')
                fail(where + ": expected scene \"<name>\" <start time> <program name>");
            Scene scene{words[1], words[2], 0.0, -1, where};
            std::string time = words[2];
            const bool single = !time.empty() && time.back() == 'f';
            if (single)
                time.pop_back();
            char* end = nullptr;
            scene.start = time.empty() ? -1.0 : std::strtod(time.c_str(), &end);
            if (time.empty() || *end != '\0' || time.find_first_not_of("0123456789.") != std::string::npos ||
                time.find('.') == std::string::npos)
                fail(where + ": \"" + words[2] + "\" is no start time; write seconds like 12.0, or 35.8321f " +
                     "for a single-precision time");
            if (single)
                scene.start = double(float(scene.start));
            if (tables.scenes.empty() && scene.start != 0.0)
                fail(where + ": the first scene starts at 0.0, not at " + words[2]);
            if (!tables.scenes.empty() && scene.start <= tables.scenes.back().start)
                fail(where + ": scene " + scene.name + " starts at " + words[2] + ", not after scene " +
                     tables.scenes.back().name + " (" + tables.scenes.back().startTime + ", " +
                     tables.scenes.back().where + ")");
            scene.programName = words[3];
            for (const Scene& other : tables.scenes)
                if (other.name == scene.name)
                    fail(where + ": scene " + scene.name + " is listed twice (" + other.where + ")");
            tables.scenes.push_back(scene);
        } else {
            fail(where + ": expected a \"program\", \"rows\", \"uniforms\" or \"scene\" line, not \"" + key + "\"");
        }
    }
    if (tables.programs.empty())
        fail(file.string() + ": no programs");
    if (tables.scenes.empty())
        fail(file.string() + ": no scenes");
    // A scene may name a program listed further down.
    for (Scene& scene : tables.scenes) {
        for (const Program& program : tables.programs)
            if (program.name == scene.programName)
                scene.program = program.number;
        if (scene.program < 0)
            fail(scene.where + ": scene " + scene.name + " is drawn by program \"" + scene.programName + "\", which " +
                 file.filename().string() + " does not list");
    }
    for (const Program& program : tables.programs) {
        if (!program.rowsGiven || program.rows.empty())
            fail(program.where + ": " + describe(program) + " has no \"rows\" line");
        if (program.rows.size() > 255 || program.uniforms.size() > 255)
            fail(program.where + ": " + describe(program) + " has more than 255 rows or uniforms");
    }
    for (const Row& row : tables.rows) {
        bool attached = false;
        for (const Program& program : tables.programs)
            for (int listed : program.rows)
                attached = attached || listed == row.number;
        if (!attached)
            fail(row.where + ": " + describe(row) + " is attached by no program of " + file.filename().string());
    }
}

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    for (const std::string& listed : list)
        if (listed == name)
            return true;
    return false;
}

// Each program against the passes of the host that draw with it: it binds
// every uniform they set, and none that the host never sets. A program that
// no pass draws with never plays: the build goes on and says so.
void checkPasses(const Tables& tables, const fs::path& file)
{
    const std::string tableFile = file.filename().string();
    std::vector<std::vector<const HostPass*>> drawnBy(tables.programs.size());
    std::vector<const Scene*> firstScene(tables.programs.size(), nullptr);
    std::vector<std::string> hostSets; // every name any pass sets
    for (const HostPass& pass : hostPasses) {
        for (const std::string& name : namesOf(pass))
            if (!contains(hostSets, name))
                hostSets.push_back(name);
        if (!pass.program) {
            for (const Scene& scene : tables.scenes) {
                std::vector<const HostPass*>& passes = drawnBy[size_t(scene.program)];
                if (passes.empty() || passes.back() != &pass) {
                    passes.push_back(&pass);
                    firstScene[size_t(scene.program)] = &scene;
                }
            }
            continue;
        }
        const Program* drawn = nullptr;
        for (const Program& program : tables.programs)
            if (program.name == pass.program)
                drawn = &program;
        if (!drawn)
            fail(tableFile + ": " + pass.name + " draws with program \"" + pass.program + "\", which " + tableFile +
                 " does not list");
        drawnBy[size_t(drawn->number)].push_back(&pass);
    }

    for (const Program& program : tables.programs) {
        const std::vector<const HostPass*>& passes = drawnBy[size_t(program.number)];
        std::vector<std::string> sets;
        std::string told;
        for (const HostPass* pass : passes) {
            for (const std::string& name : namesOf(*pass))
                sets.push_back(name);
            told += (told.empty() ? "" : "; ") + std::string(pass->name) + " sets " + joined(pass->uniforms, " ");
        }
        for (size_t k = 0; k < program.uniforms.size(); ++k) {
            const std::string& name = program.uniforms[k];
            if (!contains(passes.empty() ? hostSets : sets, name))
                fail(program.uniformWhere[k] + ": " + describe(program) + " binds " + name +
                     ", which the host never sets" + (passes.empty() ? "" : " for it (" + told + ")"));
        }
        for (const HostPass* pass : passes) {
            std::vector<std::string> missing;
            for (const std::string& name : namesOf(*pass))
                if (!contains(program.uniforms, name))
                    missing.push_back(name);
            if (missing.empty())
                continue;
            const Scene* scene = firstScene[size_t(program.number)];
            fail((program.uniformWhere.empty() ? program.where : program.uniformWhere.front()) + ": " +
                 describe(program) + " does not bind " + joined(missing, ", ") + ", which " + pass->name + " sets" +
                 (pass->program ? std::string() : " for scene " + scene->name + " (" + scene->where + ")"));
        }
    }

    for (const Program& program : tables.programs)
        if (drawnBy[size_t(program.number)].empty())
            std::cerr << "embed_shaders: " << program.where << ": warning: " << describe(program)
                      << " is drawn by no scene of the timeline and by no pass: it never plays\n";
}

// Writes text as a C++ string literal, one source line per line.
void writeLiteral(std::ostream& out, const std::string& text)
{
    out << "    \"";
    for (char ch : text) {
        switch (ch) {
        case '\n': out << "\\n\"\n    \""; break;
        case '\\': out << "\\\\"; break;
        case '"': out << "\\\""; break;
        case '\t': out << "\\t"; break;
        case '\r': break;
        default: out << ch;
        }
    }
    out << "\"";
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char ch : text)
        out += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
    return out + "\"";
}

std::string header(const Tables& tables)
{
    std::ostringstream out;
    out << "// Generated by embed_shaders from shaders/rows.txt and shaders/programs.txt; do not edit.\n"
           "#pragma once\n\n#include <cstdint>\n\n";
    out << "constexpr int shaderCount = " << tables.rows.size() << ";\n";
    out << "constexpr int programCount = " << tables.programs.size() << ";\n";
    out << "constexpr int sceneCount = " << tables.scenes.size() << ";\n\n";

    out << "// Each row's file, relative to shaders/, and its name (the file name\n"
           "// without folder and extension).\n";
    out << "inline constexpr const char* shaderRowFiles[shaderCount] = {\n";
    for (const Row& row : tables.rows)
        out << "    " << quoted(row.file) << ",\n";
    out << "};\ninline constexpr const char* shaderRowNames[shaderCount] = {\n";
    for (const Row& row : tables.rows)
        out << "    " << quoted(row.name) << ",\n";
    out << "};\n\n";

    out << "// Program numbers of the program table.\nenum ProgramNumber {\n";
    for (const Program& program : tables.programs)
        out << "    " << program.name << "Program = " << program.number << ",\n";
    out << "};\n\n";

    out << "// Each program's rows in attach order and the uniforms the host sets, in order.\n";
    for (const Program& program : tables.programs) {
        out << "inline constexpr uint16_t " << program.name << "Rows[] = {";
        for (size_t k = 0; k < program.rows.size(); ++k)
            out << (k ? ", " : "") << program.rows[k] << " /* " << tables.rows[size_t(program.rows[k])].name
                << " */";
        out << "};\n";
        out << "inline constexpr const char* " << program.name << "UniformNames[] = {";
        for (size_t k = 0; k < program.uniforms.size(); ++k)
            out << (k ? ", " : "") << quoted(program.uniforms[k]);
        if (program.uniforms.empty())
            out << "nullptr";
        out << "};\n";
    }
    out << "\nstruct ProgramSource {\n    const char* name;\n    const uint16_t* rows;\n    int rowCount;\n"
           "    const char* const* uniforms;\n    int uniformCount;\n};\n\n";
    out << "inline constexpr ProgramSource programSources[programCount] = {\n";
    for (const Program& program : tables.programs)
        out << "    {" << quoted(program.name) << ", " << program.name << "Rows, " << program.rows.size() << ", "
            << program.name << "UniformNames, " << program.uniforms.size() << "},\n";
    out << "};\n\n";

    out << "// The uniforms the host sets in each of its passes (embed_shaders' list of\n"
           "// them): the programs a pass draws with bind each one, and no program binds\n"
           "// one that its passes do not set. The host sets uniforms by these names;\n"
           "// a range is an array in its order (iFader[3] is \"iFader3\").\n";
    for (const HostPass& pass : hostPasses) {
        out << "namespace " << pass.space << " {\n";
        for (const std::string& word : pass.uniforms) {
            const UniformWord parsed = uniformWord(word, "embed_shaders");
            if (parsed.last < 0) {
                out << "inline constexpr const char " << parsed.head << "[] = " << quoted(parsed.head) << ";\n";
                continue;
            }
            out << "inline constexpr const char* const " << parsed.head << "[" << parsed.names.size() << "] = {";
            for (size_t k = 0; k < parsed.names.size(); ++k)
                out << (k ? ", " : "") << quoted(parsed.names[k]);
            out << "};\n";
        }
        out << "} // namespace " << pass.space << "\n";
    }
    out << "\n";

    out << "// One scene of the show: its name, when it starts (seconds of show time)\n"
           "// and which program draws it. It is shown until the next scene starts.\n"
           "struct TimelineScene {\n    const char* name;\n    double startTime;\n    int program;\n};\n\n";
    out << "inline constexpr TimelineScene timeline[sceneCount] = {\n";
    for (const Scene& scene : tables.scenes) {
        const std::string& time = scene.startTime;
        const std::string start = time.back() == 'f' ? "double(" + time + ")" : time;
        out << "    {" << scene.name << ", " << start << ", " << tables.programs[size_t(scene.program)].name
            << "Program},\n";
    }
    out << "};\n";
    return out.str();
}

std::string source(const Tables& tables, const std::vector<std::pair<std::string, std::string>>& includes)
{
    std::ostringstream out;
    out << "// Generated by embed_shaders from shaders/rows.txt and shaders/programs.txt; do not edit.\n\n"
           "#include \"gpu/shader_tables.h\"\n\n";
    out << "namespace {\n\n";
    for (const Row& row : tables.rows) {
        out << "const SourceLines row" << row.number << "Lines[] = {";
        for (const SourceLines& lines : row.text.lines)
            out << "{" << lines.firstLine << ", " << quoted(lines.file) << ", " << lines.fileLine << "}, ";
        out << "};\n";
    }
    out << "\n";
    for (const Program& program : tables.programs) {
        out << "UniformBinding " << program.name << "Uniforms[] = {";
        for (size_t k = 0; k < program.uniforms.size(); ++k)
            out << (k ? ", " : "") << "{-1, " << quoted(program.uniforms[k]) << "}";
        if (program.uniforms.empty())
            out << "{-1, nullptr}";
        out << "};\n";
    }
    out << "\n} // namespace\n\n";

    out << "ShaderEntry shaderTable[shaderCount] = {\n";
    for (const Row& row : tables.rows) {
        out << "    // row " << row.number << ": " << row.file << "\n    {0, 0x8B30u,\n";
        writeLiteral(out, row.text.text);
        out << ",\n    0, 0, nullptr},\n";
    }
    out << "};\n\n";

    out << "RowLineMap shaderRowLines[shaderCount] = {\n";
    for (const Row& row : tables.rows)
        out << "    {row" << row.number << "Lines, " << row.text.lines.size() << "},\n";
    out << "};\n\n";

    out << "ProgramEntry programTable[programCount] = {\n";
    for (const Program& program : tables.programs)
        out << "    {0, " << program.rows.size() << ", " << program.uniforms.size() << ", " << program.name << "Rows, "
            << program.name << "Uniforms, 0, 0, nullptr},\n";
    out << "};\n\n";

    out << "const BuiltInInclude builtInIncludes[] = {\n";
    for (const auto& [name, text] : includes) {
        out << "    {" << quoted(name) << ",\n";
        writeLiteral(out, text);
        out << "},\n";
    }
    out << "    {nullptr, nullptr},\n};\n";

    for (const auto& [name, text] : tables.namedSources) {
        out << "\nextern const char* const " << name << " =\n";
        writeLiteral(out, text.text);
        out << ";\n";
    }
    return out.str();
}

// The tables in GLSL ES 3.00, for WebGL2 (--es). GLSL ES links one fragment
// shader per program, so each program's rows, compiled one by one on the
// desktop, are joined into one text (the main row first, then the others in
// attach order) and that text becomes the program's only row:
//   - one "#version 300 es" and default precisions lead; the rows' own
//     #version lines are blanked;
//   - gl_FragColor becomes an output variable of our own, texture2D texture;
//   - a file-scope variable (a uniform, a constant, a plain global) that an
//     earlier row of the program declares already is blanked: on the desktop
//     the rows of one stage share their globals by name, so it is the same
//     variable; its type and initializer must be the same, as the desktop's
//     linker demands too;
//   - the macros a row defines are undefined after it, as they end with the
//     row's compilation on the desktop.
// Blanked text keeps its line breaks, so every line of a row keeps its place
// in the row's line map; the joined text's map is the rows' maps one after
// the other.
namespace es {

const char* const fragmentOutput = "mireldaFragColor";
const char* const lead = "#version 300 es\n"
                         "precision highp float;\n"
                         "precision highp int;\n"
                         "precision highp sampler2D;\n"
                         "out vec4 mireldaFragColor;\n";
const int leadLines = 5;

struct Token {
    size_t begin, end;
    bool identifier;
};

bool isNameStart(char ch)
{
    return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_';
}

bool isNameChar(char ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
}

// The tokens of the code, without comments and preprocessor lines (a
// directive runs on over lines ending in a backslash). Numbers are one token,
// every other character that is not a blank is one.
std::vector<Token> codeTokens(const std::string& text)
{
    std::vector<Token> tokens;
    bool lineStart = true;
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\n') {
            lineStart = true;
            ++i;
        } else if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            i = std::min(text.find('\n', i), text.size());
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (ch == '#' && lineStart) {
            while (i < text.size() && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                ++i;
            }
        } else {
            lineStart = false;
            size_t end = i + 1;
            const bool name = isNameStart(ch);
            if (name || std::isdigit(static_cast<unsigned char>(ch)) ||
                (ch == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
                while (end < text.size() &&
                       (isNameChar(text[end]) || (!name && (text[end] == '.' || ((text[end] == '+' || text[end] == '-') &&
                                                                                  (text[end - 1] == 'e' ||
                                                                                   text[end - 1] == 'E'))))))
                    ++end;
            }
            tokens.push_back({i, end, name});
            i = end;
        }
    }
    return tokens;
}

std::string tokenText(const std::string& text, const Token& token)
{
    return text.substr(token.begin, token.end - token.begin);
}

// The text with every character of [begin, end) but line breaks made a blank.
void blank(std::string& text, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        if (text[i] != '\n')
            text[i] = ' ';
}

// The first word of each line, when it is a directive: "#version 130" gives "version".
std::string directiveOf(const std::string& line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos)
        return {};
    size_t end = i;
    while (end < line.size() && isNameChar(line[end]))
        ++end;
    return line.substr(i, end - i);
}

// The name a "#define NAME..." line defines.
std::string definedName(const std::string& line)
{
    size_t i = line.find("define");
    i = line.find_first_not_of(" \t", i + 6);
    size_t end = i;
    while (end < line.size() && isNameChar(line[end]))
        ++end;
    return i == std::string::npos ? std::string() : line.substr(i, end - i);
}

// A file-scope variable as the first row of a program declares it.
struct Global {
    std::string declaration; // qualifiers, type, array size and initializer, as tokens
    std::string shown;       // the declaration as written
    std::string where;       // file and line
};

// Text with every run of blanks and line breaks made one blank.
std::string collapsed(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        if (!space)
            out += ch;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// Where in the files the character at `offset` of a row's text came from.
std::string placeOf(const std::string& text, size_t offset, const ExpandedText& expanded)
{
    const int line = 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
    const SourceLines* stretch = nullptr;
    for (const SourceLines& lines : expanded.lines)
        if (lines.firstLine <= line)
            stretch = &lines;
    if (!stretch)
        return "line " + std::to_string(line);
    return std::string(stretch->file) + ":" + std::to_string(stretch->fileLine + line - stretch->firstLine);
}

// Blanks the file-scope variables of one row that earlier rows declare
// already; records the others in `globals`.
void dropSharedGlobals(std::string& text, const ExpandedText& expanded, const std::string& rowName,
                       std::map<std::string, Global>& globals)
{
    const std::vector<Token> tokens = codeTokens(text);
    auto is = [&](size_t k, char ch) {
        return tokens[k].end == tokens[k].begin + 1 && text[tokens[k].begin] == ch;
    };
    int depth = 0;
    size_t start = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (is(k, '{')) {
            ++depth;
            continue;
        }
        if (is(k, '}')) {
            if (--depth == 0)
                start = k + 1;
            continue;
        }
        if (depth > 0 || !is(k, ';'))
            continue;
        const size_t first = start, last = k; // the statement without its ';'
        start = k + 1;
        if (first == last || tokenText(text, tokens[first]) == "precision")
            continue;
        // A declarator list starts after the type: the name is the token
        // before the first '=', '[', ',' or the end; a '(' before it makes a
        // function prototype (or a macro's use).
        size_t name = first;
        while (name < last && !is(name, '(') && !is(name, '=') && !is(name, '[') && !is(name, ','))
            ++name;
        if (name < last && is(name, '('))
            continue;
        if (name < first + 2)
            continue;
        --name;
        std::string type;
        for (size_t t = first; t < name; ++t)
            type += (t == first ? "" : " ") + tokenText(text, tokens[t]);
        const std::string shown = collapsed(text.substr(tokens[first].begin, tokens[last].begin - tokens[first].begin));
        // The declarators, split at commas outside brackets.
        struct Declarator {
            std::string name, declaration;
        };
        std::vector<Declarator> declarators;
        int nesting = 0;
        for (size_t t = name; t < last; ++t) {
            if (declarators.empty() || (nesting == 0 && is(t, ','))) {
                if (is(t, ','))
                    ++t;
                declarators.push_back({tokenText(text, tokens[t]), type});
                continue;
            }
            if (is(t, '(') || is(t, '['))
                ++nesting;
            if (is(t, ')') || is(t, ']'))
                --nesting;
            declarators.back().declaration += " " + tokenText(text, tokens[t]);
        }
        const std::string where = placeOf(text, tokens[first].begin, expanded);
        size_t shared = 0;
        for (const Declarator& declarator : declarators) {
            auto known = globals.find(declarator.name);
            if (known == globals.end())
                continue;
            if (known->second.declaration != declarator.declaration)
                fail(where + ": row \"" + rowName + "\" declares " + declarator.name + " as \"" + shown +
                     "\", an earlier row of the same program (" + known->second.where + ") as \"" +
                     known->second.shown + "\"");
            ++shared;
        }
        if (shared == 0) {
            for (const Declarator& declarator : declarators)
                globals[declarator.name] = {declarator.declaration, shown, where};
            continue;
        }
        if (shared != declarators.size())
            fail(where + ": row \"" + rowName +
                 "\" declares globals of which only some an earlier row of the same program declares; "
                 "declare them one by one");
        blank(text, tokens[first].begin, tokens[last].end);
    }
}

// The row's text with the names GLSL ES spells otherwise replaced.
std::string renamed(const std::string& text)
{
    std::string out;
    size_t at = 0;
    for (const Token& token : codeTokens(text)) {
        if (!token.identifier)
            continue;
        const std::string name = tokenText(text, token);
        const char* replacement = name == "gl_FragColor" ? fragmentOutput : name == "texture2D" ? "texture" : nullptr;
        if (!replacement)
            continue;
        out += text.substr(at, token.begin - at);
        out += replacement;
        at = token.end;
    }
    return out + text.substr(at);
}

// The joined text of rows `rows` (their texts and names) as one GLSL ES 3.00
// fragment shader, with its line map; `starts` gets the line each row starts at.
ExpandedText joinedText(const std::vector<const Row*>& rows, std::vector<int>* starts = nullptr)
{
    ExpandedText out;
    out.text = lead;
    int lineCount = leadLines;
    std::map<std::string, Global> globals;
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = *rows[r];
        // #version lines go; the macros the row defines are noted.
        std::string text;
        std::vector<std::string> macros;
        std::istringstream lines(row.text.text);
        std::string line;
        while (std::getline(lines, line)) {
            const std::string directive = directiveOf(line);
            if (directive == "version")
                line.clear();
            else if (directive == "define") {
                const std::string name = definedName(line);
                if (std::find(macros.begin(), macros.end(), name) == macros.end())
                    macros.push_back(name);
            }
            text += line + "\n";
        }
        text = renamed(text);
        dropSharedGlobals(text, row.text, row.name, globals);
        if (starts)
            starts->push_back(lineCount + 1);
        for (const SourceLines& stretch : row.text.lines)
            out.lines.push_back({lineCount + stretch.firstLine, stretch.file, stretch.fileLine});
        out.text += text;
        lineCount += int(std::count(text.begin(), text.end(), '\n'));
        for (const fs::path& file : row.text.files)
            if (std::find(out.files.begin(), out.files.end(), file) == out.files.end())
                out.files.push_back(file);
        if (r + 1 == rows.size() || macros.empty())
            continue;
        out.lines.push_back({lineCount + 1, keptName("(the end of row " + row.file + ")"), 1});
        for (const std::string& name : macros) {
            out.text += "#undef " + name + "\n";
            ++lineCount;
        }
    }
    return out;
}

// Where each row of the desktop's table starts in a joined program text.
struct JoinedRow {
    int program;
    int row;
    std::string file;
    int firstLine;
};

// The tables with every program made of one row, its joined text; the named
// sources in GLSL ES too.
Tables joinedTables(const Tables& tables, std::vector<JoinedRow>& joinedRows)
{
    Tables out;
    out.scenes = tables.scenes;
    for (const Program& program : tables.programs) {
        std::vector<const Row*> rows;
        for (int number : program.rows)
            rows.push_back(&tables.rows[size_t(number)]);
        std::vector<int> starts;
        ExpandedText text = joinedText(rows, &starts);
        for (size_t k = 0; k < rows.size(); ++k)
            joinedRows.push_back({program.number, rows[k]->number, rows[k]->file, starts[k]});
        const Row& main = tables.rows[size_t(program.rows.front())];
        out.rows.push_back({program.number, main.name, main.file, main.where, text});
        Program single = program;
        single.rows = {program.number};
        out.programs.push_back(single);
    }
    for (const auto& [name, text] : tables.namedSources) {
        Row row{0, name, name, name, text};
        out.namedSources.emplace_back(name, joinedText({&row}));
    }
    return out;
}

std::string joinedRowsHeader(const std::vector<JoinedRow>& joinedRows)
{
    std::ostringstream out;
    out << "\n// The GLSL ES tables: each program's one row is the text of the desktop's\n"
           "// rows of that program joined; here is where each of those rows (by its\n"
           "// number and file in rows.txt) starts in the joined text.\n"
           "struct JoinedRow {\n    int program;\n    int row;\n    const char* file;\n    int firstLine;\n};\n\n"
           "inline constexpr JoinedRow joinedRows[] = {\n";
    for (const JoinedRow& row : joinedRows)
        out << "    {" << row.program << ", " << row.row << ", " << quoted(row.file) << ", " << row.firstLine << "},\n";
    out << "};\n";
    return out.str();
}

// Where each line of the named sources came from, after the source file
// (their texts are joined with the GLSL ES lead too): <name>Lines and
// <name>LineCount.
std::string namedSourceLines(const Tables& tables)
{
    std::ostringstream out;
    for (const auto& [name, text] : tables.namedSources) {
        out << "\nextern const SourceLines " << name << "Lines[] = {";
        for (const SourceLines& lines : text.lines)
            out << "{" << lines.firstLine << ", " << quoted(lines.file) << ", " << lines.fileLine << "}, ";
        out << "};\nextern const int " << name << "LineCount = " << text.lines.size() << ";\n";
    }
    return out.str();
}

} // namespace es

// Only touch an output when it changes, so that an unchanged shader tree does
// not rebuild the program.
void writeIfChanged(const fs::path& output, const std::string& text)
{
    if (fs::exists(output) && readFile(output) == text)
        return;
    std::ofstream file(output, std::ios::binary);
    file << text;
    if (!file)
        fail("cannot write " + output.string());
}

} // namespace

int main(int argc, char** argv)
{
    // --es: the tables in GLSL ES 3.00 for WebGL2, one joined row per program.
    const bool glslEs = argc > 1 && std::string(argv[1]) == "--es";
    if (glslEs) {
        --argc;
        ++argv;
    }
    if (argc < 6)
        fail("usage: embed_shaders [--es] <shader root> <rows.txt> <programs.txt> <output .cpp> <output .h> "
             "[<include dir>...]");
    fs::path root = fs::canonical(argv[1]);
    // Includes not found next to the including file: the shader root first.
    IncludeSearch search;
    search.searchPath = {root};
    for (int k = 6; k < argc; ++k)
        search.searchPath.push_back(fs::canonical(argv[k]));

    Tables tables;
    readRows(argv[2], search, root, tables);
    readPrograms(argv[3], tables);
    checkPasses(tables, argv[3]);

    // Included files from outside the shader folder (text generated at build
    // time), for rows that are read from a folder at run time.
    std::vector<std::pair<std::string, std::string>> includes;
    std::set<fs::path> seen;
    for (const Row& row : tables.rows)
        for (const fs::path& file : row.text.files) {
            std::error_code ignored;
            fs::path relative = file.lexically_relative(root);
            if ((!relative.empty() && *relative.begin() != "..") || !seen.insert(file).second)
                continue;
            for (size_t k = 1; k < search.searchPath.size(); ++k) {
                fs::path inFolder = file.lexically_relative(search.searchPath[k]);
                if (!inFolder.empty() && *inFolder.begin() != "..") {
                    includes.emplace_back(inFolder.generic_string(), readFile(file));
                    break;
                }
            }
        }

    if (glslEs) {
        std::vector<es::JoinedRow> joinedRows;
        const Tables joined = es::joinedTables(tables, joinedRows);
        writeIfChanged(argv[5], header(joined) + es::joinedRowsHeader(joinedRows));
        writeIfChanged(argv[4], source(joined, includes) + es::namedSourceLines(joined));
        return 0;
    }
    writeIfChanged(argv[5], header(tables));
    writeIfChanged(argv[4], source(tables, includes));
    return 0;
}
