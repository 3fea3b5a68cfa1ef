#include "gpu/shader_text.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool readFile(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// The quoted file name of an include line; empty when the line is no include.
// Sets `malformed` for an include without a quoted name.
std::string includedName(const std::string& line, bool& malformed)
{
    malformed = false;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0)
        return {};
    size_t open = line.find('"', i + 8);
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) {
        malformed = true;
        return {};
    }
    return line.substr(open + 1, close - open - 1);
}

// A file's name relative to the first search folder that holds it.
std::string shownNameOf(const fs::path& file, const std::vector<fs::path>& searchPath)
{
    for (const fs::path& folder : searchPath) {
        std::error_code ignored;
        fs::path base = fs::weakly_canonical(folder, ignored);
        fs::path relative = file.lexically_relative(base);
        if (!relative.empty() && *relative.begin() != "..")
            return relative.generic_string();
    }
    return file.generic_string();
}

struct Expansion {
    const IncludeSearch& search;
    ExpandedText& out;
    std::string& error;
    int lineCount = 0;
    std::vector<std::string> open; // the files being expanded, outermost first

    // The lines that follow come from `file`, starting at `fileLine`.
    void mark(const std::string& file, int fileLine)
    {
        SourceLines stretch = {lineCount + 1, keptName(file), fileLine};
        if (!out.lines.empty() && out.lines.back().firstLine == stretch.firstLine)
            out.lines.back() = stretch;
        else
            out.lines.push_back(stretch);
    }

    // `folder` is where relative includes of this text are looked for first
    // (empty for text that is not on disk).
    bool expand(const std::string& text, const std::string& shownName, const fs::path& folder)
    {
        for (const std::string& name : open)
            if (name == shownName) {
                error = shownName + ": include cycle through " + shownName;
                return false;
            }
        open.push_back(shownName);
        mark(shownName, 1);
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            bool malformed = false;
            std::string name = includedName(line, malformed);
            std::string where = shownName + ":" + std::to_string(number);
            if (malformed) {
                error = where + ": malformed include, expected #include \"file\"";
                return false;
            }
            if (name.empty()) {
                out.text += line;
                out.text += '\n';
                ++lineCount;
                continue;
            }
            if (!include(name, folder, where))
                return false;
            mark(shownName, number + 1);
        }
        open.pop_back();
        return true;
    }

    bool include(const std::string& name, const fs::path& folder, const std::string& where)
    {
        std::error_code ignored;
        fs::path candidate;
        if (!folder.empty() && fs::exists(folder / name, ignored))
            candidate = folder / name;
        for (size_t k = 0; candidate.empty() && k < search.searchPath.size(); ++k)
            if (fs::exists(search.searchPath[k] / name, ignored))
                candidate = search.searchPath[k] / name;
        if (candidate.empty()) {
            const char* builtIn = search.builtIn ? search.builtIn(name) : nullptr;
            if (!builtIn) {
                error = where + ": included file \"" + name + "\" not found";
                return false;
            }
            return expand(builtIn, name, fs::path());
        }
        fs::path file = fs::canonical(candidate, ignored);
        std::string text;
        if (!readFile(file, text)) {
            error = where + ": cannot read " + file.string();
            return false;
        }
        out.files.push_back(file);
        return expand(text, shownNameOf(file, search.searchPath), file.parent_path());
    }
};

bool isIdentifierChar(char ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
}

// The text without its comments; line breaks are kept.
std::string withoutComments(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            if (i < text.size())
                out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// The declared name of one declarator ("iTime", "iDial[8]", "x = 1.").
std::string_view declaredName(std::string_view declarator)
{
    declarator = declarator.substr(0, declarator.find_first_of("[="));
    size_t end = declarator.size();
    while (end > 0 && !isIdentifierChar(declarator[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && isIdentifierChar(declarator[start - 1]))
        --start;
    return declarator.substr(start, end - start);
}

} // namespace

bool expandShaderText(const fs::path& file, const std::string& shownName, const IncludeSearch& search,
                      ExpandedText& out, std::string& error)
{
    out = {};
    std::error_code ignored;
    fs::path path = fs::canonical(file, ignored);
    std::string text;
    if (path.empty() || !readFile(path, text)) {
        error = "cannot read " + file.string();
        return false;
    }
    out.files.push_back(path);
    Expansion expansion{search, out, error, 0, {}};
    return expansion.expand(text, shownName, path.parent_path());
}

std::string mapCompileLog(std::string_view log, const SourceLines* lines, int lineCount)
{
    if (lineCount == 0)
        return std::string(log);
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string_view line = log.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
        at = end == std::string_view::npos ? log.size() : end + 1;

        // [ERROR: |WARNING: ]0:LINE... or 0(LINE)...
        size_t i = 0;
        for (std::string_view prefix : {"ERROR: ", "WARNING: "})
            if (line.substr(0, prefix.size()) == prefix)
                i = prefix.size();
        const size_t start = i;
        if (line.substr(i, 1) != "0" || line.size() < i + 3 || (line[i + 1] != ':' && line[i + 1] != '(')) {
            out += line;
            continue;
        }
        const bool parenthesised = line[i + 1] == '(';
        i += 2;
        size_t digits = i;
        int number = 0;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - digits < 9)
            number = number * 10 + (line[i++] - '0');
        if (i == digits || (parenthesised && line.substr(i, 1) != ")")) {
            out += line;
            continue;
        }
        const SourceLines* stretch = nullptr;
        for (int k = 0; k < lineCount; ++k)
            if (lines[k].firstLine <= number)
                stretch = &lines[k];
        if (!stretch) {
            out += line;
            continue;
        }
        const int fileLine = stretch->fileLine + (number - stretch->firstLine);
        out += line.substr(0, start);
        out += stretch->file;
        out += parenthesised ? '(' : ':';
        out += std::to_string(fileLine);
        out += line.substr(i);
    }
    return out;
}

bool declaresUniform(std::string_view text, std::string_view name)
{
    const std::string code = withoutComments(text);
    size_t at = 0;
    while ((at = code.find("uniform", at)) != std::string::npos) {
        const bool word = (at == 0 || !isIdentifierChar(code[at - 1])) &&
                          (at + 7 >= code.size() || !isIdentifierChar(code[at + 7]));
        at += 7;
        if (!word)
            continue;
        const size_t end = code.find(';', at);
        std::string_view declaration = std::string_view(code).substr(at, end == std::string::npos ? std::string::npos
                                                                                                    : end - at);
        // "uniform float a, b[2];": the first declarator follows the type.
        size_t comma = 0;
        while (true) {
            size_t next = declaration.find(',', comma);
            std::string_view declarator = declaration.substr(comma, next == std::string_view::npos
                                                                        ? std::string_view::npos
                                                                        : next - comma);
            if (declaredName(declarator) == name)
                return true;
            if (next == std::string_view::npos)
                break;
            comma = next + 1;
        }
    }
    return false;
}

const char* keptName(const std::string& name)
{
    static std::set<std::string> names;
    return names.insert(name).first->c_str();
}
