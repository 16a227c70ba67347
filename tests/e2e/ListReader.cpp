// A Windows console helper for the end-to-end test: reads the running program's windows from
// outside its process, as another program on the desktop would.
//   listreader wait TITLE [SECONDS]   waits until a top-level window with that caption exists
//   listreader rows                   the result list's rows, one tab-separated line each
//   listreader rows-utf8              the same as the list draws them (its UTF-16 text), in UTF-8
//   listreader widths                 the result list's column widths, one per line
//   listreader center ID [TITLE]      the screen point at the centre of control ID of the main
//                                     window, or of the top-level window TITLE
//   listreader rect                   the main window's rectangle: left top right bottom
//   listreader focus                  the name of the control that has the keyboard focus
//   listreader text ID                the text of control ID
//   listreader messagebox TITLE       the text and the icon style of a message box
//   listreader console COMMAND_LINE   runs the command in a console of its own, as Explorer starts
//                                     a double-clicked console program, with this helper's standard
//                                     handles; exits with its exit code
// ID is a control's name from resource.h (IDC_MAC_EDIT), or a number (1 is a box's OK button).
#include "resource.h"

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kMainTitle[] = "Orvelanth Viewer";

#define CONTROL_NAME(id)                                                                           \
    {                                                                                              \
#id, id                                                                                    \
    }
static const struct {
    const char *name;
    int id;
} kControls[] = {
    CONTROL_NAME(IDC_NAME_LABEL), CONTROL_NAME(IDC_MAC_LABEL), CONTROL_NAME(IDC_MAC_EDIT),
    CONTROL_NAME(IDC_SEARCH),     CONTROL_NAME(IDC_NAME_EDIT), CONTROL_NAME(IDC_RESULT_LIST),
    CONTROL_NAME(IDC_CLEAN),
};

static int ControlId(const char *text)
{
    for (const auto &control : kControls) {
        if (strcmp(control.name, text) == 0)
            return control.id;
    }
    return atoi(text);
}

static void PrintControlName(int id)
{
    for (const auto &control : kControls) {
        if (control.id == id) {
            printf("%s\n", control.name);
            return;
        }
    }
    printf("%d\n", id);
}

static HWND FindTopWindow(const char *title)
{
    return FindWindowA(NULL, title);
}

static HWND MainWindowOrExit()
{
    HWND hMain = FindTopWindow(kMainTitle);
    if (hMain == NULL) {
        fprintf(stderr, "listreader: no window \"%s\"\n", kMainTitle);
        exit(1);
    }
    return hMain;
}

static int WaitForWindow(const char *title, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        HWND hWnd = FindTopWindow(title);
        if (hWnd != NULL && IsWindowVisible(hWnd))
            return 0;
        Sleep(100);
    }
    fprintf(stderr, "listreader: no window \"%s\" after %d s\n", title, seconds);
    return 1;
}

// The list lives in another process: the item record and its text buffer must be there too.
// The rows as the list holds them: in the program's ANSI code page, or (utf8) the list's own
// UTF-16 text, which is what it draws, as UTF-8.
static int PrintRows(bool utf8)
{
    HWND hList = GetDlgItem(MainWindowOrExit(), IDC_RESULT_LIST);
    DWORD processId = 0;
    GetWindowThreadProcessId(hList, &processId);
    HANDLE hProcess =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (hProcess == NULL) {
        fprintf(stderr, "listreader: cannot open the program's process\n");
        return 1;
    }
    const int textSize = 4096; // characters
    char *remote = (char *)VirtualAllocEx(hProcess, NULL, sizeof(LVITEMW) + textSize * 2,
                                          MEM_COMMIT, PAGE_READWRITE);
    char *remoteText = remote + sizeof(LVITEMW);
    HWND hHeader = (HWND)SendMessageA(hList, LVM_GETHEADER, 0, 0);
    int columns = (int)SendMessageA(hHeader, HDM_GETITEMCOUNT, 0, 0);
    int rows = (int)SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // LVITEMA and LVITEMW differ only in the type of pszText.
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = remoteText;
            item.cchTextMax = textSize;
            WriteProcessMemory(hProcess, remote, &item, sizeof item, NULL);
            SendMessageA(hList, utf8 ? LVM_GETITEMTEXTW : LVM_GETITEMTEXTA, (WPARAM)row,
                         (LPARAM)remote);
            static char text[textSize * 4];
            if (utf8) {
                static WCHAR wide[textSize];
                ReadProcessMemory(hProcess, remoteText, wide, sizeof wide, NULL);
                wide[textSize - 1] = 0;
                WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, NULL, NULL);
            } else {
                ReadProcessMemory(hProcess, remoteText, text, textSize, NULL);
                text[textSize - 1] = '\0';
            }
            fputs(text, stdout);
            fputs(column + 1 < columns ? "\t" : "\n", stdout);
        }
    }
    VirtualFreeEx(hProcess, remote, 0, MEM_RELEASE);
    CloseHandle(hProcess);
    return 0;
}

static int PrintCenter(int id, const char *title)
{
    HWND hControl = GetDlgItem(title != NULL ? FindTopWindow(title) : MainWindowOrExit(), id);
    RECT rect;
    if (hControl == NULL || !GetWindowRect(hControl, &rect))
        return 1;
    printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return 0;
}

static int PrintRect()
{
    RECT rect;
    GetWindowRect(MainWindowOrExit(), &rect);
    printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

// LVM_GETCOLUMNWIDTH answers in its result, so it needs no memory in the program's process.
static int PrintWidths()
{
    HWND hList = GetDlgItem(MainWindowOrExit(), IDC_RESULT_LIST);
    HWND hHeader = (HWND)SendMessageA(hList, LVM_GETHEADER, 0, 0);
    int count = (int)SendMessageA(hHeader, HDM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
        printf("%d\n", (int)SendMessageA(hList, LVM_GETCOLUMNWIDTH, i, 0));
    return 0;
}

static int PrintFocus()
{
    HWND hMain = MainWindowOrExit();
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hMain, NULL), &info) || info.hwndFocus == NULL)
        return 1;
    PrintControlName(GetDlgCtrlID(info.hwndFocus));
    return 0;
}

// WM_GETTEXT, not GetWindowText: for another process's window that gives only the caption
// stored at creation, never what was typed into an edit.
static int PrintText(int id)
{
    char text[1024] = "";
    SendMessageA(GetDlgItem(MainWindowOrExit(), id), WM_GETTEXT, sizeof text, (LPARAM)text);
    printf("%s\n", text);
    return 0;
}

static BOOL CALLBACK PrintBoxChild(HWND hChild, LPARAM)
{
    char className[32] = "";
    GetClassNameA(hChild, className, sizeof className);
    if (lstrcmpiA(className, "Static") != 0)
        return TRUE;
    LONG style = GetWindowLongA(hChild, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
        printf("icon\n");
    } else {
        char text[1024] = "";
        SendMessageA(hChild, WM_GETTEXT, sizeof text, (LPARAM)text);
        if (text[0] != '\0')
            printf("text %s\n", text);
    }
    return TRUE;
}

static int PrintMessageBox(const char *title)
{
    HWND hBox = FindTopWindow(title);
    if (hBox == NULL)
        return 1;
    printf("owner %s\n", GetWindow(hBox, GW_OWNER) == NULL ? "none" : "some");
    EnumChildWindows(hBox, PrintBoxChild, 0);
    return 0;
}

static int RunInOwnConsole(const char *commandLine)
{
    char line[1024];
    lstrcpynA(line, commandLine, sizeof line);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, CREATE_NEW_CONSOLE, NULL, NULL, &startup,
                        &process)) {
        fprintf(stderr, "listreader: cannot start %s (error %lu)\n", commandLine, GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "wait") == 0)
        return WaitForWindow(argv[2], argc >= 4 ? atoi(argv[3]) : 30);
    if (argc == 2 && strcmp(argv[1], "rows") == 0)
        return PrintRows(false);
    if (argc == 2 && strcmp(argv[1], "rows-utf8") == 0)
        return PrintRows(true);
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "center") == 0)
        return PrintCenter(ControlId(argv[2]), argc == 4 ? argv[3] : NULL);
    if (argc == 2 && strcmp(argv[1], "rect") == 0)
        return PrintRect();
    if (argc == 2 && strcmp(argv[1], "widths") == 0)
        return PrintWidths();
    if (argc == 2 && strcmp(argv[1], "focus") == 0)
        return PrintFocus();
    if (argc == 3 && strcmp(argv[1], "text") == 0)
        return PrintText(ControlId(argv[2]));
    if (argc == 3 && strcmp(argv[1], "messagebox") == 0)
        return PrintMessageBox(argv[2]);
    if (argc == 3 && strcmp(argv[1], "console") == 0)
        return RunInOwnConsole(argv[2]);
    fprintf(
        stderr,
        "usage: listreader wait TITLE [SECONDS] | rows | rows-utf8 | widths | center ID [TITLE] | "
        "rect | focus | text ID | messagebox TITLE | console COMMAND_LINE\n");
    return 2;
}
