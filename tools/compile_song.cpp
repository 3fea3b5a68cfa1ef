// Build-time tool: turns the song source (data/song.txt) into the 16384-byte
// sequence image that the synthesizer reads as a 64 x 64 RGBA8 texture.
//
// The image is a flat array of 8072 little-endian binary16 words, two per
// texel: the track table, the module table, the pattern separators, the note
// table field by field and the drum release table, then zero bytes up to the
// end of the 64 x 64 image. Every decimal of the source becomes the binary16
// value nearest to it.
//
// The source is line based; '#' starts a comment. Statements:
//   track T syn S norm X rel X pre X slide X
//   module TRACK ON OFF pattern P transp X
//   pattern P [length X]            starts pattern P; notes follow until "end"
//     note ON OFF PITCH [vel V] [pan X] [slide X] [aux X]
//     seq at T step D [len L] [vel V]     a lane of pitches, one token per step:
//     | tok tok ...                       PITCH or PITCH@VEL starts a note
//                                          (PITCH+PITCH+... a chord),
//                                          "-" holds the previous note one step
//                                          longer, "." rests
//     hits drum N at T step D [len L]     a drum lane, one token per step:
//     | tok tok ...                       a velocity starts a hit, "-" holds,
//                                          "." rests
//   end
//   drumrel D X                      release of drum number D (others are 0)
// A note's length is L when the lane gives one, else one step, plus one step
// per "-" after it. The notes of a pattern are ordered by start; notes that
// start together keep the order in which they are written.
//
// The song must have exactly the counts the synthesizer is built with, and
// the invariants its searches rely on; anything else stops the build with a
// message naming the line.
//
// Usage: compile_song <song source> <output .cpp> <output image>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counts the synthesizer source is built with.
constexpr int trackCount = 10;
constexpr int moduleCount = 74;
constexpr int patternCount = 18;
constexpr int noteCount = 1092;
constexpr int drumCount = 52;
constexpr int drumInstrument = 139;
constexpr int valueCount = 1 + 6 * trackCount + 4 * moduleCount + 1 + patternCount + 7 * noteCount + drumCount;
constexpr int imageSize = 16384;

std::string sourceName;

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "compile_song: " << message << "\n";
    std::exit(1);
}

[[noreturn]] void failAt(int line, const std::string& message)
{
    fail(sourceName + ":" + std::to_string(line) + ": " + message);
}

// The binary16 word nearest to `value` (ties to even). Values beyond the
// largest finite binary16 number are refused.
std::optional<uint16_t> toHalf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    double magnitude = std::fabs(value);
    if (magnitude < std::ldexp(1.0, -14)) {
        // Subnormal: a multiple of 2^-24; rounding up to 1024 gives the
        // smallest normal number, whose word is the same 1024.
        return uint16_t(sign | uint16_t(std::nearbyint(std::ldexp(magnitude, 24))));
    }
    int exponent = 0;
    std::frexp(magnitude, &exponent); // magnitude = m * 2^exponent, m in [0.5, 1)
    exponent -= 1;
    double significand = std::nearbyint(std::ldexp(magnitude, 10 - exponent)); // 1024 ... 2048
    if (significand == 2048.0) {
        significand = 1024.0;
        ++exponent;
    }
    if (exponent + 15 > 30)
        return std::nullopt;
    return uint16_t(sign | uint16_t((exponent + 15) << 10) | uint16_t(significand - 1024.0));
}

struct Track {
    bool defined = false;
    int line = 0;
    double syn = 0, norm = 0, rel = 0, pre = 0, slide = 0;
};

struct Module {
    int line = 0;
    int track = 0;
    double on = 0, off = 0, pattern = 0, transp = 0;
};

struct Note {
    int line = 0;
    double on = 0, off = 0, pitch = 0, pan = 0, vel = 1, slide = 0, aux = 0;
};

struct Pattern {
    bool defined = false;
    int line = 0;
    std::optional<double> length;
    std::vector<Note> notes;
};

struct Song {
    Track tracks[trackCount];
    std::vector<Module> modules;
    Pattern patterns[patternCount];
    std::optional<double> drumRelease[drumCount];
};

double parseNumber(const std::string& text, int line, const std::string& what)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        failAt(line, what + ": \"" + text + "\" is not a number");
    return value;
}

int parseIndex(const std::string& text, int line, const std::string& what, int limit)
{
    double value = parseNumber(text, line, what);
    if (value != std::floor(value) || value < 0 || value >= limit)
        failAt(line, what + " " + text + " is not one of 0 to " + std::to_string(limit - 1));
    return int(value);
}

// Reads "key value" pairs; every key must be one of `allowed`.
std::map<std::string, std::string> keyValues(const std::vector<std::string>& words, size_t from, int line,
                                             const std::vector<std::string>& allowed)
{
    std::map<std::string, std::string> values;
    for (size_t i = from; i < words.size(); i += 2) {
        if (std::find(allowed.begin(), allowed.end(), words[i]) == allowed.end())
            failAt(line, "unexpected \"" + words[i] + "\"");
        if (i + 1 >= words.size())
            failAt(line, "\"" + words[i] + "\" needs a value");
        if (values.count(words[i]))
            failAt(line, "\"" + words[i] + "\" given twice");
        values[words[i]] = words[i + 1];
    }
    return values;
}

double required(const std::map<std::string, std::string>& values, const std::string& key, int line)
{
    auto found = values.find(key);
    if (found == values.end())
        failAt(line, "missing \"" + key + "\"");
    return parseNumber(found->second, line, key);
}

double optional(const std::map<std::string, std::string>& values, const std::string& key, int line, double fallback)
{
    auto found = values.find(key);
    return found == values.end() ? fallback : parseNumber(found->second, line, key);
}

// A lane of step tokens (seq or hits) being read.
struct Lane {
    bool drums = false;
    int line = 0;
    double at = 0, step = 0, vel = 1, drum = 0;
    std::optional<double> len;
    int position = 0;           // steps read so far
    struct Chord {
        size_t first = 0; // index of its first note in the pattern
        size_t count = 0;
    };
    std::optional<Chord> last; // the notes a "-" would lengthen
};

void laneToken(Lane& lane, Pattern& pattern, const std::string& token, int line)
{
    double start = lane.at + lane.step * lane.position;
    ++lane.position;
    if (token == ".") {
        lane.last.reset();
        return;
    }
    if (token == "-") {
        if (!lane.last)
            failAt(line, "\"-\" holds no note (nothing sounds before it in this lane)");
        if (lane.len)
            failAt(line, "\"-\" in a lane with a fixed note length");
        for (size_t i = 0; i < lane.last->count; ++i)
            pattern.notes[lane.last->first + i].off += lane.step;
        return;
    }
    lane.last = Lane::Chord{pattern.notes.size(), 0};
    // A pitch token may be a chord: pitches joined by "+", each with an
    // optional "@velocity".
    size_t from = 0;
    do {
        size_t plus = lane.drums ? std::string::npos : token.find('+', from);
        std::string part = token.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        from = plus == std::string::npos ? token.size() : plus + 1;
        Note note;
        note.line = line;
        note.on = start;
        note.off = start + lane.len.value_or(lane.step);
        if (lane.drums) {
            note.pitch = lane.drum;
            note.vel = parseNumber(part, line, "velocity");
        } else {
            size_t at = part.find('@');
            note.pitch = parseNumber(part.substr(0, at), line, "pitch");
            note.vel = at == std::string::npos ? lane.vel : parseNumber(part.substr(at + 1), line, "velocity");
        }
        pattern.notes.push_back(note);
        ++lane.last->count;
    } while (from < token.size());
}

Song readSong(const std::string& text)
{
    Song song;
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    Pattern* pattern = nullptr;
    std::optional<Lane> lane;
    while (std::getline(lines, raw)) {
        ++line;
        raw = raw.substr(0, raw.find('#'));
        std::istringstream wordStream(raw);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        const std::string& keyword = words[0];

        if (keyword == "|") {
            if (!lane)
                failAt(line, "a \"|\" line continues a seq or hits lane, but none is open");
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i] != "|") // a "|" inside the line only separates beats
                    laneToken(*lane, *pattern, words[i], line);
            continue;
        }
        lane.reset();

        if (pattern && keyword != "note" && keyword != "seq" && keyword != "hits" && keyword != "end")
            failAt(line, "pattern " + std::to_string(pattern - song.patterns) + " (line " +
                             std::to_string(pattern->line) + ") is not closed with \"end\"");
        if (!pattern && (keyword == "note" || keyword == "seq" || keyword == "hits" || keyword == "end"))
            failAt(line, "\"" + keyword + "\" outside a pattern");

        if (keyword == "track") {
            if (words.size() < 2)
                failAt(line, "track needs its number");
            int t = parseIndex(words[1], line, "track", trackCount);
            Track& track = song.tracks[t];
            if (track.defined)
                failAt(line, "track " + words[1] + " is already defined on line " + std::to_string(track.line));
            auto values = keyValues(words, 2, line, {"syn", "norm", "rel", "pre", "slide"});
            track = {true, line, required(values, "syn", line), required(values, "norm", line),
                     required(values, "rel", line), required(values, "pre", line), required(values, "slide", line)};
        } else if (keyword == "module") {
            if (words.size() < 4)
                failAt(line, "expected \"module TRACK ON OFF pattern P transp X\"");
            Module module;
            module.line = line;
            module.track = parseIndex(words[1], line, "track", trackCount);
            module.on = parseNumber(words[2], line, "module start");
            module.off = parseNumber(words[3], line, "module end");
            auto values = keyValues(words, 4, line, {"pattern", "transp"});
            if (!values.count("pattern"))
                failAt(line, "missing \"pattern\"");
            module.pattern = parseIndex(values["pattern"], line, "pattern", patternCount);
            module.transp = required(values, "transp", line);
            song.modules.push_back(module);
        } else if (keyword == "pattern") {
            if (words.size() < 2)
                failAt(line, "pattern needs its number");
            int p = parseIndex(words[1], line, "pattern", patternCount);
            pattern = &song.patterns[p];
            if (pattern->defined)
                failAt(line, "pattern " + words[1] + " is already defined on line " + std::to_string(pattern->line));
            pattern->defined = true;
            pattern->line = line;
            auto values = keyValues(words, 2, line, {"length"});
            if (values.count("length"))
                pattern->length = parseNumber(values["length"], line, "length");
        } else if (keyword == "note") {
            if (words.size() < 4)
                failAt(line, "expected \"note ON OFF PITCH [vel V] [pan X] [slide X] [aux X]\"");
            Note note;
            note.line = line;
            note.on = parseNumber(words[1], line, "note start");
            note.off = parseNumber(words[2], line, "note end");
            note.pitch = parseNumber(words[3], line, "pitch");
            auto values = keyValues(words, 4, line, {"vel", "pan", "slide", "aux"});
            note.vel = optional(values, "vel", line, 1.0);
            note.pan = optional(values, "pan", line, 0.0);
            note.slide = optional(values, "slide", line, 0.0);
            note.aux = optional(values, "aux", line, 0.0);
            pattern->notes.push_back(note);
        } else if (keyword == "seq" || keyword == "hits") {
            Lane opened;
            opened.drums = keyword == "hits";
            opened.line = line;
            auto values = opened.drums ? keyValues(words, 1, line, {"drum", "at", "step", "len"})
                                       : keyValues(words, 1, line, {"at", "step", "len", "vel"});
            opened.at = required(values, "at", line);
            opened.step = required(values, "step", line);
            if (opened.step <= 0)
                failAt(line, "step must be positive");
            if (values.count("len"))
                opened.len = parseNumber(values["len"], line, "len");
            if (opened.drums)
                opened.drum = required(values, "drum", line);
            else
                opened.vel = optional(values, "vel", line, 1.0);
            lane = opened;
        } else if (keyword == "end") {
            pattern = nullptr;
        } else if (keyword == "drumrel") {
            if (words.size() != 3)
                failAt(line, "expected \"drumrel D X\"");
            int d = parseIndex(words[1], line, "drum", drumCount);
            if (song.drumRelease[d])
                failAt(line, "drum " + words[1] + " has a release already");
            song.drumRelease[d] = parseNumber(words[2], line, "release");
        } else {
            failAt(line, "unknown statement \"" + keyword + "\"");
        }
    }
    if (pattern)
        failAt(pattern->line, "pattern is not closed with \"end\"");
    return song;
}

// Checks the counts and the invariants the synthesizer relies on.
void checkSong(Song& song)
{
    for (int t = 0; t < trackCount; ++t)
        if (!song.tracks[t].defined)
            fail(sourceName + ": track " + std::to_string(t) + " is missing; the song has " +
                 std::to_string(trackCount) + " tracks");
    for (int p = 0; p < patternCount; ++p)
        if (!song.patterns[p].defined)
            fail(sourceName + ": pattern " + std::to_string(p) + " is missing; the song has " +
                 std::to_string(patternCount) + " patterns");
    if (int(song.modules.size()) != moduleCount)
        fail(sourceName + ": the song has " + std::to_string(song.modules.size()) +
             " modules; the synthesizer is built for " + std::to_string(moduleCount));
    size_t notes = 0;
    for (const Pattern& pattern : song.patterns)
        notes += pattern.notes.size();
    if (int(notes) != noteCount)
        fail(sourceName + ": the song has " + std::to_string(notes) + " notes; the synthesizer is built for " +
             std::to_string(noteCount));

    for (const Track& track : song.tracks)
        if (track.syn != std::floor(track.syn) || track.syn < 0 || track.syn > 2048)
            failAt(track.line, "instrument number must be a whole number from 0 to 2048");

    for (size_t m = 0; m < song.modules.size(); ++m) {
        const Module& module = song.modules[m];
        if (module.off <= module.on)
            failAt(module.line, "module ends before it starts");
        if (m > 0) {
            const Module& before = song.modules[m - 1];
            if (module.track < before.track)
                failAt(module.line, "modules must be listed track by track, in track order");
            if (module.track == before.track && module.on <= before.on)
                failAt(module.line, "modules of a track must start in rising order (line " +
                                        std::to_string(before.line) + " starts at or after this one)");
        }
    }

    std::vector<bool> drumPattern(patternCount, false);
    for (const Module& module : song.modules)
        if (song.tracks[module.track].syn == drumInstrument)
            drumPattern[size_t(module.pattern)] = true;

    for (int p = 0; p < patternCount; ++p) {
        Pattern& pattern = song.patterns[p];
        std::stable_sort(pattern.notes.begin(), pattern.notes.end(),
                         [](const Note& a, const Note& b) { return a.on < b.on; });
        if (pattern.notes.empty())
            failAt(pattern.line, "pattern has no notes");
        double length = 0;
        for (const Note& note : pattern.notes) {
            if (note.off <= note.on)
                failAt(note.line, "note must end after it starts");
            if (note.vel < 0 || note.vel > 1)
                failAt(note.line, "velocity must lie in 0 ... 1");
            if (note.pan < -1 || note.pan > 1)
                failAt(note.line, "pan must lie in -1 ... 1");
            if (drumPattern[size_t(p)] &&
                (note.pitch != std::floor(note.pitch) || note.pitch < 0 || note.pitch >= drumCount))
                failAt(note.line, "pattern " + std::to_string(p) +
                                      " plays on a drum track, so its pitches are drum numbers 0 to 51");
            length = std::max(length, note.off);
        }
        if (pattern.length && *pattern.length != length) {
            std::ostringstream message;
            message << "pattern " << p << " is declared " << *pattern.length << " beats long but its last note ends at "
                    << length;
            failAt(pattern.line, message.str());
        }
    }
}

void put(std::vector<uint16_t>& values, double value, int line, const std::string& what)
{
    std::optional<uint16_t> word = toHalf(value);
    if (!word)
        failAt(line, what + " " + std::to_string(value) + " does not fit a half-precision number");
    values.push_back(*word);
}

std::vector<uint8_t> buildImage(const Song& song)
{
    std::vector<uint16_t> values;
    values.reserve(valueCount);

    // Track separators: the first module of each track, then the module count.
    int module = 0;
    for (int t = 0; t <= trackCount; ++t) {
        while (module < moduleCount && song.modules[size_t(module)].track < t)
            ++module;
        put(values, module, 0, "module index");
    }
    for (const Track& track : song.tracks)
        put(values, track.syn, track.line, "instrument");
    for (const Track& track : song.tracks)
        put(values, track.norm, track.line, "norm");
    for (const Track& track : song.tracks)
        put(values, track.rel, track.line, "rel");
    for (const Track& track : song.tracks)
        put(values, track.pre, track.line, "pre");
    for (const Track& track : song.tracks)
        put(values, track.slide, track.line, "slide");

    for (const Module& m : song.modules)
        put(values, m.on, m.line, "module start");
    for (const Module& m : song.modules)
        put(values, m.off, m.line, "module end");
    for (const Module& m : song.modules)
        put(values, m.pattern, m.line, "pattern");
    for (const Module& m : song.modules)
        put(values, m.transp, m.line, "transposition");

    int first = 0;
    put(values, 0, 0, "note index");
    for (const Pattern& pattern : song.patterns) {
        first += int(pattern.notes.size());
        put(values, first, pattern.line, "note index");
    }

    double Note::*fields[] = {&Note::on, &Note::off, &Note::pitch, &Note::pan, &Note::vel, &Note::slide, &Note::aux};
    const char* fieldNames[] = {"note start", "note end", "pitch", "pan", "velocity", "slide", "aux"};
    for (size_t f = 0; f < 7; ++f)
        for (const Pattern& pattern : song.patterns)
            for (const Note& note : pattern.notes)
                put(values, note.*fields[f], note.line, fieldNames[f]);

    for (const std::optional<double>& release : song.drumRelease)
        put(values, release.value_or(0.0), 0, "drum release");

    if (int(values.size()) != valueCount)
        fail("internal error: " + std::to_string(values.size()) + " values instead of " + std::to_string(valueCount));

    std::vector<uint8_t> image(imageSize, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        image[2 * i] = uint8_t(values[i] & 0xFF);
        image[2 * i + 1] = uint8_t(values[i] >> 8);
    }
    return image;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `content` unless the file holds it already, so that an unchanged
// song does not rebuild the program.
void writeIfChanged(const std::string& path, const std::string& content)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content)
                return;
        }
    }
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        fail("usage: compile_song <song source> <output .cpp> <output image>");
    sourceName = argv[1];
    Song song = readSong(readFile(sourceName));
    checkSong(song);
    std::vector<uint8_t> image = buildImage(song);

    std::ostringstream cpp;
    cpp << "// Generated by compile_song from " << sourceName << "; do not edit.\n\n"
        << "#include \"data/sequence_data.h\"\n\n"
        << "extern const unsigned char sequenceData[sequenceDataSize] = {";
    for (size_t i = 0; i < image.size(); ++i) {
        if (i % 16 == 0)
            cpp << "\n   ";
        cpp << " " << int(image[i]) << ",";
    }
    cpp << "\n};\n";
    writeIfChanged(argv[2], cpp.str());
    writeIfChanged(argv[3], std::string(image.begin(), image.end()));
    return 0;
}
