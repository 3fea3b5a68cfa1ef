#pragma once

// Live editing for show-makers (--shader-dir): the shader rows are read from
// a folder instead of the built-in text, and while the show runs a row whose
// files change is compiled again and the programs that use it are linked
// again. Off unless asked for: without readRowsFromFolder nothing is read
// from disk and reloadChangedRows does nothing.

#include <string>

// Replaces every row's text by the one put together from the files under
// `folder`, which is laid out like shaders/ (rows.txt's file names and the
// same includes; included files the build generates come from the built-in
// copies when the folder has none). Only regular files inside the folder are
// read, within the bounds of gpu/shader_text.h. Returns false with a message
// naming the file when a row cannot be read. Call before the rows are
// compiled.
bool readRowsFromFolder(const std::string& folder, std::string& error);

// When the rows come from a folder, at most every quarter of a second: every
// row one of whose files changed is read, compiled and its programs linked
// again (reloadRow). A row that could not be read is watched in the files it
// was read from up to the fault and in the file at fault (also where a
// missing include was looked for), so that mending it reloads the row. Does
// nothing when the rows are built in.
void reloadChangedRows();

// True after readRowsFromFolder: the rows may be compiled and their programs
// linked again while the show runs.
bool rowsReadFromFolder();

// Reads row `row` from its files, compiles it and links every program that
// attaches it. When the row compiles and every such program links, the new
// objects replace the old ones (which are deleted) and true is returned;
// otherwise the reason or the log is printed, the row and its programs keep
// what they had and what the attempt made is deleted.
bool reloadRow(int row);
