#pragma once

// The text of a shader row as it is put together from its files: a row file
// may pull shared text in with a line
//     #include "file.glsl"
// which is replaced by that file's text. The build does this for the rows
// held in the program; the --shader-dir option does it at run time.
//
// A row's text comes only from regular files inside the folders it is looked
// for in (IncludeSearch::searchPath) and from the program's own copies: an
// include never names an absolute path nor leads out of those folders, also
// not through a symbolic link, and FIFOs, devices and directories are not
// opened. The bounds below stop a text that would nest, repeat or grow
// without end; each lies far above what the show's texts need (includes one
// level deep, at most 12 included files in a row, and 36 KB of text in the
// largest, the synthesizer's).
//
// The compiler sees one text and counts its lines from 1; a line map tells,
// for each stretch of that text, the file it came from and where, so that a
// compile log can point into the files a show-maker edits.
//
// This unit uses no GL: the build-time embedding tool links it too.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Lines firstLine, firstLine + 1, ... of a row's text are lines fileLine,
// fileLine + 1, ... of `file` (a name relative to the folder it was found in,
// such as "scenes/scale_balls.frag"), up to the next stretch.
struct SourceLines {
    int firstLine;
    const char* file;
    int fileLine;
};

// How deep includes may nest (the row file is level 0, what it includes level
// 1), how many files a row may include in all (a file included twice counts
// twice) and how many bytes the files of one row may hold together.
constexpr int maxIncludeDepth = 32;
constexpr int maxIncludedFiles = 1024;
constexpr size_t maxRowText = size_t(4) << 20;

struct ExpandedText {
    std::string text;
    std::vector<SourceLines> lines;
    // Every file read on the way, the row file first, as paths on disk, each
    // once. When the text cannot be put together, also the file it stopped
    // at (for an include that was not found, every place it was looked for),
    // so that a caller can watch for the file to be mended.
    std::vector<std::filesystem::path> files;
};

// Where included files are looked for after the folder of the including
// file: the folders in `searchPath`, in order, then `builtIn`, which may hand
// back the text of a file that is not on disk (or null). Every file read,
// the row file too, must lie inside one of the folders of `searchPath` (the
// row file's own folder when it is empty).
struct IncludeSearch {
    std::vector<std::filesystem::path> searchPath;
    std::function<const char*(std::string_view name)> builtIn;
};

// Puts together the text of the row file `file`, shown in logs as
// `shownName`. Returns false with one line in `error` when a file cannot be
// read or is refused (naming the row file, or for an include the including
// file and line: "lib/include/a.glsl:3: included file ..."), or an include is
// malformed, missing or cyclic.
bool expandShaderText(const std::filesystem::path& file, const std::string& shownName, const IncludeSearch& search,
                      ExpandedText& out, std::string& error);

// A compile log with every location of the row's text ("0:192(5)" as Mesa
// writes it, "0(192)" as some other drivers do) replaced by the file and line
// it came from ("scenes/scale_balls.frag:87(5)"). Lines without a location
// are kept as they are.
std::string mapCompileLog(std::string_view log, const SourceLines* lines, int lineCount);

// True when `text` declares a uniform called `name` (outside comments).
bool declaresUniform(std::string_view text, std::string_view name);

// A name for a file name kept for the rest of the run (the line maps of rows
// read at run time point to it).
const char* keptName(const std::string& name);
