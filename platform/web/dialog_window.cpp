// The dialog window (platform/dialog_window.h) in a browser: a form of HTML
// controls in the page's <div id="settings">, drawn as a desktop dialog box
// (a title bar with the title and a close button over a client area of the
// dialog's size) with every control at its pixels. The form's event
// handlers only queue reports; finishDialogWindow sleeps the show's thread
// in short steps (Asyncify hands the browser the thread meanwhile), hands
// each queued report to the owner and brings the owner's answer back to the
// form.
//
// The form's elements, for the page and its tests: the dialog box is
// div.mirelda-dialog (its title span.mirelda-dialog-title, its close button
// button.mirelda-dialog-close, its client area div.mirelda-dialog-client);
// each control's element carries data-index (its index in the dialog) and
// data-control-id (its id, 0 for the labels): div.mirelda-label, select,
// input[type=checkbox] (inside a label.mirelda-check with its caption),
// button (the default one also .mirelda-default) and input[type=text]. A
// disabled control is disabled (a label: aria-disabled="true"), and its
// element, or the check box's label, has the class mirelda-disabled.

#include "platform/dialog_window.h"

#include "platform/console.h"
#include "platform/interrupts.h"

#include <emscripten/emscripten.h>

#include <string>

namespace {

// The form's style: a classic desktop dialog (grey face, bevelled frame, a
// title bar in the system's active caption colours), scoped to the form.
const char* const formStyle = R"(
.mirelda-dialog {
    width: fit-content; margin: 32px auto; padding: 3px; text-align: left;
    background: #d4d0c8; color: #000; font: 12px system-ui, Tahoma, "Segoe UI", sans-serif;
    border: 1px solid; border-color: #e8e6e1 #404040 #404040 #e8e6e1;
    box-shadow: inset 1px 1px #fff, inset -1px -1px #808080, 2px 2px 6px rgba(0, 0, 0, 0.5);
    user-select: none; -webkit-user-select: none;
}
.mirelda-dialog-titlebar {
    display: flex; align-items: center; height: 20px; padding: 0 2px 0 4px; margin-bottom: 1px;
    background: linear-gradient(to right, #0a246a, #a6caf0); color: #fff; font-weight: bold;
}
.mirelda-dialog-title { flex: 1; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
.mirelda-dialog-close {
    width: 18px; height: 16px; padding: 0; margin: 0; box-sizing: border-box;
    font: bold 13px/1 system-ui, Tahoma, sans-serif; color: #000; background: #d4d0c8;
    border: 1px solid; border-color: #fff #404040 #404040 #fff; box-shadow: inset -1px -1px #808080;
}
.mirelda-dialog-close:active { border-color: #404040 #fff #fff #404040; box-shadow: inset 1px 1px #808080; }
.mirelda-dialog-client { position: relative; overflow: hidden; }
.mirelda-dialog-client > * { position: absolute; box-sizing: border-box; margin: 0; font: inherit; }
.mirelda-label { white-space: pre-wrap; overflow: hidden; pointer-events: none; }
.mirelda-dialog select, .mirelda-dialog input[type=text] {
    height: 22px; padding: 1px 2px; background: #fff; color: #000; border-radius: 0;
    border: 2px solid; border-color: #808080 #fff #fff #808080; outline-offset: -4px;
}
.mirelda-dialog input[type=text] { padding: 2px 3px; }
.mirelda-dialog select:focus, .mirelda-dialog input[type=text]:focus { outline: 1px dotted #000; }
.mirelda-check { display: flex; align-items: center; gap: 5px; }
.mirelda-check input { margin: 0; width: 13px; height: 13px; flex: none; }
.mirelda-check:focus-within span { outline: 1px dotted #000; }
.mirelda-dialog button.mirelda-button {
    padding: 0 4px; background: #d4d0c8; color: #000; border-radius: 0;
    border: 1px solid; border-color: #fff #404040 #404040 #fff;
    box-shadow: inset -1px -1px #808080, inset 1px 1px #e8e6e1; outline-offset: -5px;
}
.mirelda-dialog button.mirelda-default {
    border-color: #000; box-shadow: inset 1px 1px #fff, inset -1px -1px #404040, inset -2px -2px #808080;
}
.mirelda-dialog button.mirelda-button:focus { outline: 1px dotted #000; }
.mirelda-dialog button.mirelda-button:active:not(:disabled) {
    border-color: #000; box-shadow: inset 1px 1px #808080; padding: 2px 2px 0 6px;
}
/* Disabled: grey text, etched into the face where it is on the face. */
.mirelda-dialog .mirelda-disabled, .mirelda-dialog button.mirelda-button:disabled {
    color: #808080; text-shadow: 1px 1px #fff;
}
.mirelda-dialog select:disabled, .mirelda-dialog input[type=text]:disabled {
    background: #d4d0c8; color: #808080; text-shadow: none;
}
)";

// The control kinds as the form's script numbers them.
static_assert(int(ControlKind::label) == 0 && int(ControlKind::comboBox) == 1 && int(ControlKind::checkBox) == 2 &&
                  int(ControlKind::button) == 3 && int(ControlKind::editBox) == 4,
              "the form's script numbers the control kinds so");

// The form's state lives in Module.mireldaDialogForm while it is shown:
// its root element, the control elements by index, the queued reports,
// whether the close button was pressed and whether a frame has been drawn
// since the form went in.

// clang-format off
EM_JS(int, pageHasSettings, (), {
    return document.getElementById('settings') ? 1 : 0;
});

EM_JS(int, beginForm, (const char* title, int width, int height, const char* style), {
    const settings = document.getElementById('settings');
    if (!settings)
        return 0;
    if (!document.getElementById('mirelda-dialog-style')) {
        const sheet = document.createElement('style');
        sheet.id = 'mirelda-dialog-style';
        sheet.textContent = UTF8ToString(style);
        document.head.appendChild(sheet);
    }
    const box = document.createElement('div');
    box.className = 'mirelda-dialog';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-labelledby', 'mirelda-dialog-title');
    const bar = document.createElement('div');
    bar.className = 'mirelda-dialog-titlebar';
    const caption = document.createElement('span');
    caption.className = 'mirelda-dialog-title';
    caption.id = 'mirelda-dialog-title';
    caption.textContent = UTF8ToString(title);
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'mirelda-dialog-close';
    close.textContent = String.fromCharCode(215);
    close.title = 'Close';
    close.setAttribute('aria-label', 'Close');
    close.tabIndex = -1;
    bar.append(caption, close);
    const client = document.createElement('div');
    client.className = 'mirelda-dialog-client';
    client.style.width = width + 'px';
    client.style.height = height + 'px';
    box.append(bar, client);
    const form = {settings: settings, box: box, client: client, elements: [], frames: [], reports: [],
                  closed: false, drawn: false, defaultButton: null, onKey: null};
    close.addEventListener('click', function () { form.closed = true; });
    Module.mireldaDialogForm = form;
    return 1;
});

/* Each control's own handler queues its reports. A click on the default
   button (or the Enter that presses it) first tells the page, with the
   event mirelda-offend on window, while the user's gesture still lets the
   page start its sound and go full screen. */
EM_JS(void, addControl, (int index, int kind, int id, int x, int y, int width, int height, const char* text,
                         int isDefault), {
    const form = Module.mireldaDialogForm;
    const caption = UTF8ToString(text);
    let element;
    let frame;
    if (kind === 0) {
        element = frame = document.createElement('div');
        element.className = 'mirelda-label';
        element.textContent = caption;
        element.style.height = height + 'px';
    } else if (kind === 1) {
        element = frame = document.createElement('select');
        element.addEventListener('change', function () {
            form.reports.push({index: index, value: element.selectedIndex});
        });
    } else if (kind === 2) {
        frame = document.createElement('label');
        frame.className = 'mirelda-check';
        frame.style.height = height + 'px';
        element = document.createElement('input');
        element.type = 'checkbox';
        const words = document.createElement('span');
        words.textContent = caption;
        frame.append(element, words);
        element.addEventListener('change', function () {
            form.reports.push({index: index, value: element.checked ? 1 : 0});
        });
    } else if (kind === 3) {
        element = frame = document.createElement('button');
        element.type = 'button';
        element.className = 'mirelda-button';
        element.textContent = caption;
        element.style.height = height + 'px';
        if (isDefault) {
            element.classList.add('mirelda-default');
            form.defaultButton = element;
        }
        element.addEventListener('click', function () {
            if (element.disabled)
                return;
            if (element === form.defaultButton)
                window.dispatchEvent(new Event('mirelda-offend'));
            form.reports.push({index: index, value: 0});
        });
    } else {
        element = frame = document.createElement('input');
        element.type = 'text';
        element.value = caption;
        element.style.height = height + 'px';
        element.spellcheck = false;
    }
    element.dataset.index = String(index);
    element.dataset.controlId = String(id);
    frame.style.left = x + 'px';
    frame.style.top = y + 'px';
    frame.style.width = width + 'px';
    form.elements[index] = element;
    form.frames[index] = frame;
    form.client.appendChild(frame);
});

EM_JS(void, addItem, (int index, const char* item), {
    const option = document.createElement('option');
    option.textContent = UTF8ToString(item);
    Module.mireldaDialogForm.elements[index].appendChild(option);
});

EM_JS(void, showControl, (int index, int value, int enabled), {
    const element = Module.mireldaDialogForm.elements[index];
    const frame = Module.mireldaDialogForm.frames[index];
    if (element.tagName === 'SELECT') {
        if (element.selectedIndex !== value)
            element.selectedIndex = value;
    } else if (element.type === 'checkbox') {
        element.checked = value === 1;
    }
    if (element.tagName === 'DIV')
        element.setAttribute('aria-disabled', enabled ? 'false' : 'true');
    else
        element.disabled = !enabled;
    frame.classList.toggle('mirelda-disabled', !enabled);
});

EM_JS(void, endForm, (), {
    const form = Module.mireldaDialogForm;
    form.settings.replaceChildren(form.box);
    form.settings.hidden = false;
    form.settings.style.removeProperty('display');
    /* Enter presses the default button wherever the focus is in the form
       (an open list's Enter stays the list's: the browser gives it to the
       list, not to the page), unless an input method is composing. */
    form.onKey = function (event) {
        if (event.key !== 'Enter' || event.isComposing || event.altKey || event.ctrlKey || event.shiftKey ||
            event.metaKey)
            return;
        const target = event.target;
        if (target !== document.body && target !== document.documentElement && !form.box.contains(target))
            return;
        event.preventDefault();
        event.stopPropagation();
        if (!event.repeat && form.defaultButton && !form.defaultButton.disabled)
            form.defaultButton.click();
    };
    window.addEventListener('keydown', form.onKey, true);
    if (form.defaultButton)
        form.defaultButton.focus();
    if (Module.mireldaSetStatus)
        Module.mireldaSetStatus({phase: 'dialog'});
    requestAnimationFrame(function () { form.drawn = true; });
});

/* True once a frame has been drawn since the form went in, or when the page
   is hidden (the browser draws nothing then). */
EM_JS(int, formDrawn, (), {
    const form = Module.mireldaDialogForm;
    return !form || form.drawn || document.hidden ? 1 : 0;
});

EM_JS(int, formClosed, (), {
    const form = Module.mireldaDialogForm;
    return !form || form.closed ? 1 : 0;
});

/* The oldest queued report: its control's index (-1 when none) and value. */
EM_JS(int, takeReport, (int* value), {
    const form = Module.mireldaDialogForm;
    if (!form || form.reports.length === 0)
        return -1;
    const report = form.reports.shift();
    HEAP32[value >> 2] = report.value;
    return report.index;
});

EM_JS(int, editTextBytes, (int index), {
    return lengthBytesUTF8(Module.mireldaDialogForm.elements[index].value);
});

EM_JS(void, copyEditText, (int index, char* text, int size), {
    stringToUTF8(Module.mireldaDialogForm.elements[index].value, text, size);
});

/* Takes the form out of the page; a frame is then drawn without it (the
   flag it sets is read by formDrawn). */
EM_JS(void, removeForm, (), {
    const form = Module.mireldaDialogForm;
    if (!form)
        return;
    window.removeEventListener('keydown', form.onKey, true);
    form.settings.replaceChildren();
    form.settings.hidden = true;
    form.drawn = false;
    requestAnimationFrame(function () { form.drawn = true; });
});

EM_JS(void, forgetForm, (), {
    delete Module.mireldaDialogForm;
});
// clang-format on

// The dialog shown, nullptr when none.
DialogWindow* shownDialog = nullptr;
DialogOutcome outcome = DialogOutcome::open;

// How long the show's thread sleeps between two looks at the form.
constexpr int waitStepMs = 20;

void showAnswer()
{
    for (size_t i = 0; i < shownDialog->controls.size(); ++i) {
        const DialogControl& control = shownDialog->controls[i];
        showControl(int(i), control.value, control.enabled ? 1 : 0);
    }
}

// Control `index` reports `value`: the control keeps it, every edit box's
// text goes into its control, the owner answers and the form shows the
// answer.
void report(int index, int value)
{
    DialogWindow& dialog = *shownDialog;
    if (index < 0 || size_t(index) >= dialog.controls.size())
        return;
    DialogControl& reporter = dialog.controls[size_t(index)];
    if (reporter.kind == ControlKind::comboBox || reporter.kind == ControlKind::checkBox)
        reporter.value = value;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        if (dialog.controls[i].kind != ControlKind::editBox)
            continue;
        const int bytes = editTextBytes(int(i));
        std::string text(size_t(bytes) + 1, '\0');
        copyEditText(int(i), text.data(), bytes + 1);
        text.resize(size_t(bytes));
        dialog.controls[i].text = std::move(text);
    }
    const bool start = dialog.onReport && dialog.onReport(dialog, index);
    showAnswer();
    if (start && outcome == DialogOutcome::open)
        outcome = DialogOutcome::started;
}

// Handles what came since the last look: a caught signal or the close
// button close the dialog, the queued reports go to the owner in order.
void handleForm()
{
    if (interruptSignal() != 0 || formClosed()) {
        outcome = DialogOutcome::closed;
        return;
    }
    int value = 0;
    for (int index = takeReport(&value); index >= 0 && outcome == DialogOutcome::open; index = takeReport(&value))
        report(index, value);
}

} // namespace

bool startDialogToolkit(std::string& error)
{
    if (pageHasSettings())
        return true;
    error = "the page has no <div id=\"settings\"> for the settings dialog; start the show with --no-dialog";
    return false;
}

void openDialogWindow(DialogWindow& dialog)
{
    outcome = DialogOutcome::open;
    shownDialog = nullptr;
    if (!beginForm(dialog.title.c_str(), dialog.width, dialog.height, formStyle)) {
        // The dialog stays open without a form: finishDialogWindow answers
        // DialogOutcome::open, which the caller takes as a failure.
        printError("mirelda: the page has no <div id=\"settings\"> for the settings dialog\n");
        return;
    }
    shownDialog = &dialog;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& control = dialog.controls[i];
        addControl(int(i), int(control.kind), control.id, control.x, control.y, control.width, control.height,
                   control.text.c_str(), int(i) == dialog.defaultButton && control.kind == ControlKind::button);
        for (const std::string& item : control.items)
            if (control.kind == ControlKind::comboBox)
                addItem(int(i), item.c_str());
    }
    showAnswer();
    endForm();
}

void waitUntilDialogDrawn()
{
    while (shownDialog && outcome == DialogOutcome::open && !formDrawn()) {
        emscripten_sleep(waitStepMs);
        handleForm();
    }
}

DialogOutcome finishDialogWindow()
{
    if (!shownDialog)
        return outcome;
    while (outcome == DialogOutcome::open) {
        emscripten_sleep(waitStepMs);
        handleForm();
    }
    removeForm();
    while (!formDrawn())
        emscripten_sleep(waitStepMs);
    forgetForm();
    shownDialog = nullptr;
    return outcome;
}

DialogOutcome dialogOutcome()
{
    return outcome;
}
