// The dialog window (platform/dialog_window.h) with GTK 3: a GtkFixed holds
// the controls at their pixel positions; every report goes to the owner's
// function, and the widgets then show what its answer left in the controls.

#include "platform/linux/gtk_dialog.h"

#include "platform/dialog_window.h"
#include "platform/interrupts.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

GtkDialogWidgets gtkDialog;

namespace {

// The dialog shown, nullptr once its window is destroyed.
DialogWindow* shownDialog = nullptr;
// The ids of its controls, in order, kept for gtkDialogControl after the
// window is gone.
std::vector<int> controlIds;
DialogOutcome outcome = DialogOutcome::open;
bool drawn = false; // the window has been drawn once
// The widgets are being set to the owner's answer: the signals that raises
// are no reports.
bool showingAnswer = false;

// GTK's default theme makes entries, combo boxes and check boxes taller than
// the dialog's rows are apart; these rules let them take the row heights.
const char* const compactStyle = R"(
#mirelda-dialog entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
#mirelda-dialog combobox button { min-height: 0; padding: 1px 4px 1px 6px; }
#mirelda-dialog checkbutton { min-height: 0; padding-top: 0; padding-bottom: 0; }
)";

// Shows the values and enabled states the owner has left in the controls.
void showAnswer()
{
    if (!shownDialog)
        return;
    showingAnswer = true;
    for (size_t i = 0; i < shownDialog->controls.size() && i < gtkDialog.controls.size(); ++i) {
        GtkWidget* widget = gtkDialog.controls[i];
        if (!widget)
            continue;
        const DialogControl& control = shownDialog->controls[i];
        if (control.kind == ControlKind::comboBox && gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) != control.value)
            gtk_combo_box_set_active(GTK_COMBO_BOX(widget), control.value);
        // The tick shows the owner's answer.
        if (control.kind == ControlKind::checkBox)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.value == 1);
        gtk_widget_set_sensitive(widget, control.enabled);
    }
    showingAnswer = false;
}

// Control `index` reports: every edit box's text goes into its control, the
// owner answers, the widgets show the answer.
void report(int index)
{
    DialogWindow* dialog = shownDialog;
    if (!dialog || showingAnswer || !dialog->onReport)
        return;
    for (size_t i = 0; i < dialog->controls.size() && i < gtkDialog.controls.size(); ++i)
        if (dialog->controls[i].kind == ControlKind::editBox && gtkDialog.controls[i])
            dialog->controls[i].text = gtk_entry_get_text(GTK_ENTRY(gtkDialog.controls[i]));
    const bool start = dialog->onReport(*dialog, index);
    showAnswer();
    if (start && outcome == DialogOutcome::open)
        outcome = DialogOutcome::started;
}

void onComboBoxChanged(GtkComboBox* box, gpointer data)
{
    const int index = GPOINTER_TO_INT(data);
    if (!shownDialog || showingAnswer)
        return;
    shownDialog->controls[size_t(index)].value = gtk_combo_box_get_active(box);
    report(index);
}

void onCheckBoxToggled(GtkToggleButton* box, gpointer data)
{
    const int index = GPOINTER_TO_INT(data);
    if (!shownDialog || showingAnswer)
        return;
    shownDialog->controls[size_t(index)].value = gtk_toggle_button_get_active(box) ? 1 : 0;
    report(index);
}

void onButtonClicked(GtkButton*, gpointer data)
{
    report(GPOINTER_TO_INT(data));
}

// Enter presses the default button wherever the focus is. GTK's own Enter
// (the window's "activate-default") comes only after the focus widget and
// its parents have passed the key on, and it activates the focus widget
// instead of the default when that widget receives the default, as push
// buttons do: the button inside a combo box would open the box's list
// again. So Enter is taken here, before the focus sees it. An edit box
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
    GtkWidget* button = gtk_window_get_default_widget(GTK_WINDOW(window));
    if ((focus && GTK_IS_ENTRY(focus)) || !button)
        return FALSE;
    gtk_widget_activate(button);
    return TRUE;
}

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer)
{
    if (outcome == DialogOutcome::open)
        outcome = DialogOutcome::closed;
    return TRUE; // the window is destroyed when the loop ends
}

void onDestroy(GtkWidget*, gpointer)
{
    if (outcome == DialogOutcome::open)
        outcome = DialogOutcome::closed;
    shownDialog = nullptr;
    gtkDialog.window = nullptr;
    gtkDialog.layout = nullptr;
    std::fill(gtkDialog.controls.begin(), gtkDialog.controls.end(), nullptr);
}

// The source that watches for a caught signal while the dialog runs; 0 when none.
guint endSignalSource = 0;

// Ctrl+C in the terminal, or another signal that stops the program
// (platform/interrupts.h), closes the dialog; the caller then leaves with
// the signal's exit code.
gboolean onEndSignal(gint, GIOCondition, gpointer)
{
    if (outcome == DialogOutcome::open)
        outcome = DialogOutcome::closed;
    // The descriptor stays readable: watched on, it would be ready forever.
    endSignalSource = 0;
    return G_SOURCE_REMOVE;
}

gboolean onDraw(GtkWidget*, cairo_t*, gpointer)
{
    drawn = true;
    return FALSE;
}

GtkWidget* makeComboBox(const DialogControl& control, int index)
{
    GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(gtk_combo_box_text_new());
    for (const std::string& item : control.items)
        gtk_combo_box_text_append_text(box, item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(box), control.value);
    // A long item is cut short rather than widening the box past its place.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(box));
    for (GList* cell = cells; cell; cell = cell->next)
        g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    g_list_free(cells);
    g_signal_connect(box, "changed", G_CALLBACK(onComboBoxChanged), GINT_TO_POINTER(index));
    return GTK_WIDGET(box);
}

GtkWidget* makeControl(const DialogControl& control, int index)
{
    GtkWidget* widget = nullptr;
    // The table's height of a combo box is its opened list's, which GTK
    // sizes by its items; the box itself takes the height of one line.
    int height = control.height;
    switch (control.kind) {
    case ControlKind::label:
        widget = gtk_label_new(control.text.c_str());
        // Static text sits at the top left of its rectangle.
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        break;
    case ControlKind::comboBox:
        widget = makeComboBox(control, index);
        height = -1;
        break;
    case ControlKind::checkBox:
        widget = gtk_check_button_new_with_label(control.text.c_str());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.value == 1);
        g_signal_connect(widget, "toggled", G_CALLBACK(onCheckBoxToggled), GINT_TO_POINTER(index));
        break;
    case ControlKind::button:
        widget = gtk_button_new_with_label(control.text.c_str());
        gtk_widget_set_can_default(widget, TRUE);
        g_signal_connect(widget, "clicked", G_CALLBACK(onButtonClicked), GINT_TO_POINTER(index));
        break;
    case ControlKind::editBox:
        widget = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(widget), control.text.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
        break;
    }
    gtk_widget_set_size_request(widget, control.width, height);
    gtk_widget_set_sensitive(widget, control.enabled);
    return widget;
}

} // namespace

GtkWidget* gtkDialogControl(int id)
{
    if (id == 0)
        return nullptr;
    for (size_t i = 0; i < controlIds.size() && i < gtkDialog.controls.size(); ++i)
        if (controlIds[i] == id)
            return gtkDialog.controls[i];
    return nullptr;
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

void openDialogWindow(DialogWindow& dialog)
{
    shownDialog = &dialog;
    outcome = DialogOutcome::open;
    drawn = false;
    gtkDialog = GtkDialogWidgets{};
    controlIds.clear();

    gtkDialog.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(gtkDialog.window, "mirelda-dialog");
    gtk_window_set_title(GTK_WINDOW(gtkDialog.window), dialog.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(gtkDialog.window), dialog.width, dialog.height);
    gtk_window_move(GTK_WINDOW(gtkDialog.window), dialog.x, dialog.y);
    gtkDialog.layout = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(gtkDialog.window), gtkDialog.layout);

    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& control = dialog.controls[i];
        GtkWidget* widget = makeControl(control, int(i));
        gtkDialog.controls.push_back(widget);
        controlIds.push_back(control.id);
        gtk_fixed_put(GTK_FIXED(gtkDialog.layout), widget, control.x, control.y);
    }

    g_signal_connect(gtkDialog.window, "delete-event", G_CALLBACK(onDeleteEvent), nullptr);
    g_signal_connect(gtkDialog.window, "destroy", G_CALLBACK(onDestroy), nullptr);
    g_signal_connect_after(gtkDialog.window, "draw", G_CALLBACK(onDraw), nullptr);
    g_signal_connect(gtkDialog.window, "key-press-event", G_CALLBACK(onKeyPress), nullptr);

    // Enter presses the default button from wherever the focus is
    // (onKeyPress); the focus starts on it.
    if (dialog.defaultButton >= 0 && size_t(dialog.defaultButton) < dialog.controls.size() &&
        dialog.controls[size_t(dialog.defaultButton)].kind == ControlKind::button) {
        GtkWidget* button = gtkDialog.controls[size_t(dialog.defaultButton)];
        gtk_window_set_default(GTK_WINDOW(gtkDialog.window), button);
        gtk_window_set_focus(GTK_WINDOW(gtkDialog.window), button);
    }
    gtk_widget_show_all(gtkDialog.window);

    // The program's own handlers stay in place; their descriptor wakes GTK's
    // loop, also for a signal that came before the dialog opened.
    const int signalled = interruptDescriptor();
    if (signalled >= 0 && endSignalSource == 0)
        endSignalSource = g_unix_fd_add(signalled, G_IO_IN, onEndSignal, nullptr);
}

void waitUntilDialogDrawn()
{
    while (!drawn && gtkDialog.window)
        gtk_main_iteration_do(TRUE);
}

DialogOutcome finishDialogWindow()
{
    while (outcome == DialogOutcome::open)
        gtk_main_iteration_do(TRUE);
    if (gtkDialog.window)
        gtk_widget_destroy(gtkDialog.window);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_display_sync(gdk_display_get_default());
    if (endSignalSource != 0)
        g_source_remove(endSignalSource);
    endSignalSource = 0;
    return outcome;
}

DialogOutcome dialogOutcome()
{
    return outcome;
}
