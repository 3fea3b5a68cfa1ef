// The settings' command table and the mode list, without any window.

#include "show/command_line.h"
#include "show/settings_commands.h"

#include <gtest/gtest.h>


namespace {

// Two modes, so for the resolution box only items 0 and 1 are valid, and -1 and 2 fall outside the
// list.
const std::vector<DisplayMode> twoModes = {{1920, 1080, 60}, {1280, 720, 60}};

// The fields a command may change, for comparing whole settings.
bool operator==(const DisplayMode& a, const DisplayMode& b)
{
    // All three fields must match, so 1920x1080 at 50 Hz and at 60 Hz count as different modes,
    // which the mode-list tests rely on.
    return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate;
}

// Checks each field on its own, so a failure names that field, and `what` names the case; for the
// mode it prints only width and height.
void expectSameSettings(const DemoSettings& got, const DemoSettings& want, const std::string& what)
{
    EXPECT_TRUE(got.mode == want.mode) << what << ": mode " << got.mode.width << "x" << got.mode.height;
    EXPECT_EQ(got.mute, want.mute) << what;
    EXPECT_EQ(got.fsaa, want.fsaa) << what;
    EXPECT_EQ(got.sfxTextureSize, want.sfxTextureSize) << what;
    EXPECT_EQ(got.samplesPerBlock, want.samplesPerBlock) << what;
    EXPECT_EQ(got.startScene, want.startScene) << what;
    EXPECT_EQ(got.record, want.record) << what;
    EXPECT_EQ(got.recordDirectory, want.recordDirectory) << what;
    EXPECT_EQ(got.frameRate, want.frameRate) << what;
}

// Each row gives a control, an item and a lambda that edits a copy of `start` into the wanted
// result. An empty lambda means the command must leave every field as it was.
TEST(SettingsCommands, EachControlSetsItsSettingAndOnlyListedItemsCount)
{
    // Every case starts from settings that differ from the defaults, so that
    // "unchanged" cannot pass by accident.
    DemoSettings start;
    start.mode = twoModes[0];
    start.mute = 1;
    // 9 is FSAA item 2, because item i gives (i+1)², so the table has no fsaaBox row for item 2; a
    // change there could not be told apart from no change.
    start.fsaa = 9;
    start.sfxTextureSize = 256.0f;
    start.samplesPerBlock = 65536;
    start.startScene = 2;
    start.frameRate = 30;

    struct Case {
        int control;
        int value;
        void (*expect)(DemoSettings&);
        SettingsEffect effect;
    };
    using E = SettingsEffect;
    // Out-of-range items, both -1 and one past the last, change nothing and still return none.
    // Record returns recordControlsChanged for both values. SFX item i gives a texture of 128·2^i
    // and samplesPerBlock equal to its square; for item 3 that is 1024 and 1048576. Ids 4 and 14
    // have no setting and change nothing.
    const Case cases[] = {
        {resolutionBox, 1, [](DemoSettings& s) { s.mode = {1280, 720, 60}; }, E::none},
        {resolutionBox, 0, [](DemoSettings&) {}, E::none},
        {resolutionBox, -1, [](DemoSettings&) {}, E::none},
        {resolutionBox, 2, [](DemoSettings&) {}, E::none},
        {muteBox, 0, [](DemoSettings& s) { s.mute = 0; }, E::none},
        {muteBox, 1, [](DemoSettings&) {}, E::none},
        {fsaaBox, 0, [](DemoSettings& s) { s.fsaa = 1; }, E::none},
        {fsaaBox, 1, [](DemoSettings& s) { s.fsaa = 4; }, E::none},
        {fsaaBox, 3, [](DemoSettings& s) { s.fsaa = 16; }, E::none},
        {fsaaBox, 4, [](DemoSettings& s) { s.fsaa = 25; }, E::none},
        {fsaaBox, 5, [](DemoSettings& s) { s.fsaa = 36; }, E::none},
        {fsaaBox, -1, [](DemoSettings&) {}, E::none},
        {fsaaBox, 6, [](DemoSettings&) {}, E::none},
        {sfxBufferBox, 0, [](DemoSettings& s) { s.sfxTextureSize = 128.0f, s.samplesPerBlock = 16384; }, E::none},
        {sfxBufferBox, 2, [](DemoSettings& s) { s.sfxTextureSize = 512.0f, s.samplesPerBlock = 262144; }, E::none},
        {sfxBufferBox, 3, [](DemoSettings& s) { s.sfxTextureSize = 1024.0f, s.samplesPerBlock = 1048576; }, E::none},
        {sfxBufferBox, -1, [](DemoSettings&) {}, E::none},
        {sfxBufferBox, 4, [](DemoSettings&) {}, E::none},
        {sceneBox, 0, [](DemoSettings& s) { s.startScene = 0; }, E::none},
        {sceneBox, 5, [](DemoSettings& s) { s.startScene = 5; }, E::none},
        {sceneBox, -1, [](DemoSettings&) {}, E::none},
        {sceneBox, 6, [](DemoSettings&) {}, E::none},
        {recordBox, 1, [](DemoSettings& s) { s.record = 1; }, E::recordControlsChanged},
        {recordBox, 0, [](DemoSettings&) {}, E::recordControlsChanged},
        {frameRateBox, 0, [](DemoSettings& s) { s.frameRate = 60; }, E::none},
        {frameRateBox, 1, [](DemoSettings&) {}, E::none},
        {frameRateBox, 2, [](DemoSettings& s) { s.frameRate = 25; }, E::none},
        {frameRateBox, -1, [](DemoSettings&) {}, E::none},
        {frameRateBox, 3, [](DemoSettings&) {}, E::none},
        {directoryBox, 0, [](DemoSettings&) {}, E::none},
        {4, 1, [](DemoSettings&) {}, E::none},
        {14, 1, [](DemoSettings&) {}, E::none},
    };
    for (const Case& c : cases) {
        // Fresh copies for each row, so one case's edits never carry into the next.
        DemoSettings settings = start, want = start;
        c.expect(want);
        const std::string what = "control " + std::to_string(c.control) + ", value " + std::to_string(c.value);
        // The returned effect is checked before the fields, and the row label goes into both
        // messages.
        EXPECT_EQ(applySettingsCommand(settings, twoModes, c.control, c.value), c.effect) << what;
        expectSameSettings(settings, want, what);
    }
}

// Item 1 has no row in the table because `start` already holds 256 and 65536. Here it starts from
// the defaults instead, so the change shows.
TEST(SettingsCommands, SecondBlockSizeItemGives256)
{
    DemoSettings settings;
    applySettingsCommand(settings, twoModes, sfxBufferBox, 1);
    EXPECT_EQ(settings.sfxTextureSize, 256.0f);
    EXPECT_EQ(settings.samplesPerBlock, 65536);
}

// The value sets record directly rather than toggling it, and each call reports
// recordControlsChanged.
TEST(SettingsCommands, RecordTickedTwiceIsOffAgain)
{
    DemoSettings settings;
    EXPECT_EQ(applySettingsCommand(settings, twoModes, recordBox, 1), SettingsEffect::recordControlsChanged);
    EXPECT_EQ(settings.record, 1);
    EXPECT_EQ(applySettingsCommand(settings, twoModes, recordBox, 0), SettingsEffect::recordControlsChanged);
    EXPECT_EQ(settings.record, 0);
}

// The text is cut to at most 1023 bytes, then back to a whole UTF-8 character. For example, 1021
// 'a' plus the 3-byte euro sign is 1024 bytes, and a cut at 1023 would leave 2 of the euro's
// bytes, so the whole sign goes and 1021 bytes remain.
TEST(SettingsCommands, OffendTakesTheDirectoryTextCutAtAWholeCharacter)
{
    struct Case {
        std::string text;
        std::string want;
    };
    // The longest text kept whole; one byte more is cut.
    const std::string a1023(1023, 'a');
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const Case cases[] = {
        {"Mirelda.cap", "Mirelda.cap"},
        {"", ""},
        {a1023, a1023},
        {a1023 + "b", a1023},
        {std::string(1021, 'a') + euro, std::string(1021, 'a')},  // would end inside the euro sign
        {std::string(1020, 'a') + euro + "x", std::string(1020, 'a') + euro}, // ends right after it
        {std::string(1022, 'a') + "\xC3\xA9", std::string(1022, 'a')},     // two-byte character cut
    };
    for (const Case& c : cases) {
        DemoSettings settings;
        settings.record = 0; // the text is taken whether or not record is on
        // Offend reports startShow for every text, including an empty one.
        EXPECT_EQ(applySettingsCommand(settings, twoModes, offendButton, 0, c.text), SettingsEffect::startShow);
        EXPECT_EQ(settings.recordDirectory, c.want) << c.text.size() << " bytes";
        EXPECT_LE(settings.recordDirectory.size(), recordDirectoryMaxBytes);
    }
}

// Each selection maps a setting back to its item index, or to -1 when no item holds that value.
TEST(SettingsCommands, ItemsAndTheSelectionsThatShowASetting)
{
    EXPECT_EQ(modeItemText({1280, 720, 60}), "1280 x 720 @ 60 Hz");
    // The match covers all three fields, so the same size at 50 Hz gives -1.
    EXPECT_EQ(modeSelection({1280, 720, 60}, twoModes), 1);
    EXPECT_EQ(modeSelection({1280, 720, 50}, twoModes), -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fsaaSelection((i + 1) * (i + 1)), i);
    // 8 is no square, so no FSAA item holds it.
    EXPECT_EQ(fsaaSelection(8), -1);
    EXPECT_EQ(sfxBufferSelection(1024.0f), 3);
    EXPECT_EQ(sfxBufferSelection(2048.0f), -1);
    EXPECT_EQ(frameRateSelection(25), 2);
    EXPECT_EQ(frameRateSelection(24), -1);
    // Each selection, fed back through its control, gives the setting again.
    for (int rate : {60, 30, 25}) {
        DemoSettings settings;
        applySettingsCommand(settings, twoModes, frameRateBox, frameRateSelection(rate));
        EXPECT_EQ(settings.frameRate, rate);
    }
}

TEST(SettingsCommands, FlagsPresetTheSameSettingsAsTheControls)
{
    CommandLine options;
    std::string error;
    // Flags give values rather than item indices; the scene is given by name.
    ASSERT_TRUE(parseCommandLine({"--mute", "--fsaa", "16", "--sfx-block", "1024", "--scene", "Greetings",
                                  "--record", "out.cap", "--fps", "30"},
                                 options, error))
        << error;
    DemoSettings settings;
    applyCommandLineSettings(options, settings);
    EXPECT_EQ(settings.mute, 1);
    EXPECT_EQ(settings.fsaa, 16);
    EXPECT_EQ(settings.sfxTextureSize, 1024.0f);
    // --sfx-block sets the texture size and also its square as the samples per block.
    EXPECT_EQ(settings.samplesPerBlock, 1048576);
    // Greetings is the fifth scene, so the name maps to index 4.
    EXPECT_EQ(settings.startScene, 4);
    EXPECT_EQ(settings.record, 1);
    EXPECT_EQ(settings.recordDirectory, "out.cap");
    EXPECT_EQ(settings.frameRate, 30);

    DemoSettings defaults;
    // With no flags given, every field keeps its default.
    applyCommandLineSettings(CommandLine{}, defaults);
    expectSameSettings(defaults, DemoSettings{}, "no flags");
}

TEST(DisplayModeList, RepeatsAtOtherDepthsAppearOnceInFirstOrder)
{
    // As a display reports them: the same size and rate once per colour depth.
    const std::vector<DisplayMode> reported = {{1920, 1080, 60}, {1920, 1080, 60}, {1280, 720, 60},
                                               {1920, 1080, 50}, {1280, 720, 60},  {800, 600, 60}};
    // Later repeats of the same width, height and rate are dropped, and first-seen order is kept.
    // 1920x1080@50 stays because its rate differs.
    const std::vector<DisplayMode> modes = distinctModes(reported);
    const std::vector<DisplayMode> want = {{1920, 1080, 60}, {1280, 720, 60}, {1920, 1080, 50}, {800, 600, 60}};
    ASSERT_EQ(modes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(modes[i] == want[i]) << i;
    // 1280x720@60 sits at index 1 of the reduced list, and that is the index returned.
    EXPECT_EQ(preferredModeIndex(modes), 1);
}

TEST(DisplayModeList, WithoutTheShowsOwnModeTheFirstIsPreselected)
{
    // Without a 1280x720@60 entry the result is 0. Other rates at that size do not count.
    EXPECT_EQ(preferredModeIndex({{1920, 1080, 60}, {1280, 720, 50}, {1280, 720, 75}}), 0);
    EXPECT_EQ(preferredModeIndex({{1280, 1024, 60}, {1280, 720, 60}}), 1);
    // An empty list still gives 0, not -1.
    EXPECT_EQ(preferredModeIndex({}), 0);
}

} // namespace
