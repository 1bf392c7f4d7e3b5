/* The usage box (/?): the switches in a table of two columns in a monospaced font, under the
 * installer's own file name, captioned with the product's setup title. A small modal window of
 * its own, since a message box cannot change its font. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

typedef struct UsageRow {
  const char* Switch;
  TextKey Text;
} UsageRow;

static const UsageRow Rows[] = {{"/S", TextUsageSilent},
                                {"/P", TextUsageProgress},
                                {"/DIR=\"folder\"", TextUsageDir},
                                {"/D=folder", TextUsageD},
                                {"/LOG[=path]", TextUsageLog},
                                {"/CURRENTUSER", TextUsageCurrentUser},
                                {"/ALLUSERS", TextUsageAllUsers},
                                {"/CLOSEAPPLICATIONS", TextUsageCloseApplications},
                                {"/ALLOWDOWNGRADE", TextUsageDowngrade},
                                {"/NORESTART", TextUsageNoRestart},
                                {"/NODESKTOP", TextUsageNoDesktop},
                                {"/COMPONENTS=a,b", TextUsageComponents},
                                {"/REPAIR", TextUsageRepair},
                                {"/LANG=code", TextUsageLang},
                                {"/?", TextUsageHelp}};

/* A blank line and text (its lines broken by "\n") at out, "\r\n" between the lines, cut to
 * capacity bytes with the terminator. */
static void AppendLines(char* out, size_t capacity, const char* text) {
  size_t used = 0;
  if (capacity < 3) return;
  out[used++] = '\r';
  out[used++] = '\n';
  for (; *text && used + 2 < capacity; ++text) {
    if (*text == '\n') out[used++] = '\r';
    out[used++] = *text;
  }
  out[used] = 0;
}

/* The table's text, "\r\n" between lines, as an edit control shows them. */
static char* UsageText(const Engine* e) {
  WCHAR self[MAX_PATH];
  char *name, *title, *text;
  const WCHAR* leaf;
  size_t size = 0, i, used;
  /* Only its last name is shown: a path cut short shows "setup.exe" instead. */
  DWORD got = GetModuleFileNameW(0, self, MAX_PATH);
  if (got == 0 || got >= MAX_PATH) wcscpy(self, L"setup.exe");
  leaf = wcsrchr(self, L'\\') ? wcsrchr(self, L'\\') + 1 : self;
  name = Utf8FromWide(leaf);
  title = FormatKey(e, TextUsageTitle, name ? name : "setup.exe", 0);
  free(name);
  if (!title) return 0;
  /* The result's lines may each gain a '\r'. */
  size = strlen(title) + 2 * strlen(GetText(&e->Texts, TextUsageResult)) + 16;
  for (i = 0; i < sizeof Rows / sizeof *Rows; ++i)
    size += 26 + strlen(GetText(&e->Texts, Rows[i].Text));
  text = (char*)malloc(size);
  if (text) {
    used = (size_t)_snprintf(text, size, "%s\r\n\r\n", title);
    for (i = 0; i < sizeof Rows / sizeof *Rows; ++i)
      used += (size_t)_snprintf(text + used, size - used, "  %-20s%s\r\n", Rows[i].Switch,
                                GetText(&e->Texts, Rows[i].Text));
    AppendLines(text + used, size - used, GetText(&e->Texts, TextUsageResult));
  }
  free(title);
  return text;
}

static LRESULT CALLBACK UsageProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if ((message == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) ||
      message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

/* The window's size for the text in font, centred on the monitor that holds the mouse. */
static void PlaceUsage(HWND window, HWND edit, HWND ok, HFONT font, const WCHAR* text) {
  HDC dc = GetDC(edit);
  RECT need = {0, 0, 0, 0}, frame;
  MONITORINFO monitor;
  POINT mouse = {0, 0};
  int margin = 16, button = 28, width, height;
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  SetWindowPos(edit, 0, margin, margin, need.right + 8, need.bottom + 8, SWP_NOZORDER);
  SetWindowPos(ok, 0, margin + need.right + 8 - 90, 2 * margin + need.bottom + 8, 90, button,
               SWP_NOZORDER);
  frame.left = frame.top = 0;
  frame.right = 2 * margin + need.right + 8;
  frame.bottom = 3 * margin + need.bottom + 8 + button;
  AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU, FALSE, 0);
  width = frame.right - frame.left;
  height = frame.bottom - frame.top;
  GetCursorPos(&mouse);
  memset(&monitor, 0, sizeof monitor);
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(mouse, MONITOR_DEFAULTTONEAREST), &monitor);
  SetWindowPos(window, 0,
               monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - width) / 2,
               monitor.rcWork.top + (monitor.rcWork.bottom - monitor.rcWork.top - height) / 2,
               width, height, SWP_NOZORDER);
}

void ShowUsageBox(const Engine* e, const char* caption) {
  char* text = UsageText(e);
  WCHAR* wide = text ? WideFromUtf8(text) : 0;
  WCHAR* title = WideFromUtf8(caption);
  WNDCLASSW kind;
  HWND window, edit, ok;
  HFONT font;
  MSG message;
  free(text);
  memset(&kind, 0, sizeof kind);
  kind.lpfnWndProc = UsageProc;
  kind.hInstance = GetModuleHandleW(0);
  kind.hCursor = LoadCursorW(0, (LPCWSTR)IDC_ARROW);
  kind.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  kind.hIcon = LoadIconW(GetModuleHandleW(0), MAKEINTRESOURCEW(101));
  kind.lpszClassName = L"SetupKitInstallUsage";
  RegisterClassW(&kind);
  window = CreateWindowExW(WS_EX_CONTROLPARENT, kind.lpszClassName, title ? title : L"",
                           WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100, 0, 0, kind.hInstance, 0);
  if (window && wide) {
    font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                       FIXED_PITCH | FF_MODERN, L"Consolas");
    edit = CreateWindowExW(0, L"EDIT", wide, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0,
                           0, 10, 10, window, 0, kind.hInstance, 0);
    ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                         0, 0, 10, 10, window, (HMENU)IDOK, kind.hInstance, 0);
    SendMessageW(edit, WM_SETFONT, (WPARAM)font, FALSE);
    SendMessageW(ok, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
    PlaceUsage(window, edit, ok, font, wide);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(ok);
    while (GetMessageW(&message, 0, 0, 0) > 0) {
      if (IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    DeleteObject(font);
  }
  free(wide);
  free(title);
}
