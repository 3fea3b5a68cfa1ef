// Build-time tool: turns the shader row files listed in a manifest into one
// C++ source file that holds every row's text as a string constant.
//
// A row may pull shared text in with a line of the form
//     #include "file.glsl"
// which is replaced by that file's text (searched next to the including file,
// then in the shader root, then in each further include directory in the order
// given). This lets several rows carry their own copy of a library function
// while the function's text exists once in the repository; the further
// directories hold text generated at build time (such as outline arrays).
//
// Usage: embed_shaders <shader root> <manifest> <output .cpp> [<include dir>...]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

// Returns the quoted file name of an include line, or an empty string when the
// line is not an include directive.
std::string includedName(const std::string& line, const std::string& where)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0)
        return {};
    size_t open = line.find('"', i + 8);
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || close == open + 1)
        fail(where + ": malformed include, expected #include \"file\"");
    return line.substr(open + 1, close - open - 1);
}

void expand(const fs::path& file, const std::vector<fs::path>& searchPath, std::vector<fs::path>& stack,
            std::string& out)
{
    for (const fs::path& open : stack)
        if (open == file)
            fail("include cycle through " + file.string());
    stack.push_back(file);

    std::istringstream text(readFile(file));
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        std::string where = file.string() + ":" + std::to_string(number);
        std::string name = includedName(line, where);
        if (name.empty()) {
            out += line;
            out += '\n';
            continue;
        }
        fs::path candidate = file.parent_path() / name;
        for (size_t k = 0; k < searchPath.size() && !fs::exists(candidate); ++k)
            candidate = searchPath[k] / name;
        if (!fs::exists(candidate))
            fail(where + ": included file \"" + name + "\" not found");
        expand(fs::canonical(candidate), searchPath, stack, out);
    }
    stack.pop_back();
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        fail("usage: embed_shaders <shader root> <manifest> <output .cpp> [<include dir>...]");
    fs::path root = fs::canonical(argv[1]);
    // Includes not found next to the including file: the shader root first.
    std::vector<fs::path> searchPath = {root};
    for (int k = 4; k < argc; ++k)
        searchPath.push_back(argv[k]);
    fs::path manifest = argv[2];
    fs::path output = argv[3];

    std::map<int, std::string> rows;
    std::vector<std::pair<std::string, std::string>> namedSources;

    std::istringstream lines(readFile(manifest));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string where = manifest.string() + ":" + std::to_string(number);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string key, file;
        fields >> key >> file;
        if (file.empty())
            fail(where + ": expected \"<row> <file>\" or \"source <name> <file>\"");
        std::string name;
        if (key == "source") {
            name = file;
            fields >> file;
            if (file.empty())
                fail(where + ": expected \"source <name> <file>\"");
        }
        fs::path path = root / file;
        if (!fs::exists(path))
            fail(where + ": " + path.string() + " not found");
        std::string text;
        std::vector<fs::path> stack;
        expand(fs::canonical(path), searchPath, stack, text);
        if (key == "source") {
            namedSources.emplace_back(name, text);
            continue;
        }
        int row = -1;
        try {
            row = std::stoi(key);
        } catch (...) {
            fail(where + ": \"" + key + "\" is not a row number");
        }
        if (row != static_cast<int>(rows.size()))
            fail(where + ": rows must be listed in order without gaps, expected row " + std::to_string(rows.size()));
        rows[row] = text;
    }

    std::ostringstream out;
    out << "// Generated by embed_shaders from " << manifest.filename().string() << "; do not edit.\n\n";
    out << "extern const int shaderRowSourceCount = " << rows.size() << ";\n\n";
    out << "extern const char* const shaderRowSources[] = {\n";
    for (const auto& [row, text] : rows) {
        out << "    // row " << row << "\n";
        writeLiteral(out, text);
        out << ",\n";
    }
    out << "};\n";
    for (const auto& [name, text] : namedSources) {
        out << "\nextern const char* const " << name << " =\n";
        writeLiteral(out, text);
        out << ";\n";
    }

    // Only touch the output when it changes, so that an unchanged shader tree
    // does not rebuild the program.
    std::string generated = out.str();
    if (fs::exists(output) && readFile(output) == generated)
        return 0;
    std::ofstream file(output, std::ios::binary);
    file << generated;
    if (!file)
        fail("cannot write " + output.string());
    return 0;
}
