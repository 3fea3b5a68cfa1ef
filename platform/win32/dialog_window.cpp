// The dialog window on Windows, through the standard controls of user32:
// "Static", "ComboBox" (CBS_DROPDOWN, with the height of its opened list),
// "Button" (push buttons and BS_CHECKBOX check boxes) and "Edit", children
// of a top-level window of the class "Settings" at their pixel positions, in
// the system font. Everything runs on the main thread; the window procedure
// runs inside the message loop here. The loop waits on the window's messages
// and on the event of a caught signal (platform/win32/interrupt_event.h),
// which closes the dialog as closing the window does. Limits: while the user
// moves or sizes the window (the system's own loop) a signal is seen only
// when that ends; there is no Tab navigation between the controls. Texts go
// to and come from the controls in the ANSI code page (the "A" functions).
// Depends on user32 only.

#include "platform/dialog_window.h"

#include "platform/console.h"
#include "platform/win32/interrupt_event.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX // libstdc++'s configuration defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

const char* const windowClassName = "Settings";
const char* const noDialogMessage =
    "cannot open the settings dialog on this display; run with --no-dialog to start with the command line's "
    "settings";
// The edit boxes' texts are kept to this many bytes (without the NUL).
constexpr int editTextMaxBytes = 1023;

// The dialog while it is shown.
DialogWindow* shownDialog = nullptr;
HWND dialogHandle = nullptr;
std::vector<HWND> controlHandles; // one per control record, in order
DialogOutcome outcome = DialogOutcome::open;
bool drawn = false;
// The control that gets the focus back when the window is activated again.
HWND focusToRestore = nullptr;

void endDialog(DialogOutcome end)
{
    if (outcome == DialogOutcome::open)
        outcome = end;
}

LRESULT sendTo(HWND control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendMessageA(control, message, wParam, lParam);
}

HWND defaultButtonHandle()
{
    if (!shownDialog || shownDialog->defaultButton < 0 || shownDialog->defaultButton >= int(controlHandles.size()) ||
        shownDialog->controls[size_t(shownDialog->defaultButton)].kind != ControlKind::button)
        return nullptr;
    return controlHandles[size_t(shownDialog->defaultButton)];
}

// Shows what the records say: ticks, selections, enabled.
void showRecords()
{
    const std::vector<DialogControl>& controls = shownDialog->controls;
    for (size_t i = 0; i < controls.size() && i < controlHandles.size(); ++i) {
        const DialogControl& control = controls[i];
        HWND handle = controlHandles[i];
        if (!handle)
            continue;
        if (control.kind == ControlKind::comboBox && int(sendTo(handle, CB_GETCURSEL)) != control.value)
            sendTo(handle, CB_SETCURSEL, WPARAM(control.value));
        if (control.kind == ControlKind::checkBox) {
            const WPARAM tick = control.value == 1 ? BST_CHECKED : BST_UNCHECKED;
            if (WPARAM(sendTo(handle, BM_GETCHECK)) != tick)
                sendTo(handle, BM_SETCHECK, tick);
        }
        if ((IsWindowEnabled(handle) != FALSE) != control.enabled)
            EnableWindow(handle, control.enabled ? TRUE : FALSE);
    }
    // A disabled control loses the focus; Enter must still reach the window.
    if (!GetFocus() && GetActiveWindow() == dialogHandle) {
        HWND button = defaultButtonHandle();
        SetFocus(button && IsWindowEnabled(button) ? button : dialogHandle);
    }
}

// Control `index` reported `code` (a WM_COMMAND notification): stores the
// report and every edit box's text in the records, asks the owner and shows
// its answer.
void report(int index, int code)
{
    DialogControl& control = shownDialog->controls[size_t(index)];
    HWND handle = controlHandles[size_t(index)];
    switch (control.kind) {
    case ControlKind::comboBox:
        if (code != CBN_SELCHANGE)
            return;
        control.value = int(sendTo(handle, CB_GETCURSEL));
        break;
    case ControlKind::checkBox:
        if (code != BN_CLICKED)
            return;
        control.value = control.value == 1 ? 0 : 1;
        break;
    case ControlKind::button:
        if (code != BN_CLICKED)
            return;
        break;
    case ControlKind::label:
    case ControlKind::editBox:
        return;
    }
    for (size_t i = 0; i < shownDialog->controls.size(); ++i) {
        DialogControl& edit = shownDialog->controls[i];
        if (edit.kind != ControlKind::editBox || !controlHandles[i])
            continue;
        char text[editTextMaxBytes + 1] = {};
        const int length = GetWindowTextA(controlHandles[i], text, int(sizeof text));
        edit.text.assign(text, size_t(length > 0 ? length : 0));
    }
    const bool start = shownDialog->onReport && shownDialog->onReport(*shownDialog, index);
    showRecords();
    if (start)
        endDialog(DialogOutcome::started);
}

int controlIndex(HWND handle)
{
    for (size_t i = 0; i < controlHandles.size(); ++i)
        if (controlHandles[i] == handle)
            return int(i);
    return -1;
}

LRESULT CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // startDialogToolkit's trial window has the same class.
    if (window != dialogHandle || !shownDialog)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND: {
        const int index = controlIndex(reinterpret_cast<HWND>(lParam));
        if (index >= 0 && shownDialog->controls[size_t(index)].id != 0 && outcome == DialogOutcome::open)
            report(index, HIWORD(wParam));
        return 0;
    }
    case WM_CLOSE:
        // The window stays until finishDialogWindow destroys it.
        endDialog(DialogOutcome::closed);
        return 0;
    case WM_DESTROY:
        endDialog(DialogOutcome::closed);
        break;
    case WM_NCDESTROY:
        dialogHandle = nullptr;
        controlHandles.clear();
        focusToRestore = nullptr;
        break;
    case WM_PAINT: {
        const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
        drawn = true;
        return result;
    }
    case WM_ACTIVATE:
        // The focus goes back where it was, as in a dialog box, rather than
        // to the window itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(window, focus))
                focusToRestore = focus;
        } else if (HIWORD(wParam) == 0 && focusToRestore && IsWindowEnabled(focusToRestore)) {
            SetFocus(focusToRestore);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Enter presses the default button wherever the focus is in the window,
// except while a combo box's list is open: there Enter picks the item.
// Enter with Shift or Ctrl goes to the control as any key does.
bool pressDefaultButton(const MSG& message)
{
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN || !dialogHandle)
        return false;
    if (message.hwnd != dialogHandle && !IsChild(dialogHandle, message.hwnd))
        return false;
    if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0)
        return false;
    for (size_t i = 0; i < controlHandles.size(); ++i)
        if (shownDialog->controls[i].kind == ControlKind::comboBox && sendTo(controlHandles[i], CB_GETDROPPEDSTATE))
            return false;
    HWND button = defaultButtonHandle();
    if (!button || !IsWindowEnabled(button) || outcome != DialogOutcome::open)
        return true;
    const int id = shownDialog->controls[size_t(shownDialog->defaultButton)].id;
    sendTo(dialogHandle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

bool interrupted()
{
    HANDLE event = interruptEvent();
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// Handles every message waiting in the thread's queue.
void handlePendingMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            endDialog(DialogOutcome::closed);
            continue;
        }
        if (pressDefaultButton(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Waits for a message or a caught signal, then handles what came.
void handleMessages()
{
    if (interrupted()) {
        endDialog(DialogOutcome::closed);
        return;
    }
    HANDLE event = interruptEvent();
    MsgWaitForMultipleObjectsEx(event ? 1 : 0, event ? &event : nullptr, INFINITE, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    if (interrupted())
        endDialog(DialogOutcome::closed);
    handlePendingMessages();
}

DWORD controlStyle(const DialogControl& control, bool isDefault)
{
    switch (control.kind) {
    case ControlKind::label:
        return SS_LEFT;
    case ControlKind::comboBox:
        // A list longer than its room gets a scroll bar.
        return CBS_DROPDOWN | CBS_HASSTRINGS | WS_VSCROLL;
    case ControlKind::checkBox:
        return BS_CHECKBOX;
    case ControlKind::button:
        return isDefault ? WS_TABSTOP | BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    case ControlKind::editBox:
        // A long text scrolls instead of stopping at the box's edge.
        return WS_BORDER | ES_AUTOHSCROLL;
    }
    return 0;
}

const char* controlClass(ControlKind kind)
{
    switch (kind) {
    case ControlKind::label:
        return "Static";
    case ControlKind::comboBox:
        return "ComboBox";
    case ControlKind::checkBox:
    case ControlKind::button:
        return "Button";
    case ControlKind::editBox:
        return "Edit";
    }
    return "Static";
}

// A combo box is created with the height of its opened list, as a Win32
// dialog sizes it. Where that leaves its list no room for its lines (the
// resolution box gets 15 pixels per display mode, less than a line of the
// system font, so a display with one mode would give a list that never
// opens), the list grows to show its items, up to minListLines of them.
constexpr int minListLines = 8;

void makeRoomForItems(HWND box, const DialogControl& control)
{
    const int lines = std::min(int(control.items.size()), minListLines);
    if (lines == 0)
        return;
    RECT closed{}; // a combo box's window is its closed box
    GetWindowRect(box, &closed);
    const int lineHeight = int(sendTo(box, CB_GETITEMHEIGHT, 0));
    const int border = 2 * GetSystemMetrics(SM_CYBORDER);
    const int needed = int(closed.bottom - closed.top) + lines * lineHeight + border;
    if (lineHeight > 0 && control.height < needed)
        SetWindowPos(box, nullptr, 0, 0, control.width, needed, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND createControl(const DialogControl& control, bool isDefault, HINSTANCE instance)
{
    const char* text = control.kind == ControlKind::comboBox ? "" : control.text.c_str();
    HWND handle = CreateWindowExA(0, controlClass(control.kind), text,
                                  WS_CHILD | WS_VISIBLE | controlStyle(control, isDefault), control.x, control.y,
                                  control.width, control.height, dialogHandle,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(control.id)), instance, nullptr);
    if (!handle)
        return nullptr;
    if (control.kind == ControlKind::comboBox) {
        for (const std::string& item : control.items)
            sendTo(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        sendTo(handle, CB_SETCURSEL, WPARAM(control.value));
        makeRoomForItems(handle, control);
    }
    if (control.kind == ControlKind::checkBox)
        sendTo(handle, BM_SETCHECK, control.value == 1 ? BST_CHECKED : BST_UNCHECKED);
    if (control.kind == ControlKind::editBox)
        sendTo(handle, EM_SETLIMITTEXT, editTextMaxBytes);
    if (!control.enabled)
        EnableWindow(handle, FALSE);
    return handle;
}

} // namespace

bool startDialogToolkit(std::string& error)
{
    static bool started = false;
    if (started)
        return true;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The classic dialog's class had its procedure and nothing else; without
    // a background brush nothing paints the client area around the controls
    // (black under Wine, whatever was behind it elsewhere), so it gets the
    // dialogs' face colour, and the arrow cursor.
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = dialogProcedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = noDialogMessage;
        return false;
    }
    // Without a display (no desktop, or Wine without its X server) no window
    // can be created: find that out now, with a window that is never shown.
    HWND trial = CreateWindowExA(0, windowClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr,
                                 instance, nullptr);
    if (!trial) {
        error = noDialogMessage;
        return false;
    }
    DestroyWindow(trial);
    started = true;
    return true;
}

void openDialogWindow(DialogWindow& dialog)
{
    shownDialog = &dialog;
    outcome = DialogOutcome::open;
    drawn = false;
    controlHandles.clear();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    dialogHandle = CreateWindowExA(0, windowClassName, dialog.title.c_str(), WS_OVERLAPPEDWINDOW, dialog.x, dialog.y,
                                   dialog.width, dialog.height, nullptr, nullptr, instance, nullptr);
    if (!dialogHandle) {
        // The dialog stays open without a window: finishDialogWindow answers
        // DialogOutcome::open, which the caller takes as a failure.
        printError("mirelda: the system refused the settings dialog's window (error %lu)\n", GetLastError());
        shownDialog = nullptr;
        return;
    }
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const bool isDefault = int(i) == dialog.defaultButton;
        controlHandles.push_back(createControl(dialog.controls[i], isDefault, instance));
    }
    focusToRestore = defaultButtonHandle();
    ShowWindow(dialogHandle, SW_SHOWNORMAL);
    UpdateWindow(dialogHandle);
    if (focusToRestore)
        SetFocus(focusToRestore);
}

void waitUntilDialogDrawn()
{
    while (dialogHandle && !drawn && outcome == DialogOutcome::open)
        handleMessages();
    // The controls paint after their window: draw them now, so that the
    // whole dialog is on the screen.
    if (dialogHandle)
        RedrawWindow(dialogHandle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

DialogOutcome finishDialogWindow()
{
    while (dialogHandle && outcome == DialogOutcome::open)
        handleMessages();
    if (dialogHandle)
        DestroyWindow(dialogHandle);
    // What the window's going away left in the queue.
    handlePendingMessages();
    dialogHandle = nullptr;
    controlHandles.clear();
    shownDialog = nullptr;
    return outcome;
}

DialogOutcome dialogOutcome()
{
    return outcome;
}
