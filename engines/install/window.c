/* The wizard's window: one window whose pages (pages.c) show and hide its plain controls, laid
 * out in logical units and scaled to the monitor's DPI, again when the window moves to another
 * monitor; centred on the monitor that holds the mouse, as the boxes are. It behaves as a
 * dialog does: mnemonics, Tab, Enter for the default button, Esc for Cancel, and the focus back
 * where it was after a box or the folder dialog. The install runs on a worker thread; the
 * window only shows its progress. */
#include "engines/install/wizard.h"

#include <commctrl.h>
#include <richedit.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WM_INSTALL_DONE (WM_APP + 1)

Wizard W;

int Scale(int value) { return MulDiv(value, (int)W.dpi, 96); }

UINT WindowDpi(HWND window) {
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

void MakeFonts(void) {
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

void Rescale(HWND window, WPARAM w, LPARAM l, void (*layout)(void)) {
  const RECT* suggested = (const RECT*)l;
  W.dpi = HIWORD(w);
  MakeFonts();
  SetWindowPos(window, 0, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  layout();
}

void SetUtf8Text(HWND control, const char* text) {
  WCHAR* wide = WideFromUtf8(text);
  SetWindowTextW(control, wide ? wide : L"");
  free(wide);
}

void SetKeyText(HWND control, TextKey key, const char* a1, const char* a2) {
  char* text = FormatKey(W.e, key, a1, a2);
  SetUtf8Text(control, text ? text : "");
  free(text);
}

static DWORD WINAPI Worker(LPVOID parameter) {
  Engine* e = (Engine*)parameter;
  RunInstall(e);
  PostMessageW(e->Window, WM_INSTALL_DONE, 0, 0);
  return 0;
}

/* From the ready page (or at once with /P): the folder is judged again, as it may have been
 * typed, and the worker starts. */
static void StartInstall(void) {
  Engine* e = W.e;
  WCHAR* given = (WCHAR*)calloc(PATH_CAPACITY, sizeof(WCHAR));
  const char* problem;
  if (!given) return;
  GetWindowTextW(W.folder, given, PATH_CAPACITY);
  problem = AcceptFolder(e, given);
  free(given);
  if (*problem) {
    AskKey(e, TextFolderUnusable, FolderProblemText(e, problem), 0, MB_OK | MB_ICONWARNING);
    if (W.page != PageFolder && !e->Switches.ProgressOnly) ShowPage(PageFolder);
    /* Where the box gives the focus back: the field to mend. */
    W.focus = W.folder;
    return;
  }
  if (W.page == PageFolder) {
    ShowPage(PageReady);
    return;
  }
  ShowPage(PageProgress);
  W.worker = CreateThread(0, 0, Worker, e, 0, 0);
  if (!W.worker) {
    Fail(e, "cannot start the installation (out of memory)");
    ShowPage(PageDone);
  }
}

/* Next, Install or Finish: the default button of every page but the progress page. */
static void Forward(void) {
  Engine* e = W.e;
  if (!IsWindowEnabled(W.next)) return;
  if (W.page == PageDone) {
    LaunchChosen();
    DestroyWindow(e->Window);
  } else if (W.page == PageFolder || W.page == PageReady) {
    StartInstall();
  } else {
    ShowPage(NextPage(1));
  }
}

/* Cancel, Esc and the window's close box: before the install it ends the run, during it asks
 * first, on the done page it closes. */
static void Cancel(void) {
  Engine* e = W.e;
  if (W.page == PageProgress) {
    if (e->Cancel) return;
    if (AskKey(e, TextCancelQuestion, 0, 0, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
      LogLine(e, "cancel not confirmed");
      return;
    }
    InterlockedExchange(&e->Cancel, 1);
    EnableWindow(W.cancel, FALSE);
    LogLine(e, "cancel asked");
    return;
  }
  if (W.page != PageDone) e->Result = RESULT_CANCELLED;
  DestroyWindow(e->Window);
}

static void Command(WORD id, WORD code) {
  if (id == IDOK)
    Forward();
  else if (id == IDCANCEL)
    Cancel();
  else if (id == IdBack)
    ShowPage(NextPage(-1));
  else if (id == IdBrowse) {
    Browse();
    W.focus = W.browse;
    PostMessageW(W.e->Window, WM_BOX_CLOSED, 0, 0);
  } else if (id == IdFolder && code == EN_CHANGE)
    ShowSpace();
  else if (id == IdAccept || id == IdDecline)
    EnableWindow(W.next, SendMessageW(W.accept, BM_GETCHECK, 0, 0) == BST_CHECKED);
}

static LRESULT CALLBACK WizardProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  Engine* e = W.e;
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(w), HIWORD(w));
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(W.page == PageProgress ? IDCANCEL : IDOK, DC_HASDEFID);
    case WM_NEXTDLGCTL:
      /* What a label's mnemonic sends (through IsDialogMessage): the focus to the control. */
      SetFocus(LOWORD(l) ? (HWND)w : GetNextDlgTabItem(window, GetFocus(), w != 0));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) W.focus = focus;
      } else if (W.focus && IsWindowVisible(W.focus) && IsWindowEnabled(W.focus)) {
        SetFocus(W.focus);
        return 0;
      }
      break;
    case WM_APP:
      ShowProgressCounts();
      return 0;
    case WM_BOX_CLOSED:
      /* The box may have been the worker's, and the system need not give the window back its
       * activation when a box closes. */
      SetForegroundWindow(window);
      if (W.focus && IsWindowVisible(W.focus) && IsWindowEnabled(W.focus)) SetFocus(W.focus);
      return 0;
    case WM_INSTALL_DONE:
      WaitForSingleObject(W.worker, INFINITE);
      CloseHandle(W.worker);
      W.worker = 0;
      if (e->Switches.ProgressOnly)
        DestroyWindow(window);
      else
        ShowPage(PageDone);
      return 0;
    case WM_DPICHANGED:
      Rescale(window, w, l, Layout);
      return 0;
    case WM_CLOSE:
      Cancel();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

HWND Control(const WCHAR* kind, DWORD style, int id) {
  return CreateWindowExW(wcscmp(kind, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0, kind, L"",
                         WS_CHILD | style, 0, 0, 10, 10, W.e->Window, (HMENU)(INT_PTR)id,
                         GetModuleHandleW(0), 0);
}

HWND KeyControl(const WCHAR* kind, DWORD style, int id, TextKey key, const char* a1) {
  HWND control = Control(kind, style, id);
  SetKeyText(control, key, a1, 0);
  return control;
}

/* The licence's box: a rich edit control, which reads RTF as well as plain text. */
static HWND LicenseBox(void) {
  WCHAR library[MAX_PATH + 16];
  UINT n = GetSystemDirectoryW(library, MAX_PATH);
  HWND box;
  /* By its full path: never a riched20.dll planted beside the setup program. */
  if (n == 0 || n >= MAX_PATH) return 0;
  wcscat(library, L"\\riched20.dll");
  /* Loaded once, for the run: the control's class lives in it. */
  static HMODULE richEdit;
  if (!richEdit) richEdit = LoadLibraryW(library);
  if (!richEdit) return 0;
  box = CreateWindowExW(WS_EX_CLIENTEDGE, RICHEDIT_CLASSW, L"",
                        WS_CHILD | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0, 10,
                        10, W.e->Window, (HMENU)(INT_PTR)IdStatic, GetModuleHandleW(0), 0);
  return box;
}

/* The controls of every page, hidden until a page's layout shows them; in the order Tab takes
 * them, each label just before the control its mnemonic leads to. */
static void MakeControls(Engine* e) {
  W.icon = (HICON)LoadImageW(GetModuleHandleW(0), MAKEINTRESOURCEW(101), IMAGE_ICON, Scale(48),
                             Scale(48), 0);
  W.picture = Control(L"STATIC", SS_ICON | SS_REALSIZEIMAGE, IdStatic);
  if (W.icon) SendMessageW(W.picture, STM_SETICON, (WPARAM)W.icon, 0);
  MakePictures();
  W.title = Control(L"STATIC", SS_LEFT | SS_NOPREFIX, IdTitle);
  W.text = Control(L"STATIC", SS_LEFT | SS_NOPREFIX, IdStatic);
  W.publisher =
      KeyControl(L"STATIC", SS_LEFT | SS_NOPREFIX, IdStatic, TextWelcomePublisher, e->Publisher);
  if (e->Info->License[0]) {
    W.license = LicenseBox();
    if (W.license) FillLicense();
    W.accept = KeyControl(L"BUTTON", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON | BS_MULTILINE,
                          IdAccept, TextLicenseAccept, 0);
    W.decline =
        KeyControl(L"BUTTON", BS_AUTORADIOBUTTON | BS_MULTILINE, IdDecline, TextLicenseDecline, 0);
    SendMessageW(W.decline, BM_SETCHECK, BST_CHECKED, 0);
  }
  /* A group of its own, so that the arrows of the licence's choices stay between them. */
  W.folderLabel = KeyControl(L"STATIC", WS_GROUP | SS_LEFT, IdStatic, TextFolderLabel, 0);
  W.folder = Control(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, IdFolder);
  SetWindowTextW(W.folder, e->Folder);
  W.browse = KeyControl(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, IdBrowse, TextButtonBrowse, 0);
  W.space = Control(L"STATIC", SS_LEFT | SS_NOPREFIX, IdStatic);
  W.summary = Control(L"STATIC", SS_LEFT | SS_NOPREFIX, IdStatic);
  W.bar = Control(PROGRESS_CLASSW, 0, IdStatic);
  SendMessageW(W.bar, PBM_SETRANGE32, 0, 1000);
  W.percent = Control(L"STATIC", SS_LEFT | SS_NOPREFIX, IdStatic);
  W.file = Control(L"STATIC", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, IdStatic);
  W.launch = KeyControl(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE, IdLaunch,
                        TextDoneLaunch, e->Product);
  SendMessageW(W.launch, BM_SETCHECK, BST_CHECKED, 0);
  W.readme = KeyControl(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE, IdReadme,
                        TextDoneReadme, 0);
  W.back = KeyControl(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, IdBack, TextButtonBack, 0);
  W.next = KeyControl(L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, TextButtonNext, 0);
  W.cancel = KeyControl(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, TextButtonCancel, 0);
}

/* The window's outer size for a client area of 480 by W.height units. */
static SIZE OuterSize(void) {
  RECT area = {0, 0, 0, 0};
  SIZE size;
  area.right = Scale(480);
  area.bottom = Scale(W.height);
  AdjustWindowRectEx(&area, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, 0);
  size.cx = area.right - area.left;
  size.cy = area.bottom - area.top;
  return size;
}

/* The work area of monitor, or the primary monitor's when it cannot be read. */
static RECT WorkArea(HMONITOR monitor) {
  MONITORINFO info;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return info.rcWork;
}

void PlaceWindow(HWND window) {
  POINT mouse = {0, 0};
  SIZE size = OuterSize();
  RECT work;
  GetCursorPos(&mouse);
  work = WorkArea(MonitorFromPoint(mouse, MONITOR_DEFAULTTONEAREST));
  SetWindowPos(window, 0, work.left + (work.right - work.left - size.cx) / 2,
               work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy, SWP_NOZORDER);
}

void FitWindow(int bottom) {
  RECT now, work;
  SIZE size;
  int top, over;
  /* The buttons' row beneath: a gap, the buttons, the margin. */
  if (bottom + 52 <= W.height) return;
  GetWindowRect(W.e->Window, &now);
  work = WorkArea(MonitorFromWindow(W.e->Window, MONITOR_DEFAULTTONEAREST));
  W.height = bottom + 52;
  size = OuterSize();
  /* Never taller than the monitor's work area: a text longer than that is cut at its foot. */
  over = size.cy - (work.bottom - work.top);
  if (over > 0) {
    W.height -= MulDiv(over, 96, (int)W.dpi) + 1;
    if (W.height < 300) W.height = 300;
    size = OuterSize();
  }
  top = now.top - (size.cy - (now.bottom - now.top)) / 2;
  if (top < work.top) top = work.top;
  SetWindowPos(W.e->Window, 0, now.left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MakePictures(void) {
  const SetupKitPayloadInfo* info = W.e->Info;
  if (info->WizardImage.Bitmap) W.side = Control(L"STATIC", SS_BITMAP, IdStatic);
  if (info->HeaderImage.Bitmap) W.header = Control(L"STATIC", SS_BITMAP, IdStatic);
}

void ReleaseWindowObjects(void) {
  HGDIOBJ objects[4];
  int i;
  objects[0] = W.font;
  objects[1] = W.bold;
  objects[2] = W.sideBitmap;
  objects[3] = W.headerBitmap;
  for (i = 0; i < 4; ++i)
    if (objects[i]) DeleteObject(objects[i]);
  if (W.icon) DestroyIcon(W.icon);
}

HWND MakeWindow(Engine* e, const WCHAR* className, WNDPROC procedure) {
  WNDCLASSEXW kind;
  WCHAR* caption;
  char* title = FormatKey(e, TextWindowTitle, e->Product, e->Version);
  HWND window;
  POINT mouse = {0, 0};
  memset(&kind, 0, sizeof kind);
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = procedure;
  kind.hInstance = GetModuleHandleW(0);
  kind.hCursor = LoadCursorW(0, (LPCWSTR)IDC_ARROW);
  kind.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  kind.hIcon = LoadIconW(GetModuleHandleW(0), MAKEINTRESOURCEW(101));
  kind.lpszClassName = className;
  RegisterClassExW(&kind);
  W.height = 300;
  caption = WideFromUtf8(title ? title : e->Product);
  free(title);
  /* Made on the mouse's monitor, so that the DPI read is that monitor's. */
  GetCursorPos(&mouse);
  window = CreateWindowExW(WS_EX_CONTROLPARENT, kind.lpszClassName, caption ? caption : L"",
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, mouse.x,
                           mouse.y, 100, 100, 0, 0, kind.hInstance, 0);
  free(caption);
  return window;
}

void PrepareThread(void) {
  typedef BOOL(WINAPI * SetContextFn)(HANDLE);
  SetContextFn setContext = (SetContextFn)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                                                "SetThreadDpiAwarenessContext");
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  /* The stub's manifest declares no DPI awareness, so the window's thread asks for per-monitor
   * awareness (version 2, Windows 10 1703 on) itself; older systems scale the window whole. */
  if (setContext) setContext((HANDLE)-4); /* DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 */
  InitCommonControlsEx(&controls);
}

void RunWizard(Engine* e) {
  MSG message;
  memset(&W, 0, sizeof W);
  W.e = e;
  PrepareThread();
  CoInitializeEx(0, COINIT_APARTMENTTHREADED);
  e->Window = MakeWindow(e, L"SetupKitInstallWizard", WizardProc);
  if (!e->Window) {
    Fail(e, "cannot open the setup window; run setup with /S");
    return;
  }
  W.dpi = WindowDpi(e->Window);
  MakeFonts();
  PlaceWindow(e->Window);
  MakeControls(e);
  ShowSpace();
  ShowWindow(e->Window, SW_SHOW);
  if (e->Switches.ProgressOnly)
    StartInstall();
  else if (e->ScopeAsked || (e->Switches.Relaunched && e->PackageScope == ScopeBoth))
    ShowPage(NextPage(1)); /* the scope page was the first, in this run or the one before */
  else
    ShowPage(PageWelcome);
  while (GetMessageW(&message, 0, 0, 0) > 0) {
    /* Esc is Cancel's on every page, the done page too, where the button is hidden. */
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
        (message.hwnd == e->Window || IsChild(e->Window, message.hwnd))) {
      Cancel();
      continue;
    }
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
  ReleaseWindowObjects();
  CoUninitialize();
}
