// The settings dialog on an X display (a virtual one when none is set):
// driven through GTK's own calls in this process (its widgets from the Linux
// backend of the dialog window), and in the real executable through the X
// server.

#include "platform/linux/gtk_dialog.h"
#include "show/command_line.h"
#include "show/frame_pipeline.h"
#include "show/settings_commands.h"
#include "show/settings_dialog.h"
#include "tests/support/run_program.h"
#include "tests/support/x_display.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
// After GTK and gtest: Xlib's macros (True, None, Status, ...) stay out of them.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::vector<DisplayMode> modes = {{1920, 1080, 60}, {1280, 720, 60}, {800, 600, 75}};

void showDialog(const DemoSettings& settings = DemoSettings{})
{
    openSettingsDialog(settings, modes);
    waitUntilDialogDrawn();
}

bool listShown(int control)
{
    gboolean shown = FALSE;
    g_object_get(gtkDialogControl(control), "popup-shown", &shown, nullptr);
    return shown;
}

const int comboBoxes[] = {resolutionBox, fsaaBox, sfxBufferBox, sceneBox, frameRateBox};

bool anyListShown()
{
    for (int box : comboBoxes)
        if (listShown(box))
            return true;
    return false;
}

// Closes a dialog that is still open, its lists first (a window does not
// close while an open list holds the input).
void closeDialog()
{
    if (!gtkDialog.window)
        return;
    for (int box : comboBoxes)
        gtk_combo_box_popdown(GTK_COMBO_BOX(gtkDialogControl(box)));
    gtk_window_close(GTK_WINDOW(gtkDialog.window));
    finishDialogWindow();
}

// Closes a dialog a test left open.
struct DialogTest : ::testing::Test {
    void TearDown() override { closeDialog(); }
};

std::string controlText(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_ENTRY(widget))
        return gtk_entry_get_text(GTK_ENTRY(widget));
    if (GTK_IS_BUTTON(widget))
        return gtk_button_get_label(GTK_BUTTON(widget));
    return "";
}

std::vector<std::string> comboItems(GtkWidget* widget)
{
    std::vector<std::string> items;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        items.push_back(text ? text : "");
        g_free(text);
    }
    return items;
}

int active(int control)
{
    return gtk_combo_box_get_active(GTK_COMBO_BOX(gtkDialogControl(control)));
}

bool ticked(int control)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(gtkDialogControl(control)));
}

bool recordControlsSensitive(bool sensitive)
{
    return gtk_widget_get_sensitive(gtkDialogControl(directoryBox)) == sensitive &&
           gtk_widget_get_sensitive(gtkDialog.controls[12]) == sensitive &&
           gtk_widget_get_sensitive(gtkDialogControl(frameRateBox)) == sensitive;
}

TEST_F(DialogTest, ControlsHaveTheirTextsPlacesSizesAndItems)
{
    showDialog();
    GtkWidget* window = gtkDialog.window;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Mirelda");
    GtkAllocation client;
    gtk_widget_get_allocation(window, &client);
    EXPECT_EQ(client.width, 300);
    EXPECT_EQ(client.height, 360);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    if (ownXDisplay()) { // no window manager moves it
        gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
        EXPECT_EQ(x, 200);
        EXPECT_EQ(y, 200);
    }

    // A combo box's height in the table is its opened list's (15 pixels a
    // display mode for the resolution box), which a Win32 combo box is
    // created with; shut, it is one row high, less than the 30 pixels
    // between rows.
    struct Expected {
        GType type;
        const char* text;
        int x, y, width, height;
        int listHeight; // a combo box's height in the table
    };
    const Expected expected[14] = {
        {GTK_TYPE_LABEL, "Resolution: ", 10, 15, 100, 100, 0},
        {GTK_TYPE_COMBO_BOX_TEXT, "", 100, 10, 175, 0, 45},
        {GTK_TYPE_CHECK_BUTTON, "Mute", 10, 40, 100, 20, 0},
        {GTK_TYPE_LABEL, "FSAA: ", 10, 65, 100, 100, 0},
        {GTK_TYPE_COMBO_BOX_TEXT, "", 100, 60, 175, 0, 280},
        {GTK_TYPE_LABEL, "SFX Buffer: ", 10, 95, 100, 100, 0},
        {GTK_TYPE_COMBO_BOX_TEXT, "", 100, 90, 175, 0, 280},
        {GTK_TYPE_LABEL, "Scene: ", 10, 125, 100, 100, 0},
        {GTK_TYPE_COMBO_BOX_TEXT, "", 100, 120, 175, 0, 680},
        {GTK_TYPE_BUTTON, "Offend!", 185, 225, 90, 90, 0},
        {GTK_TYPE_CHECK_BUTTON, "Record", 10, 150, 89, 20, 0},
        {GTK_TYPE_ENTRY, "Mirelda.cap", 100, 150, 175, 25, 0},
        {GTK_TYPE_LABEL, "Frame rate:", 10, 180, 100, 100, 0},
        {GTK_TYPE_COMBO_BOX_TEXT, "", 100, 180, 175, 0, 680},
    };
    ASSERT_EQ(settingsDialog.window.controls.size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
        GtkWidget* widget = gtkDialog.controls[i];
        ASSERT_NE(widget, nullptr) << i;
        EXPECT_EQ(G_OBJECT_TYPE(widget), expected[i].type) << i << ": " << G_OBJECT_TYPE_NAME(widget);
        EXPECT_EQ(gtk_widget_get_parent(widget), gtkDialog.layout) << i;
        EXPECT_EQ(controlText(widget), expected[i].text) << i;
        GtkAllocation place;
        gtk_widget_get_allocation(widget, &place);
        EXPECT_EQ(place.x, expected[i].x) << i;
        EXPECT_EQ(place.y, expected[i].y) << i;
        EXPECT_EQ(place.width, expected[i].width) << i;
        if (expected[i].height > 0) {
            EXPECT_EQ(place.height, expected[i].height) << i;
        } else {
            EXPECT_LT(place.height, 30) << i;
            EXPECT_EQ(settingsDialog.window.controls[i].height, expected[i].listHeight) << i;
        }
        EXPECT_TRUE(gtk_widget_get_visible(widget)) << i;
    }

    EXPECT_EQ(comboItems(gtkDialogControl(resolutionBox)),
              (std::vector<std::string>{"1920 x 1080 @ 60 Hz", "1280 x 720 @ 60 Hz", "800 x 600 @ 75 Hz"}));
    EXPECT_EQ(comboItems(gtkDialogControl(fsaaBox)),
              (std::vector<std::string>{"1x (None)", "4x", "9x", "16x", "25x", "36x"}));
    EXPECT_EQ(comboItems(gtkDialogControl(sfxBufferBox)),
              (std::vector<std::string>{"128x128 px", "256x256 px", "512x512 px", "1024x1024 px"}));
    EXPECT_EQ(comboItems(gtkDialogControl(sceneBox)),
              (std::vector<std::string>{"Logo Vantrel", "Festrane Graffiti", "Scale Balls", "Cube Sausage",
                                        "Greetings", "Credits"}));
    EXPECT_EQ(comboItems(gtkDialogControl(frameRateBox)), (std::vector<std::string>{"60 FPS", "30 FPS", "25 FPS"}));
}

TEST_F(DialogTest, DefaultsAreSelectedAndTheRecordControlsDisabled)
{
    showDialog();
    EXPECT_EQ(active(resolutionBox), 1) << "1280 x 720 @ 60 Hz";
    EXPECT_FALSE(ticked(muteBox));
    EXPECT_EQ(active(fsaaBox), 5);
    EXPECT_EQ(active(sfxBufferBox), 2);
    EXPECT_EQ(active(sceneBox), 0);
    EXPECT_FALSE(ticked(recordBox));
    EXPECT_EQ(active(frameRateBox), 0);
    EXPECT_TRUE(recordControlsSensitive(false));
    EXPECT_TRUE(gtk_widget_get_sensitive(gtkDialogControl(offendButton)));
    // Enter presses "Offend!", where the focus starts.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(gtkDialog.window)), gtkDialogControl(offendButton));
    EXPECT_TRUE(gtk_widget_has_default(gtkDialogControl(offendButton)));
}

TEST_F(DialogTest, RecordEnablesItsControlsAndTickedTwiceDisablesThem)
{
    showDialog();
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(recordBox)));
    EXPECT_TRUE(ticked(recordBox));
    EXPECT_EQ(settingsDialog.settings.record, 1);
    EXPECT_TRUE(recordControlsSensitive(true));
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(recordBox)));
    EXPECT_FALSE(ticked(recordBox));
    EXPECT_EQ(settingsDialog.settings.record, 0);
    EXPECT_TRUE(recordControlsSensitive(false));
}

TEST_F(DialogTest, OffendReturnsTheChosenSettings)
{
    DemoSettings settings;
    showDialog(settings);
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(resolutionBox)), 2);
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(muteBox)));
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(fsaaBox)), 1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(sfxBufferBox)), 0);
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(sceneBox)), 4);
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(recordBox)));
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(frameRateBox)), 2);
    gtk_entry_set_text(GTK_ENTRY(gtkDialogControl(directoryBox)), "take two");
    // A box emptied (no item selected) changes nothing.
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(fsaaBox)), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(sceneBox)), -1);
    EXPECT_EQ(dialogOutcome(), SettingsDialogOutcome::open);
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(offendButton)));
    ASSERT_EQ(finishDialogWindow(), SettingsDialogOutcome::started);
    EXPECT_EQ(gtkDialog.window, nullptr) << "the dialog is gone";
    const DemoSettings& chosen = settingsDialog.settings;
    EXPECT_EQ(chosen.mode.width, 800);
    EXPECT_EQ(chosen.mode.height, 600);
    EXPECT_EQ(chosen.mode.refreshRate, 75);
    EXPECT_EQ(chosen.mute, 1);
    EXPECT_EQ(chosen.fsaa, 4);
    EXPECT_EQ(chosen.sfxTextureSize, 128.0f);
    EXPECT_EQ(chosen.samplesPerBlock, 16384);
    EXPECT_EQ(chosen.startScene, 4);
    EXPECT_EQ(chosen.record, 1);
    EXPECT_EQ(chosen.frameRate, 25);
    EXPECT_EQ(chosen.recordDirectory, "take two");
}

// The whole dialog as the entry function runs it; the user's actions come
// from the loop the dialog runs.
TEST_F(DialogTest, RunWritesTheSettingsOnOffendAndLeavesThemWhenClosed)
{
    struct Case {
        gboolean (*act)(gpointer);
        SettingsDialogOutcome outcome;
        int fsaa;
    };
    const Case cases[] = {
        {[](gpointer) -> gboolean {
             gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(fsaaBox)), 2);
             gtk_window_activate_default(GTK_WINDOW(gtkDialog.window)); // Enter
             return G_SOURCE_REMOVE;
         },
         SettingsDialogOutcome::started, 9},
        {[](gpointer) -> gboolean {
             gtk_combo_box_set_active(GTK_COMBO_BOX(gtkDialogControl(fsaaBox)), 2);
             gtk_window_close(GTK_WINDOW(gtkDialog.window));
             return G_SOURCE_REMOVE;
         },
         SettingsDialogOutcome::closed, 36},
    };
    for (const Case& c : cases) {
        DemoSettings settings;
        std::string error;
        g_idle_add(c.act, nullptr);
        EXPECT_EQ(runSettingsDialog(settings, modes, error), c.outcome) << error;
        EXPECT_EQ(settings.fsaa, c.fsaa);
        EXPECT_EQ(gtkDialog.window, nullptr);
    }
}

TEST_F(DialogTest, ControlsStartFromTheSettingsGiven)
{
    DemoSettings settings;
    settings.mode = modes[2];
    settings.mute = 1;
    settings.fsaa = 9;
    settings.sfxTextureSize = 1024.0f;
    settings.samplesPerBlock = 1048576;
    settings.startScene = 3;
    settings.record = 1;
    settings.recordDirectory = "/tmp/frames";
    settings.frameRate = 30;
    showDialog(settings);
    EXPECT_EQ(active(resolutionBox), 2);
    EXPECT_TRUE(ticked(muteBox));
    EXPECT_EQ(active(fsaaBox), 2);
    EXPECT_EQ(active(sfxBufferBox), 3);
    EXPECT_EQ(active(sceneBox), 3);
    EXPECT_TRUE(ticked(recordBox));
    EXPECT_EQ(controlText(gtkDialogControl(directoryBox)), "/tmp/frames");
    EXPECT_EQ(active(frameRateBox), 1);
    EXPECT_TRUE(recordControlsSensitive(true));
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(offendButton)));
    ASSERT_EQ(finishDialogWindow(), SettingsDialogOutcome::started);
    EXPECT_EQ(settingsDialog.settings.mode.refreshRate, 75);
    EXPECT_EQ(settingsDialog.settings.frameRate, 30);
    EXPECT_EQ(settingsDialog.settings.recordDirectory, "/tmp/frames");
}

TEST_F(DialogTest, ValuesWithoutAnItemShowNoneAndAreKept)
{
    // A window size that is no display mode, a frame rate the box does not list.
    DemoSettings settings;
    settings.mode = {320, 180, 60};
    settings.frameRate = 24;
    showDialog(settings);
    EXPECT_EQ(active(resolutionBox), -1);
    EXPECT_EQ(active(frameRateBox), -1);
    gtk_button_clicked(GTK_BUTTON(gtkDialogControl(offendButton)));
    ASSERT_EQ(finishDialogWindow(), SettingsDialogOutcome::started);
    EXPECT_EQ(settingsDialog.settings.mode.width, 320);
    EXPECT_EQ(settingsDialog.settings.frameRate, 24);
}

TEST_F(DialogTest, FlagsPresetTheirControls)
{
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parseCommandLine({"--mute", "--fsaa", "4", "--scene", "Credits", "--sfx-block", "128", "--record",
                                  "frames.cap", "--fps", "25"},
                                 options, error))
        << error;
    DemoSettings settings;
    applyCommandLineSettings(options, settings);
    showDialog(settings);
    EXPECT_TRUE(ticked(muteBox));
    EXPECT_EQ(active(fsaaBox), 1);
    EXPECT_EQ(active(sceneBox), 5);
    EXPECT_EQ(active(sfxBufferBox), 0);
    EXPECT_TRUE(ticked(recordBox));
    EXPECT_EQ(controlText(gtkDialogControl(directoryBox)), "frames.cap");
    EXPECT_EQ(active(frameRateBox), 2);
    EXPECT_TRUE(recordControlsSensitive(true));
}

// The keyboard and the mouse, through the X server as a user's. The fake
// input goes out on GTK's own connection, so one round trip on it brings
// every event the input caused into GTK's queue.

Display* xConnection()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// Runs GTK's loop until `done` holds, for at most a minute; returns `done`.
template <typename Done>
bool runUntil(Done done)
{
    bool late = false;
    guint timer = g_timeout_add_seconds(
        60,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    bool met = false;
    while (!(met = done()) && !late)
        gtk_main_iteration_do(TRUE);
    if (!late)
        g_source_remove(timer);
    return met;
}

// Handles every event the input sent so far has caused.
void handleSentInput()
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// The dialog takes the keyboard (no window manager gives it the focus on the
// virtual display).
bool focusDialog()
{
    XSetInputFocus(xConnection(), GDK_WINDOW_XID(gtk_widget_get_window(gtkDialog.window)), RevertToParent,
                   CurrentTime);
    XSync(xConnection(), False);
    return runUntil([] { return gtk_window_is_active(GTK_WINDOW(gtkDialog.window)); });
}

void pressKey(KeySym key)
{
    Display* x = xConnection();
    KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    handleSentInput();
}

// Presses and releases the first mouse button on the middle of `widget`.
void click(GtkWidget* widget)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, toplevel, gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, &x, &y);
    int originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    Display* display = xConnection();
    XTestFakeMotionEvent(display, -1, originX + x, originY + y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    handleSentInput();
}

bool hasFocus(int control)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtkDialog.window));
    GtkWidget* widget = gtkDialogControl(control);
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// The open list of a combo box: its items, in order, once they are on the
// screen (none before).
std::vector<GtkWidget*> listItems(int control)
{
    std::vector<GtkWidget*> items;
    GList* menus = gtk_menu_get_for_attach_widget(gtkDialogControl(control));
    if (menus && listShown(control) && gtk_widget_get_mapped(GTK_WIDGET(menus->data))) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(menus->data));
        for (GList* child = children; child; child = child->next)
            items.push_back(GTK_WIDGET(child->data));
        g_list_free(children);
    }
    return items;
}

// The settings that matter to the show, in one line that shows what differs.
std::string settingsText(const DemoSettings& settings)
{
    char text[256];
    std::snprintf(text, sizeof text, "%dx%d@%d mute %d fsaa %d sfx %g/%d scene %d record %d '%s' %d fps",
                  settings.mode.width, settings.mode.height, settings.mode.refreshRate, settings.mute, settings.fsaa,
                  double(settings.sfxTextureSize), settings.samplesPerBlock, settings.startScene, settings.record,
                  settings.recordDirectory.c_str(), settings.frameRate);
    return text;
}

// Record ticked, so that every control takes the focus.
DemoSettings recordingSettings()
{
    DemoSettings settings;
    settings.record = 1;
    settings.recordDirectory = "frames";
    return settings;
}

// Presses `key`, which starts the show, and checks the settings it starts with.
void startWith(KeySym key, const DemoSettings& expected)
{
    pressKey(key);
    ASSERT_TRUE(runUntil([] { return dialogOutcome() != SettingsDialogOutcome::open || anyListShown(); }))
        << "nothing happened";
    ASSERT_FALSE(anyListShown()) << "a list opened instead";
    ASSERT_EQ(finishDialogWindow(), SettingsDialogOutcome::started);
    EXPECT_EQ(settingsText(settingsDialog.settings), settingsText(expected));
}

// How a combo box's item is chosen.
enum class Choice {
    arrowKeys, // with the focus on the shut box, Up or Down to the item
    listKeys,  // Space opens the list, Up or Down to the item, Enter picks it
    mouse,     // a click opens the list, a click on the item picks it
};

const char* choiceName(Choice choice)
{
    return choice == Choice::arrowKeys ? "arrow keys" : choice == Choice::listKeys ? "keys in the list" : "mouse";
}

// Chooses item `item` of combo box `control` as a user does.
void choose(int control, int item, Choice choice)
{
    constexpr SettingsDialogOutcome open = SettingsDialogOutcome::open;
    GtkWidget* box = gtkDialogControl(control);
    const int steps = item - active(control);
    const KeySym arrow = steps > 0 ? XK_Down : XK_Up;
    if (choice == Choice::mouse) {
        click(box);
        std::vector<GtkWidget*> items;
        runUntil([&] { return !(items = listItems(control)).empty() || dialogOutcome() != open; });
        ASSERT_GT(items.size(), size_t(item)) << "the list did not open";
        click(items[size_t(item)]);
    } else {
        gtk_widget_grab_focus(box); // where Tab takes it
        if (choice == Choice::listKeys) {
            pressKey(XK_space);
            runUntil([&] { return !listItems(control).empty() || dialogOutcome() != open; });
            ASSERT_FALSE(listItems(control).empty()) << "the list did not open";
        }
        for (int step = 0; step < std::abs(steps); ++step)
            pressKey(arrow);
        if (choice == Choice::listKeys)
            pressKey(XK_Return);
    }
    ASSERT_TRUE(runUntil([&] { return !listShown(control); }));
    handleSentInput();
    EXPECT_EQ(dialogOutcome(), open) << "choosing does not start the show";
    EXPECT_EQ(active(control), item);
    EXPECT_TRUE(hasFocus(control));
}

// Enter starts the show from a combo box that has just been chosen from,
// whichever way; Enter in an open list is the list's own: it picks the item
// and closes the list, and only the next Enter starts.
TEST_F(DialogTest, EnterAfterChoosingFromAComboBoxStartsTheShow)
{
    struct Case {
        const char* name;
        int control;
        int item;
        void (*chosen)(DemoSettings&);
    };
    const Case cases[] = {
        {"Resolution", resolutionBox, 2, [](DemoSettings& s) { s.mode = modes[2]; }},
        {"FSAA", fsaaBox, 1, [](DemoSettings& s) { s.fsaa = 4; }},
        {"SFX Buffer", sfxBufferBox, 0,
         [](DemoSettings& s) {
             s.sfxTextureSize = 128.0f;
             s.samplesPerBlock = 16384;
         }},
        {"Scene", sceneBox, 4, [](DemoSettings& s) { s.startScene = 4; }},
        {"Frame rate", frameRateBox, 2, [](DemoSettings& s) { s.frameRate = 25; }},
    };
    for (const Case& c : cases)
        for (Choice choice : {Choice::arrowKeys, Choice::listKeys, Choice::mouse}) {
            SCOPED_TRACE(std::string(c.name) + " by " + choiceName(choice));
            DemoSettings expected = recordingSettings();
            c.chosen(expected);
            [&] { // a failed assertion ends this case only
                showDialog(recordingSettings());
                ASSERT_TRUE(focusDialog());
                ASSERT_NO_FATAL_FAILURE(choose(c.control, c.item, choice));
                startWith(XK_Return, expected);
            }();
            closeDialog();
        }
}

TEST_F(DialogTest, EnterInTheEditBoxOrOnACheckBoxOrOffendStartsTheShow)
{
    struct Case {
        const char* name;
        void (*act)(); // leaves the focus on `focused`
        int focused;
        KeySym enter;
        void (*chosen)(DemoSettings&);
    };
    const Case cases[] = {
        {"typed in the directory box",
         [] {
             click(gtkDialogControl(directoryBox));
             pressKey(XK_End);
             pressKey(XK_2);
         },
         directoryBox, XK_Return, [](DemoSettings& s) { s.recordDirectory = "frames2"; }},
        {"Mute ticked", [] { click(gtkDialogControl(muteBox)); }, muteBox, XK_Return,
         [](DemoSettings& s) { s.mute = 1; }},
        {"Record unticked", [] { click(gtkDialogControl(recordBox)); }, recordBox, XK_KP_Enter,
         [](DemoSettings& s) { s.record = 0; }},
        {"Offend! as the dialog opens", [] {}, offendButton, XK_KP_Enter, [](DemoSettings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoSettings expected = recordingSettings();
        c.chosen(expected);
        [&] { // a failed assertion ends this case only
            showDialog(recordingSettings());
            ASSERT_TRUE(focusDialog());
            c.act();
            ASSERT_TRUE(hasFocus(c.focused));
            ASSERT_EQ(dialogOutcome(), SettingsDialogOutcome::open);
            startWith(c.enter, expected);
        }();
        closeDialog();
    }
}

// Space keeps its meaning: it ticks the check box with the focus, opens the
// combo box's list (above) and presses the button.
TEST_F(DialogTest, SpaceTicksTheCheckBoxAndPressesOffend)
{
    showDialog();
    ASSERT_TRUE(focusDialog());
    gtk_widget_grab_focus(gtkDialogControl(muteBox));
    pressKey(XK_space);
    EXPECT_TRUE(ticked(muteBox));
    pressKey(XK_space);
    EXPECT_FALSE(ticked(muteBox));
    pressKey(XK_space);
    EXPECT_TRUE(ticked(muteBox));
    EXPECT_EQ(dialogOutcome(), SettingsDialogOutcome::open);
    gtk_widget_grab_focus(gtkDialogControl(offendButton));
    DemoSettings expected;
    expected.mute = 1;
    startWith(XK_space, expected);
}

// The executable on the display.

const std::string dialogTitle = "Mirelda";

TEST(DialogExecutable, NoDialogFlagStartsTheShowAtOnce)
{
    std::string error;
    ASSERT_TRUE(watchXWindows(error)) << error;
    countMappedXWindows();
    const auto started = std::chrono::steady_clock::now();
    ProgramRun run =
        runMirelda({"--no-dialog", "--windowed", "--no-sound", "--scene", "5", "--resolution", "320x180"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Rendering Demo with:\nSound off (--no-sound)\nResolution: 320 * 180\nFSAA: 36*\n"
                            "OpenGL version ",
                            0),
              0u)
        << run.out;
    EXPECT_GE(seconds, 101.0 - timeline[5].startTime) << "the last scene plays to the end";
    EXPECT_EQ(countMappedXWindows(), 1) << "the show's window only, no dialog";
}

TEST(DialogExecutable, ClosingTheDialogEndsTheProgramBeforeAnyShowWindow)
{
    std::string error;
    ASSERT_TRUE(watchXWindows(error)) << error;
    // The window's close request ends the program quietly with 0; Ctrl+C in
    // the terminal, SIGTERM and a closed terminal close the dialog and end it
    // with their own code and line, as they do in every later phase.
    struct Way {
        const char* name;
        int signal; // 0: the window's close request
        int exitCode;
        const char* err;
    };
    const Way ways[] = {
        {"close", 0, 0, ""},
        {"Ctrl+C", SIGINT, 130, "mirelda: stopped by SIGINT (Ctrl+C)\n"},
        {"SIGTERM", SIGTERM, 143, "mirelda: stopped by SIGTERM\n"},
        {"SIGHUP", SIGHUP, 129, "mirelda: stopped by SIGHUP (the terminal went away)\n"},
    };
    for (const Way& way : ways) {
        countMappedXWindows();
        RunningProgram program = startMirelda({});
        unsigned long dialog = waitForXWindow(dialogTitle, 60.0);
        if (!dialog)
            kill(program.pid, SIGKILL);
        ASSERT_NE(dialog, 0ul) << "the dialog shows without flags";
        if (way.signal == 0)
            requestXWindowClose(dialog);
        else
            kill(program.pid, way.signal);
        ProgramRun run = finishMirelda(program);
        EXPECT_EQ(run.exitCode, way.exitCode) << way.name << run.err;
        EXPECT_EQ(run.err, way.err) << way.name;
        EXPECT_EQ(run.out, "") << way.name << ": no summary, no GL versions: nothing after the dialog ran";
        EXPECT_EQ(countMappedXWindows(), 0) << way.name << ": no show window was opened, no mode switched";
    }
}

TEST(DialogExecutable, FlagsShowInTheDialogAndOffendStartsTheShow)
{
    std::string error;
    ASSERT_TRUE(watchXWindows(error)) << error;
    countMappedXWindows();
    RunningProgram program =
        startMirelda({"--windowed", "--no-sound", "--scene", "Credits", "--fsaa", "9", "--resolution", "320x180"});
    unsigned long dialog = waitForXWindow(dialogTitle, 60.0);
    if (!dialog)
        kill(program.pid, SIGKILL);
    ASSERT_NE(dialog, 0ul);
    clickXWindow(dialog, 185 + 45, 225 + 45); // the middle of "Offend!"
    ProgramRun run = finishMirelda(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // What the dialog started from is what the show runs with: the summary,
    // then the show's window.
    EXPECT_EQ(run.out.rfind("Rendering Demo with:\nSound off (--no-sound)\nResolution: 320 * 180\nFSAA: 9*\n"
                            "OpenGL version ",
                            0),
              0u)
        << run.out;
    EXPECT_EQ(countMappedXWindows(), 1) << "the show's window";
}

TEST(DialogExecutable, EnterAfterChoosingFromAComboBoxStartsTheShowWithTheChoice)
{
    std::string error;
    ASSERT_TRUE(watchXWindows(error)) << error;
    RunningProgram program =
        startMirelda({"--windowed", "--no-sound", "--scene", "Credits", "--resolution", "320x180"});
    unsigned long dialog = waitForXWindow(dialogTitle, 60.0);
    if (!dialog)
        kill(program.pid, SIGKILL);
    ASSERT_NE(dialog, 0ul);
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XSetInputFocus(xConnection(), dialog, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    clickXWindow(dialog, 100 + 87, 60 + 8); // FSAA's box: its list opens and the box takes the focus
    pressKey(XK_Escape);                    // the list shuts
    pressKey(XK_Up);                        // 25x, above the 36x the box starts on
    pressKey(XK_Return);
    unsigned long show = waitForXWindow(":: Vantrel :: GO - MAKE A DEMO ::", 120.0);
    if (!show)
        kill(program.pid, SIGKILL);
    ProgramRun run = finishMirelda(program);
    ASSERT_NE(show, 0ul) << "Enter did not start the show";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Rendering Demo with:\nSound off (--no-sound)\nResolution: 320 * 180\nFSAA: 25*\n", 0), 0u)
        << run.out;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string error;
    if (!ensureXDisplay(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // No accessibility bus or settings daemon in a test's session.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (!startDialogToolkit(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
