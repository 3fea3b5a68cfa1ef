#include "show/settings_dialog.h"

#include "platform/interrupts.h"
#include "show/frame_pipeline.h"
#include "show/settings_commands.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

SettingsDialog settingsDialog;

namespace {

enum class ControlKind { label, comboBox, checkBox, button, editBox };

// One control of the dialog: what it is, its text, its id (0 for the labels,
// which do nothing) and its place in pixels of the window's client area.
// A combo box's height is that of its opened list, which GTK sizes by its
// items; the box itself takes the height of one line.
struct ControlLayout {
    ControlKind kind;
    const char* text;
    int id;
    int x, y, width, height;
};

const ControlLayout controlLayouts[14] = {
    {ControlKind::label, "Resolution: ", 0, 10, 15, 100, 100},
    {ControlKind::comboBox, "", resolutionBox, 100, 10, 175, -1},
    {ControlKind::checkBox, "Mute", muteBox, 10, 40, 100, 20},
    {ControlKind::label, "FSAA: ", 0, 10, 65, 100, 100},
    {ControlKind::comboBox, "", fsaaBox, 100, 60, 175, -1},
    {ControlKind::label, "SFX Buffer: ", 0, 10, 95, 100, 100},
    {ControlKind::comboBox, "", sfxBufferBox, 100, 90, 175, -1},
    {ControlKind::label, "Scene: ", 0, 10, 125, 100, 100},
    {ControlKind::comboBox, "", sceneBox, 100, 120, 175, -1},
    {ControlKind::button, "Offend!", offendButton, 185, 225, 90, 90},
    {ControlKind::checkBox, "Record", recordBox, 10, 150, 89, 20},
    {ControlKind::editBox, "", directoryBox, 100, 150, 175, 25},
    {ControlKind::label, "Frame rate:", 0, 10, 180, 100, 100},
    {ControlKind::comboBox, "", frameRateBox, 100, 180, 175, -1},
};

constexpr int frameRateLabelIndex = 12;

// GTK's default theme makes entries, combo boxes and check boxes taller than
// the dialog's rows are apart; these rules let them take the row heights.
const char* const compactStyle = R"(
#mirelda-settings entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
#mirelda-settings combobox button { min-height: 0; padding: 1px 4px 1px 6px; }
#mirelda-settings checkbutton { min-height: 0; padding-top: 0; padding-bottom: 0; }
)";

void setRecordControlsSensitive(bool sensitive)
{
    gtk_widget_set_sensitive(dialogControl(directoryBox), sensitive);
    gtk_widget_set_sensitive(settingsDialog.controls[frameRateLabelIndex], sensitive);
    gtk_widget_set_sensitive(dialogControl(frameRateBox), sensitive);
}

void runCommand(int control, int value, std::string_view text = {})
{
    SettingsDialog& dialog = settingsDialog;
    SettingsEffect effect = applySettingsCommand(dialog.settings, dialog.modes, control, value, text);
    if (effect == SettingsEffect::recordControlsChanged)
        setRecordControlsSensitive(dialog.settings.record == 1);
    if (effect == SettingsEffect::startShow && dialog.outcome == SettingsDialogOutcome::open)
        dialog.outcome = SettingsDialogOutcome::started;
}

void onComboBoxChanged(GtkComboBox* box, gpointer id)
{
    runCommand(GPOINTER_TO_INT(id), gtk_combo_box_get_active(box));
}

void onCheckBoxToggled(GtkToggleButton* box, gpointer id)
{
    int control = GPOINTER_TO_INT(id);
    runCommand(control, gtk_toggle_button_get_active(box) ? 1 : 0);
    // The tick shows the setting.
    int setting = control == muteBox ? settingsDialog.settings.mute : settingsDialog.settings.record;
    gtk_toggle_button_set_active(box, setting == 1);
}

void onOffendClicked(GtkButton*, gpointer)
{
    runCommand(offendButton, 0, gtk_entry_get_text(GTK_ENTRY(dialogControl(directoryBox))));
}

// Enter presses the default button, "Offend!", wherever the focus is. GTK's
// own Enter (the window's "activate-default") comes only after the focus
// widget and its parents have passed the key on, and it activates the focus
// widget instead of the default when that widget receives the default, as
// push buttons do: the button inside a combo box would open the box's list
// again. So Enter is taken here, before the focus sees it. The directory box
// keeps it, for its input method, and activates the default itself. An open
// list has a window of its own that holds the input: its Enter never arrives
// here, and picks the item.
gboolean onKeyPress(GtkWidget* window, GdkEventKey* event, gpointer)
{
    const bool enter =
        event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
    if (!enter || (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
        return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    GtkWidget* offend = gtk_window_get_default_widget(GTK_WINDOW(window));
    if ((focus && GTK_IS_ENTRY(focus)) || !offend)
        return FALSE;
    gtk_widget_activate(offend);
    return TRUE;
}

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer)
{
    if (settingsDialog.outcome == SettingsDialogOutcome::open)
        settingsDialog.outcome = SettingsDialogOutcome::closed;
    return TRUE; // the window is destroyed when the loop ends
}

void onDestroy(GtkWidget*, gpointer)
{
    if (settingsDialog.outcome == SettingsDialogOutcome::open)
        settingsDialog.outcome = SettingsDialogOutcome::closed;
    settingsDialog.window = nullptr;
    settingsDialog.layout = nullptr;
    settingsDialog.controls.fill(nullptr);
}

// The source that watches for a caught signal while the dialog runs; 0 when none.
guint endSignalSource = 0;

// Ctrl+C in the terminal, or another signal that stops the program
// (platform/interrupts.h), closes the dialog; the caller then leaves with
// the signal's exit code.
gboolean onEndSignal(gint, GIOCondition, gpointer)
{
    if (settingsDialog.outcome == SettingsDialogOutcome::open)
        settingsDialog.outcome = SettingsDialogOutcome::closed;
    // The descriptor stays readable: watched on, it would be ready forever.
    endSignalSource = 0;
    return G_SOURCE_REMOVE;
}

gboolean onDraw(GtkWidget*, cairo_t*, gpointer)
{
    settingsDialog.drawn = true;
    return FALSE;
}

GtkWidget* makeComboBox(int id, const DemoSettings& settings, const std::vector<DisplayMode>& modes)
{
    GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(gtk_combo_box_text_new());
    int selection = -1;
    switch (id) {
    case resolutionBox:
        for (const DisplayMode& mode : modes)
            gtk_combo_box_text_append_text(box, modeItemText(mode).c_str());
        selection = modeSelection(settings.mode, modes);
        break;
    case fsaaBox:
        for (const char* item : fsaaItems)
            gtk_combo_box_text_append_text(box, item);
        selection = fsaaSelection(settings.fsaa);
        break;
    case sfxBufferBox:
        for (const char* item : sfxBufferItems)
            gtk_combo_box_text_append_text(box, item);
        selection = sfxBufferSelection(settings.sfxTextureSize);
        break;
    case sceneBox:
        for (const TimelineScene& scene : timeline)
            gtk_combo_box_text_append_text(box, scene.name);
        selection = settings.startScene >= 0 && settings.startScene < sceneCount ? settings.startScene : -1;
        break;
    case frameRateBox:
        for (const char* item : frameRateItems)
            gtk_combo_box_text_append_text(box, item);
        selection = frameRateSelection(settings.frameRate);
        break;
    default:
        break;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(box), selection);
    // A long item is cut short rather than widening the box past its place.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(box));
    for (GList* cell = cells; cell; cell = cell->next)
        g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    g_list_free(cells);
    g_signal_connect(box, "changed", G_CALLBACK(onComboBoxChanged), GINT_TO_POINTER(id));
    return GTK_WIDGET(box);
}

GtkWidget* makeControl(const ControlLayout& layout, const DemoSettings& settings,
                       const std::vector<DisplayMode>& modes)
{
    GtkWidget* widget = nullptr;
    switch (layout.kind) {
    case ControlKind::label:
        widget = gtk_label_new(layout.text);
        // Static text sits at the top left of its rectangle.
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        break;
    case ControlKind::comboBox:
        widget = makeComboBox(layout.id, settings, modes);
        break;
    case ControlKind::checkBox: {
        widget = gtk_check_button_new_with_label(layout.text);
        int tick = layout.id == muteBox ? settings.mute : settings.record;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), tick == 1);
        g_signal_connect(widget, "toggled", G_CALLBACK(onCheckBoxToggled), GINT_TO_POINTER(layout.id));
        break;
    }
    case ControlKind::button:
        widget = gtk_button_new_with_label(layout.text);
        gtk_widget_set_can_default(widget, TRUE);
        g_signal_connect(widget, "clicked", G_CALLBACK(onOffendClicked), nullptr);
        break;
    case ControlKind::editBox:
        widget = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(widget), settings.recordDirectory.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
        break;
    }
    gtk_widget_set_size_request(widget, layout.width, layout.height);
    return widget;
}

} // namespace

int controlIndex(int control)
{
    for (int i = 0; i < int(std::size(controlLayouts)); ++i)
        if (controlLayouts[i].id == control && control != 0)
            return i;
    return -1;
}

GtkWidget* dialogControl(int control)
{
    int index = controlIndex(control);
    return index < 0 ? nullptr : settingsDialog.controls[size_t(index)];
}

bool startDialogToolkit(std::string& error)
{
    static bool started = false;
    if (started)
        return true;
    // The show formats numbers itself and must keep the C locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        error = "cannot open the settings dialog on this display; run with --no-dialog to start with the "
                "command line's settings";
        return false;
    }
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, compactStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);
    started = true;
    return true;
}

void openSettingsDialog(const DemoSettings& settings, const std::vector<DisplayMode>& modes)
{
    SettingsDialog& dialog = settingsDialog;
    dialog = SettingsDialog{};
    dialog.settings = settings;
    dialog.modes = modes;

    dialog.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(dialog.window, "mirelda-settings");
    gtk_window_set_title(GTK_WINDOW(dialog.window), "Mirelda");
    gtk_window_set_default_size(GTK_WINDOW(dialog.window), 300, 360);
    gtk_window_move(GTK_WINDOW(dialog.window), 200, 200);
    dialog.layout = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(dialog.window), dialog.layout);

    for (size_t i = 0; i < std::size(controlLayouts); ++i) {
        const ControlLayout& layout = controlLayouts[i];
        dialog.controls[i] = makeControl(layout, settings, modes);
        gtk_fixed_put(GTK_FIXED(dialog.layout), dialog.controls[i], layout.x, layout.y);
    }
    setRecordControlsSensitive(settings.record == 1);

    g_signal_connect(dialog.window, "delete-event", G_CALLBACK(onDeleteEvent), nullptr);
    g_signal_connect(dialog.window, "destroy", G_CALLBACK(onDestroy), nullptr);
    g_signal_connect_after(dialog.window, "draw", G_CALLBACK(onDraw), nullptr);
    g_signal_connect(dialog.window, "key-press-event", G_CALLBACK(onKeyPress), nullptr);

    // Enter starts the show from wherever the focus is (onKeyPress); the
    // focus starts on "Offend!".
    GtkWidget* offend = dialogControl(offendButton);
    gtk_window_set_default(GTK_WINDOW(dialog.window), offend);
    gtk_window_set_focus(GTK_WINDOW(dialog.window), offend);
    gtk_widget_show_all(dialog.window);
}

void waitUntilSettingsDialogDrawn()
{
    while (!settingsDialog.drawn && settingsDialog.window)
        gtk_main_iteration_do(TRUE);
}

SettingsDialogOutcome finishSettingsDialog()
{
    while (settingsDialog.outcome == SettingsDialogOutcome::open)
        gtk_main_iteration_do(TRUE);
    if (settingsDialog.window)
        gtk_widget_destroy(settingsDialog.window);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_display_sync(gdk_display_get_default());
    return settingsDialog.outcome;
}

SettingsDialogOutcome runSettingsDialog(DemoSettings& settings, const std::vector<DisplayMode>& modes,
                                        std::string& error)
{
    if (!startDialogToolkit(error))
        return SettingsDialogOutcome::open;
    // The program's own handlers stay in place; their descriptor wakes GTK's
    // loop, also for a signal that came before the dialog opened.
    const int signalled = interruptDescriptor();
    if (signalled >= 0)
        endSignalSource = g_unix_fd_add(signalled, G_IO_IN, onEndSignal, nullptr);
    openSettingsDialog(settings, modes);
    SettingsDialogOutcome outcome = finishSettingsDialog();
    if (endSignalSource != 0)
        g_source_remove(endSignalSource);
    endSignalSource = 0;
    if (outcome == SettingsDialogOutcome::started)
        settings = settingsDialog.settings;
    return outcome;
}
