/* The wizard: the folder page (product, version, folder with a picker, space needed and free),
 * the progress page (current file, Cancel), the done page (with the launch of the program the
 * package names). Plain controls on one window, laid out in logical units and scaled to the
 * monitor's DPI, again when the window moves to another monitor. The install runs on a worker
 * thread; the window only shows its progress. Every page shown is logged ("page: ..."), so
 * that a test driving the window knows where it is. */
/* windows.h (through install.h) before the headers that need its types. */
#include "engines/install/install.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
  IdBrowse = 100,
  IdFolder,
  IdSpace,
  IdTitle,
  IdText,
  IdBar,
  IdFile,
  IdLaunch,
  IdForMe,
  IdForEveryone
};
enum { PageFolder, PageProgress, PageDone };
#define WM_INSTALL_DONE (WM_APP + 1)

/* The scope page's texts, English for now, in one place. */
static const char kScopeText[] = "Choose who %s is installed for.";
static const WCHAR kScopeForMe[] = L"For &me only (no administrator rights needed)";
static const WCHAR kScopeForEveryone[] =
    L"For &everyone on this computer (needs administrator rights)";
static const WCHAR kScopeNext[] = L"&Next";

typedef struct Wizard {
  Engine* e;
  int page;
  UINT dpi;
  HFONT font, bold;
  HWND title, text, folderLabel, folder, browse, space, bar, file, launch, ok, cancel;
  HWND forMe, forEveryone;
  HANDLE worker;
  InstallScope chosen; /* the scope page's answer */
} Wizard;

static Wizard W;

static int Scale(int value) { return MulDiv(value, (int)W.dpi, 96); }

static UINT WindowDpi(HWND window) {
  typedef UINT(WINAPI * GetDpiForWindowFn)(HWND);
  GetDpiForWindowFn get =
      (GetDpiForWindowFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  UINT dpi = get ? get(window) : 0;
  if (!dpi) {
    HDC dc = GetDC(window);
    dpi = (UINT)GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
  }
  return dpi ? dpi : 96;
}

static void MakeFonts(void) {
  NONCLIENTMETRICSW metrics;
  LOGFONTW font;
  memset(&metrics, 0, sizeof metrics);
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font = metrics.lfMessageFont;
  font.lfHeight = -MulDiv(9, (int)W.dpi, 72);
  if (W.font) DeleteObject(W.font);
  if (W.bold) DeleteObject(W.bold);
  W.font = CreateFontIndirectW(&font);
  font.lfWeight = FW_BOLD;
  font.lfHeight = -MulDiv(12, (int)W.dpi, 72);
  W.bold = CreateFontIndirectW(&font);
}

static void SetUtf8Text(HWND control, const char* text) {
  WCHAR* wide = WideFromUtf8(text);
  SetWindowTextW(control, wide ? wide : L"");
  free(wide);
}

static void Place(HWND control, int x, int y, int w, int h, int visible) {
  SetWindowPos(control, 0, Scale(x), Scale(y), Scale(w), Scale(h), SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  SendMessageW(control, WM_SETFONT, (WPARAM)(control == W.title ? W.bold : W.font), TRUE);
}

/* The layout of the page shown, in 96-DPI units of a 480 by 300 client area. */
static void Layout(void) {
  int folder = W.page == PageFolder, progress = W.page == PageProgress, done = W.page == PageDone;
  Place(W.title, 20, 16, 440, 28, 1);
  Place(W.text, 20, 52, 440, 40, 1);
  Place(W.folderLabel, 20, 100, 440, 18, folder);
  Place(W.folder, 20, 120, 350, 24, folder);
  Place(W.browse, 380, 119, 80, 26, folder);
  Place(W.space, 20, 154, 440, 36, folder);
  Place(W.bar, 20, 110, 440, 22, progress);
  Place(W.file, 20, 140, 440, 36, progress);
  Place(W.launch, 20, 110, 440, 24, done && W.e->Info->Run[0] && W.e->Result == RESULT_INSTALLED);
  Place(W.ok, 280, 256, 85, 28, !progress);
  Place(W.cancel, 375, 256, 85, 28, !done);
}

static void ShowSpace(void) {
  WCHAR path[MAX_PATH * 2];
  uint64_t available;
  char text[200];
  GetWindowTextW(W.folder, path, MAX_PATH * 2);
  if (FreeSpaceFor(path, &available, 0, 0))
    _snprintf(text, sizeof text, "Space needed: %I64u MB\nSpace free: %I64u MB",
              (SpaceNeeded(W.e) + 1048575) >> 20, available >> 20);
  else
    _snprintf(text, sizeof text, "Space needed: %I64u MB", (SpaceNeeded(W.e) + 1048575) >> 20);
  text[sizeof text - 1] = 0;
  SetUtf8Text(W.space, text);
}

static DWORD WINAPI Worker(LPVOID parameter) {
  Engine* e = (Engine*)parameter;
  RunInstall(e);
  PostMessageW(e->Window, WM_INSTALL_DONE, 0, 0);
  return 0;
}

static void ShowPage(int page) {
  Engine* e = W.e;
  char text[1400];
  W.page = page;
  if (page == PageFolder) {
    _snprintf(text, sizeof text, "Setup will install %s %s into this folder.%s", e->Product,
              e->Version, e->Upgrade ? " The version installed there is replaced." : "");
    SetUtf8Text(W.ok, "&Install");
  } else if (page == PageProgress) {
    _snprintf(text, sizeof text, "Installing %s %s...", e->Product, e->Version);
  } else if (e->Result == RESULT_INSTALLED) {
    _snprintf(text, sizeof text, "%s %s is installed.", e->Product, e->Version);
    SetUtf8Text(W.ok, "&Finish");
  } else if (e->Result == RESULT_CANCELLED) {
    _snprintf(text, sizeof text, "The installation was cancelled. Nothing was changed.");
    SetUtf8Text(W.ok, "&Close");
  } else {
    _snprintf(text, sizeof text, "Setup failed: %s\nNothing was changed.", e->Reason);
    SetUtf8Text(W.ok, "&Close");
  }
  text[sizeof text - 1] = 0;
  SetUtf8Text(W.text, text);
  Layout();
  SetFocus(page == PageProgress ? W.cancel : W.ok);
  UpdateWindow(e->Window);
  RedrawWindow(e->Window, 0, 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  LogLine(e, "page: %s",
          page == PageFolder     ? "folder"
          : page == PageProgress ? "progress"
                                 : "done");
}

static void StartInstall(void) {
  Engine* e = W.e;
  WCHAR* given = (WCHAR*)calloc(PATH_CAPACITY, sizeof(WCHAR));
  const char* problem;
  if (!given) return;
  GetWindowTextW(W.folder, given, PATH_CAPACITY);
  problem = AcceptFolder(e, given);
  free(given);
  if (*problem) {
    char text[400];
    _snprintf(text, sizeof text, "This folder cannot be used: %s.", problem);
    text[sizeof text - 1] = 0;
    AskBox(e, text, MB_OK | MB_ICONWARNING);
    return;
  }
  ShowPage(PageProgress);
  W.worker = CreateThread(0, 0, Worker, e, 0, 0);
  if (!W.worker) {
    Fail(e, "cannot start the installation (out of memory)");
    ShowPage(PageDone);
  }
}

static void Browse(void) {
  BROWSEINFOW info;
  WCHAR chosen[MAX_PATH];
  LPITEMIDLIST item;
  memset(&info, 0, sizeof info);
  info.hwndOwner = W.e->Window;
  info.lpszTitle = L"Choose the install folder";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  item = SHBrowseForFolderW(&info);
  if (item && SHGetPathFromIDListW(item, chosen)) {
    SetWindowTextW(W.folder, chosen);
    ShowSpace();
  }
  if (item) CoTaskMemFree(item);
}

static void Finish(void) {
  Engine* e = W.e;
  if (e->Result == RESULT_INSTALLED && e->Info->Run[0] &&
      SendMessageW(W.launch, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    WCHAR* program = JoinPath(e->Folder, e->Info->Run);
    if (program) ShellExecuteW(0, L"open", program, 0, e->Folder, SW_SHOWNORMAL);
    free(program);
  }
  DestroyWindow(e->Window);
}

static LRESULT CALLBACK WizardProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  Engine* e = W.e;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(w) == IDOK && W.page == PageFolder)
        StartInstall();
      else if (LOWORD(w) == IDOK && W.page == PageDone)
        Finish();
      else if (LOWORD(w) == IdBrowse)
        Browse();
      else if (LOWORD(w) == IdFolder && HIWORD(w) == EN_CHANGE)
        ShowSpace();
      else if (LOWORD(w) == IDCANCEL && W.page == PageFolder) {
        e->Result = RESULT_CANCELLED;
        DestroyWindow(window);
      } else if (LOWORD(w) == IDCANCEL && W.page == PageProgress) {
        InterlockedExchange(&e->Cancel, 1);
        EnableWindow(W.cancel, FALSE);
        LogLine(e, "cancel asked");
      }
      return 0;
    case WM_APP: {
      /* Extracting is most of the work; putting the files into place the rest. */
      LONG64 extracted = e->Total ? e->Done * 900 / e->Total : 900;
      LONG64 placed = e->Info->FileCount ? (LONG64)e->Placed * 100 / e->Info->FileCount : 0;
      SendMessageW(W.bar, PBM_SETPOS, (WPARAM)(extracted + placed), 0);
      SetWindowTextW(W.file, e->Current);
      return 0;
    }
    case WM_INSTALL_DONE:
      WaitForSingleObject(W.worker, INFINITE);
      CloseHandle(W.worker);
      W.worker = 0;
      if (e->Switches.ProgressOnly)
        DestroyWindow(window);
      else
        ShowPage(PageDone);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = (const RECT*)l;
      W.dpi = HIWORD(w);
      MakeFonts();
      SetWindowPos(window, 0, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_CLOSE:
      if (W.page == PageProgress) {
        InterlockedExchange(&e->Cancel, 1);
        return 0;
      }
      if (W.page == PageFolder) e->Result = RESULT_CANCELLED;
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

static HWND Control(const WCHAR* kind, const WCHAR* text, DWORD style, int id) {
  return CreateWindowExW(wcscmp(kind, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0, kind, text,
                         WS_CHILD | style, 0, 0, 10, 10, W.e->Window, (HMENU)(INT_PTR)id,
                         GetModuleHandleW(0), 0);
}

/* The controls of every page, hidden until a page's layout shows them. */
static void MakeControls(Engine* e) {
  W.title = Control(L"STATIC", L"", SS_LEFT, IdTitle);
  SetUtf8Text(W.title, e->Product);
  W.text = Control(L"STATIC", L"", SS_LEFT, IdText);
  W.folderLabel = Control(L"STATIC", L"&Folder:", SS_LEFT, 0);
  W.folder = Control(L"EDIT", e->Folder, WS_TABSTOP | ES_AUTOHSCROLL, IdFolder);
  W.browse = Control(L"BUTTON", L"&Browse...", WS_TABSTOP | BS_PUSHBUTTON, IdBrowse);
  W.space = Control(L"STATIC", L"", SS_LEFT, IdSpace);
  W.bar = Control(PROGRESS_CLASSW, L"", 0, IdBar);
  SendMessageW(W.bar, PBM_SETRANGE32, 0, 1000);
  W.file = Control(L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS, IdFile);
  W.launch = Control(L"BUTTON", L"&Launch the program now", WS_TABSTOP | BS_AUTOCHECKBOX, IdLaunch);
  SendMessageW(W.launch, BM_SETCHECK, BST_CHECKED, 0);
  W.ok = Control(L"BUTTON", L"&Install", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  W.cancel = Control(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
}

/* The stub's manifest declares no DPI awareness, so the window's thread asks for per-monitor
 * awareness (version 2, Windows 10 1703 on) itself; older systems scale the window whole. */
static void PrepareThread(void) {
  typedef BOOL(WINAPI * SetContextFn)(HANDLE);
  SetContextFn setContext = (SetContextFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                                                "SetThreadDpiAwarenessContext");
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (setContext) setContext((HANDLE)-4); /* DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 */
  InitCommonControlsEx(&controls);
}

/* The window of a page set (its class and procedure), captioned and sized for the monitor's
 * DPI, on a thread prepared for it: into e->Window, null when it cannot be made. */
static int OpenWindow(Engine* e, const WCHAR* className, WNDPROC procedure) {
  WNDCLASSEXW kind;
  RECT area = {0, 0, 480, 300};
  WCHAR* caption;
  char title[600];
  memset(&W, 0, sizeof W);
  W.e = e;
  PrepareThread();
  memset(&kind, 0, sizeof kind);
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = procedure;
  kind.hInstance = GetModuleHandleW(0);
  kind.hCursor = LoadCursorW(0, (LPCWSTR)IDC_ARROW);
  kind.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  kind.hIcon = LoadIconW(GetModuleHandleW(0), MAKEINTRESOURCEW(101));
  kind.lpszClassName = className;
  RegisterClassExW(&kind);
  _snprintf(title, sizeof title, "%s %s Setup", e->Product, e->Version);
  title[sizeof title - 1] = 0;
  caption = WideFromUtf8(title);
  e->Window = CreateWindowExW(0, kind.lpszClassName, caption,
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                              CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, 0, 0, kind.hInstance, 0);
  free(caption);
  if (!e->Window) return 0;
  W.dpi = WindowDpi(e->Window);
  MakeFonts();
  area.right = Scale(480);
  area.bottom = Scale(300);
  AdjustWindowRectEx(&area, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, 0);
  SetWindowPos(e->Window, 0, 0, 0, area.right - area.left, area.bottom - area.top,
               SWP_NOMOVE | SWP_NOZORDER);
  return 1;
}

void RunWizard(Engine* e) {
  MSG message;
  if (!OpenWindow(e, L"SetupKitInstallWizard", WizardProc)) {
    Fail(e, "cannot open the setup window; run setup with /S");
    return;
  }
  CoInitializeEx(0, COINIT_APARTMENTTHREADED);
  MakeControls(e);
  ShowSpace();
  ShowWindow(e->Window, SW_SHOW);
  if (e->Switches.ProgressOnly)
    StartInstall();
  else
    ShowPage(PageFolder);
  while (GetMessageW(&message, 0, 0, 0) > 0) {
    if (IsDialogMessageW(e->Window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (W.worker) {
    /* Closed while installing: the worker stops at its next step and rolls back. */
    InterlockedExchange(&e->Cancel, 1);
    WaitForSingleObject(W.worker, INFINITE);
    CloseHandle(W.worker);
  }
  e->Window = 0;
  if (W.font) DeleteObject(W.font);
  if (W.bold) DeleteObject(W.bold);
  CoUninitialize();
}

/* The scope page, in the folder page's units: the two choices where the folder stands. */
static void LayoutScope(void) {
  Place(W.title, 20, 16, 440, 28, 1);
  Place(W.text, 20, 52, 440, 40, 1);
  Place(W.forMe, 20, 110, 440, 24, 1);
  Place(W.forEveryone, 20, 140, 440, 24, 1);
  Place(W.ok, 280, 256, 85, 28, 1);
  Place(W.cancel, 375, 256, 85, 28, 1);
}

static LRESULT CALLBACK ScopeProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        W.chosen = SendMessageW(W.forEveryone, BM_GETCHECK, 0, 0) == BST_CHECKED ? ScopeMachine
                                                                                 : ScopeUser;
        DestroyWindow(window);
      } else if (LOWORD(w) == IDCANCEL) {
        DestroyWindow(window);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = (const RECT*)l;
      W.dpi = HIWORD(w);
      MakeFonts();
      SetWindowPos(window, 0, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayoutScope();
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

InstallScope AskScope(Engine* e, InstallScope preselected) {
  char text[600];
  MSG message;
  if (!OpenWindow(e, L"SetupKitInstallScope", ScopeProc)) return preselected;
  W.title = Control(L"STATIC", L"", SS_LEFT, IdTitle);
  SetUtf8Text(W.title, e->Product);
  W.text = Control(L"STATIC", L"", SS_LEFT, IdText);
  _snprintf(text, sizeof text, kScopeText, e->Product);
  text[sizeof text - 1] = 0;
  SetUtf8Text(W.text, text);
  W.forMe = Control(L"BUTTON", kScopeForMe, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, IdForMe);
  W.forEveryone = Control(L"BUTTON", kScopeForEveryone, BS_AUTORADIOBUTTON, IdForEveryone);
  SendMessageW(preselected == ScopeMachine ? W.forEveryone : W.forMe, BM_SETCHECK, BST_CHECKED, 0);
  W.ok = Control(L"BUTTON", kScopeNext, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK);
  W.cancel = Control(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
  LayoutScope();
  ShowWindow(e->Window, SW_SHOW);
  SetFocus(preselected == ScopeMachine ? W.forEveryone : W.forMe);
  LogLine(e, "page: scope");
  while (GetMessageW(&message, 0, 0, 0) > 0) {
    if (IsDialogMessageW(e->Window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  e->Window = 0;
  if (W.font) DeleteObject(W.font);
  if (W.bold) DeleteObject(W.bold);
  return W.chosen;
}
