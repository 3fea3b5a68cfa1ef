// What scripts/release.sh leaves in dist/, checked as a user meets it: the
// Debian package's fields, files, manual page and desktop entry, lintian's
// verdict, the package installed with apt, started from its menu entry and
// run, and removed without a trace; the Windows zip's executable and its
// text, run under Wine.

#include "tests/support/command_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"
#include "tests/support/x_display.h"
#include "tests/windows/support/pe_imports.h"
#include "tests/windows/support/wine_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every expected artifact name is built from this version, so a version change moves all the names
// the tests look for.
const std::string version = MIRELDA_VERSION;
const fs::path dist = fs::path(MIRELDA_SOURCE_DIR) / "dist";
const std::string debName = "mirelda_" + version + "_amd64.deb";
const std::string zipName = "mirelda-" + version + "-windows-x64.zip";
const std::string tarballName = "mirelda-" + version + "-web.tar.gz";

fs::path scratch(const std::string& name)
{
    // Every scratch path sits under one "release" folder, which unpacked() and WindowsZip::SetUp
    // reuse when it already exists.
    return scratchFolder("release") / name;
}

// The failure line when dist/ lacks `name`.
std::string missingFile(const std::string& name)
{
    // An empty string means the file is present, so callers compare the result with "" and the
    // failure output carries the explanation.
    return fs::exists(dist / name) ? "" : (dist / name).string() + " is missing: scripts/release.sh makes it";
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline splits only on '\n', so a '\r' stays at the end of each line; the README check
    // depends on this.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The long options that --help lists ("--resolution", ...).
std::set<std::string> helpOptions()
{
    const ProgramRun help = runMirelda({"--help"});
    std::set<std::string> options;
    // Only lines with exactly two spaces before "--" match, and whatever follows the name is
    // dropped: "  --resolution WxH" gives "--resolution".
    const std::regex option(R"(^  (--[a-z-]+))");
    for (const std::string& line : linesOf(help.out)) {
        std::smatch match;
        if (std::regex_search(line, match, option))
            options.insert(match[1]);
    }
    return options;
}

// What the build's --version prints.
std::string buildVersionLine()
{
    // The whole standard output, trailing newline included, is compared byte for byte with the
    // installed and Wine runs.
    return runMirelda({"--version"}).out;
}

TEST(ReleaseFiles, NamedWithTheVersionSummedAndInTheReadme)
{
    for (const std::string& name : {debName, zipName, tarballName, std::string("SHA256SUMS")})
        EXPECT_EQ(missingFile(name), "");
    // The check runs inside dist/ so the relative names in SHA256SUMS resolve; --strict also fails
    // on malformed lines.
    const CommandRun check = runCommand("cd " + quoted(dist) + " && sha256sum --check --strict SHA256SUMS");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const std::string readme = readText(fs::path(MIRELDA_SOURCE_DIR) / "README.md");
    for (const std::string& name : {debName, zipName, tarballName})
        EXPECT_NE(readme.find(name), std::string::npos) << "README.md does not name " << name;
    // rfind with position 0 only checks the start of the string, so this is a prefix test.
    EXPECT_EQ(buildVersionLine().rfind("mirelda " + version, 0), 0u) << buildVersionLine();
}

// ---- The Debian package ----

struct DebianPackage : ::testing::Test {
    void SetUp() override
    {
        const std::string missing = missingFile(debName);
        // A failed ASSERT in SetUp stops the test before its body runs.
        ASSERT_EQ(missing, "");
    }
    static std::string field(const std::string& name)
    {
        CommandRun run = runCommand("dpkg-deb --field " + quoted(dist / debName) + " " + name);
        // dpkg-deb ends the field with a newline; stripping it lets the field compare with plain
        // strings.
        while (!run.output.empty() && run.output.back() == '\n')
            run.output.pop_back();
        return run.output;
    }
    // The package's files unpacked once into a scratch folder.
    static fs::path unpacked()
    {
        const fs::path folder = scratch("deb");
        // Extraction happens only when the folder is absent, so later tests reuse whatever the
        // folder already holds.
        if (!fs::exists(folder)) {
            const CommandRun run = runCommand("dpkg-deb --extract " + quoted(dist / debName) + " " + quoted(folder));
            // The function returns a value, where gtest's ASSERT cannot be used, so a failed
            // extraction only marks the test failed.
            EXPECT_EQ(run.exitCode, 0) << run.output;
        }
        return folder;
    }
};

// These are absolute paths of regular files only, with no directories; both the contents listing
// and the installed file list must equal this set.
const std::set<std::string> packageFiles = {
    "/usr/bin/mirelda",
    "/usr/share/applications/mirelda.desktop",
    "/usr/share/icons/hicolor/scalable/apps/mirelda.svg",
    "/usr/share/man/man1/mirelda.1.gz",
    "/usr/share/doc/mirelda/copyright",
    "/usr/share/doc/mirelda/changelog.gz",
};

TEST_F(DebianPackage, FieldsAndFiles)
{
    EXPECT_EQ(field("Package"), "mirelda");
    EXPECT_EQ(field("Version"), version);
    EXPECT_EQ(field("Architecture"), "amd64");
    std::set<std::string> files;
    // The pattern matches a listing line of mode, owner/group, size, date, time and "./path", and
    // captures the path without its dot. The final [^/] drops directory entries, which end in '/'.
    const std::regex entry(R"(^\S+ \S+ +\d+ \S+ \S+ \.(/\S*[^/])$)");
    for (const std::string& line : linesOf(runCommand("dpkg-deb --contents " + quoted(dist / debName)).output)) {
        std::smatch match;
        if (std::regex_search(line, match, entry))
            files.insert(match[1]);
        if (!line.empty()) {
            // Every non-empty line must show root/root, directories included.
            EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(files, packageFiles);
    // Stripped: no symbol table left.
    const CommandRun symbols = runCommand("readelf --section-headers " + quoted(unpacked() / "usr/bin/mirelda"));
    // readelf names each section, so the absence of .symtab means the binary is stripped.
    EXPECT_EQ(symbols.output.find(".symtab"), std::string::npos);
    const std::string changelog = runCommand("zcat " + quoted(unpacked() / "usr/share/doc/mirelda/changelog.gz")).output;
    // The first changelog entry must start with "mirelda (<version>) ".
    EXPECT_EQ(changelog.rfind("mirelda (" + version + ") ", 0), 0u) << changelog;
}

// Every library the executable links comes from a package it depends on:
// the list is computed, so a new library cannot be forgotten. The OpenGL
// libraries SDL opens at run time are named by hand.
TEST_F(DebianPackage, DependsOnThePackageOfEveryLinkedLibrary)
{
    const std::string depends = field("Depends");
    SCOPED_TRACE("Depends: " + depends);
    std::set<std::string> dependedOn;
    // A name counts only at the start or after ',' or '|'. "libc6 (>= 2.34), libgl1 |
    // libgl1-mesa-glx" yields libc6, libgl1 and libgl1-mesa-glx, and skips the version in
    // parentheses.
    const std::regex name(R"((^|[,|] *)([a-z0-9][a-z0-9.+-]*))");
    for (auto it = std::sregex_iterator(depends.begin(), depends.end(), name); it != std::sregex_iterator(); ++it)
        dependedOn.insert((*it)[2]);
    const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[(.+)\])");
    const std::string dynamic = runCommand("readelf --dynamic " + quoted(unpacked() / "usr/bin/mirelda")).output;
    int libraries = 0;
    for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator(); ++it) {
        const std::string library = (*it)[1];
        ++libraries;
        // "libsdl2-2.0-0:amd64: /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0"; the
        // 64-bit one, not a 32-bit one of the same name (libc6-i386).
        const CommandRun owner = runCommand("dpkg --search '*/x86_64-linux-gnu/" + library + "' | head -n 1");
        // Cutting at the first ':' leaves only the package name, dropping ":amd64" and the path.
        const std::string package = owner.output.substr(0, owner.output.find(':'));
        ASSERT_FALSE(package.empty()) << library << ": no package owns it: " << owner.output;
        EXPECT_EQ(dependedOn.count(package), 1u) << library << " comes from " << package;
    }
    // At least five libraries must be seen, so a pattern that matched nothing cannot pass this
    // test without checking anything.
    EXPECT_GE(libraries, 5) << dynamic;
    // And the OpenGL libraries SDL opens at run time, which no link shows.
    for (const char* package : {"libsdl2-2.0-0", "libgtk-3-0", "librtmidi6", "libc6", "libgl1", "libegl1"})
        EXPECT_EQ(dependedOn.count(package), 1u) << package;
}

TEST_F(DebianPackage, DesktopEntryAndManualPage)
{
    const fs::path entry = unpacked() / "usr/share/applications/mirelda.desktop";
    // The validator must both exit 0 and print nothing, so hints fail the test too.
    const CommandRun validate = runCommand("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(validate.exitCode, 0) << validate.output;
    EXPECT_EQ(validate.output, "");
    const std::string text = readText(entry);
    EXPECT_NE(text.find("\nExec=mirelda\n"), std::string::npos) << "starts the program with its dialog";
    EXPECT_NE(text.find("\nIcon=mirelda\n"), std::string::npos) << "the icon installed beside it";

    // The page renders without a warning and names every option --help lists.
    const fs::path page = unpacked() / "usr/share/man/man1/mirelda.1.gz";
    // The redirects are applied left to right: stderr goes to the captured output and stdout to
    // /dev/null, so only warnings are captured.
    const CommandRun man = runCommand("(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings --local-file " + quoted(page) +
                                      " 2>&1 >/dev/null)");
    EXPECT_EQ(man.output, "") << "man's warnings";
    // col -b removes the backspace overstriking so plain find() works; the 200-column width keeps
    // phrases from wrapping.
    const std::string manual = runCommand("MANWIDTH=200 LC_ALL=C man --local-file " + quoted(page) + " | col -b").output;
    EXPECT_NE(manual.find("mirelda - real-time ray-marched audiovisual show"), std::string::npos) << manual;
    const std::set<std::string> options = helpOptions();
    // The floor of 20 keeps a broken --help parse from passing with no options to check.
    ASSERT_GE(options.size(), 20u);
    for (const std::string& option : options)
        EXPECT_NE(manual.find(option), std::string::npos) << "the manual page lacks " << option;
}

TEST_F(DebianPackage, LintianFindsNoError)
{
    // With --fail-on error, warnings still exit 0; only errors change the exit code.
    const CommandRun lintian = runCommand("lintian --display-info --fail-on error " + quoted(dist / debName));
    // What lintian says, errors or not, goes to the log.
    std::printf("lintian:\n%s\n", lintian.output.c_str());
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
    // Error tags begin a line, either after a newline (checked here) or at the very start of the
    // output (checked next).
    EXPECT_EQ(lintian.output.find("\nE: "), std::string::npos);
    EXPECT_NE(lintian.output.rfind("E: ", 0), 0u);
}

bool packageInstalled()
{
    // Only the exact status string counts, so half-installed or config-files states read as not
    // installed.
    return runCommand("dpkg-query --show --showformat='${Status}' mirelda").output ==
           "install ok installed";
}

// Removes the package when a test leaves with it installed.
struct RemoveWhenDone {
    // The destructor also runs when an ASSERT leaves the test early, so a failed step still purges
    // the package.
    ~RemoveWhenDone()
    {
        if (packageInstalled())
            runCommand("DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq mirelda");
    }
};

TEST_F(DebianPackage, InstallsRunsAndLeavesNothingWhenRemoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing the package needs root";
    // Starting clean means the file list and the removal checks describe this package only.
    ASSERT_FALSE(packageInstalled()) << "a mirelda package is installed already: apt-get purge mirelda first";
    RemoveWhenDone removeWhenDone;
    const CommandRun install = runCommand("DEBIAN_FRONTEND=noninteractive apt-get install -y -q " +
                                          quoted(dist / debName));
    ASSERT_EQ(install.exitCode, 0) << install.output;
    ASSERT_TRUE(packageInstalled()) << install.output;

    // What dpkg put on the system: the package's files, nothing else.
    std::set<std::string> files;
    for (const std::string& path : linesOf(runCommand("dpkg --listfiles mirelda").output))
        if (fs::is_regular_file(path))
            files.insert(path);
    EXPECT_EQ(files, packageFiles);

    const CommandRun installedVersion = runCommand("/usr/bin/mirelda --version");
    EXPECT_EQ(installedVersion.exitCode, 0);
    EXPECT_EQ(installedVersion.output, buildVersionLine());
    EXPECT_EQ(runCommand("man --where mirelda").output, "/usr/share/man/man1/mirelda.1.gz\n");

    // The menu's entry starts the program with its settings dialog, and
    // closing the dialog ends it.
    std::string error;
    ASSERT_TRUE(ensureXDisplay(error)) << error;
    ASSERT_TRUE(watchXWindows(error)) << error;
    // gio's output into a file: the program it starts keeps it open.
    const fs::path launchLog = scratch("launch.log");
    const CommandRun launch = runCommand("gio launch /usr/share/applications/mirelda.desktop </dev/null >" +
                                         quoted(launchLog) + " 2>&1");
    ASSERT_EQ(launch.exitCode, 0) << readText(launchLog);
    // This waits up to 120 s for a window titled "Mirelda"; 0 means none appeared.
    const unsigned long dialog = waitForXWindow("Mirelda", 120.0);
    if (!dialog)
        runCommand("kill $(pidof /usr/bin/mirelda)");
    ASSERT_NE(dialog, 0ul) << "no settings dialog from the desktop entry";
    requestXWindowClose(dialog);
    bool ended = false;
    // pidof is polled every 100 ms, 600 times, which allows up to 60 s for the program to exit.
    for (int tenth = 0; tenth < 600 && !ended; ++tenth) {
        ended = runCommand("pidof /usr/bin/mirelda").exitCode != 0;
        if (!ended)
            usleep(100000);
    }
    EXPECT_TRUE(ended) << "closing the dialog ends the program";

    // The installed program draws what the build draws, to the byte.
    const std::vector<std::string> still = {"--headless", "--resolution", "96x54", "--fsaa", "4", "--time", "40"};
    std::vector<std::string> args = still;
    args.insert(args.end(), {"--screenshot", scratch("build.bmp").string()});
    const ProgramRun built = runMirelda(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::string command = "/usr/bin/mirelda";
    for (const std::string& arg : still)
        command += " " + arg;
    const CommandRun installedStill = runCommand(command + " --screenshot " + quoted(scratch("installed.bmp")));
    ASSERT_EQ(installedStill.exitCode, 0) << installedStill.output;
    const std::vector<uint8_t> expected = fileBytes(scratch("build.bmp"));
    // A width of 96 gives 288-byte rows with no padding: 54 + 96 * 54 * 3 = 15606 bytes.
    EXPECT_EQ(expected.size(), 54u + 96u * 54u * 3u);
    EXPECT_TRUE(fileBytes(scratch("installed.bmp")) == expected) << "the installed program's still differs";

    // The explicit purge leaves RemoveWhenDone nothing to do on a normal exit.
    const CommandRun purge = runCommand("DEBIAN_FRONTEND=noninteractive apt-get purge -y -q mirelda");
    ASSERT_EQ(purge.exitCode, 0) << purge.output;
    EXPECT_FALSE(packageInstalled());
    // Purge rather than remove drops the config-files record too, so dpkg-query no longer knows
    // the package and exits with 1.
    EXPECT_EQ(runCommand("dpkg-query --show mirelda").exitCode, 1) << "dpkg forgets the package";
    for (const std::string& file : packageFiles)
        EXPECT_FALSE(fs::exists(file)) << file << " stays after the removal";
    // The package's doc folder itself must go, not just the files inside it.
    EXPECT_FALSE(fs::exists("/usr/share/doc/mirelda"));
}

// ---- The Windows zip ----

struct WindowsZip : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(missingFile(zipName), "");
        // The zip is extracted only when the folder is absent, so every WindowsZip test shares one
        // extraction.
        if (!fs::exists(folder())) {
            fs::create_directories(folder());
            const CommandRun run =
                runCommand("cd " + quoted(folder()) + " && cmake -E tar xf " + quoted(dist / zipName));
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
    }
    static fs::path folder() { return scratch("zip"); }
};

TEST_F(WindowsZip, HoldsTheStrippedExecutableAndItsText)
{
    std::set<std::string> names;
    // The walk is recursive, so any subfolder or nested file appears as an extra name and fails
    // the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(folder()))
        names.insert(fs::relative(entry.path(), folder()).string());
    EXPECT_EQ(names, (std::set<std::string>{"README.txt", "mirelda.exe"}));

    const fs::path exe = folder() / "mirelda.exe";
    const PeHeaders headers = readPeHeaders(exe);
    // An empty import list would make the loop below check nothing, so it fails here with the
    // start of the header dump.
    ASSERT_FALSE(headers.importedDlls.empty()) << headers.text.substr(0, 2000);
    for (const std::string& dll : headers.importedDlls)
        EXPECT_EQ(systemDlls.count(dll), 1u) << dll << " is not a DLL every Windows has";
    EXPECT_TRUE(isConsoleProgram(headers));
    // nm's exact "no symbols" message is what proves the executable is stripped.
    EXPECT_EQ(runCommand("x86_64-w64-mingw32-nm " + quoted(exe)).output,
              "x86_64-w64-mingw32-nm: " + exe.string() + ": no symbols\n");

    const std::string text = readText(folder() / "README.txt");
    EXPECT_EQ(text.rfind("Mirelda " + version + " for Windows\r\n", 0), 0u) << text.substr(0, 200);
    const std::vector<std::string> lines = linesOf(text);
    // Because linesOf splits on '\n', each line must keep its '\r'; an empty line means a bare LF
    // somewhere.
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return !line.empty() && line.back() == '\r'; }))
        << "Windows line ends throughout";
    for (const std::string& option : helpOptions())
        EXPECT_NE(text.find(option), std::string::npos) << "README.txt lacks " << option;
}

TEST_F(WindowsZip, PrintsItsVersionUnderWine)
{
    std::string error;
    // The session must be up before runWine can start the executable.
    ASSERT_TRUE(startWineSession(error)) << error;
    const WineRun run = runWine(folder() / "mirelda.exe", {"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, buildVersionLine());
    EXPECT_EQ(run.err, "");
}

} // namespace
