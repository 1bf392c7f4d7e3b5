/* The scope page of a package that lets its user choose: a window of its own before the
 * wizard's, since an install for everyone from a run without administrator rights goes on in
 * the run started again elevated. It stands in for the welcome page: the wizard after it, in
 * this run or that one, begins at the page after welcome. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/wizard.h"

/* In the folder page's units: the two choices where the folder stands; the side picture as on
 * the welcome page, which this page stands in for. */
static void LayoutScope(void) {
  int left = W.side ? 184 : 20;
  int y = PlaceChoice(W.forMe, left, Below(PlaceHead(left, 460, 40), 110), 460 - left, 24, 1);
  int right;
  FitWindow(PlaceChoice(W.forEveryone, left, y + 6, 460 - left, 24, 1));
  PlaceSide(1);
  right = PlaceButton(W.cancel, 460, W.height - 44, 1);
  PlaceButton(W.next, right - 10, W.height - 44, 1);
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
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DPICHANGED:
      Rescale(window, w, l, LayoutScope);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

static void MakeScopeControls(Engine* e, InstallScope preselected) {
  W.icon = (HICON)LoadImageW(GetModuleHandleW(0), MAKEINTRESOURCEW(101), IMAGE_ICON, Scale(48),
                             Scale(48), 0);
  W.picture = Control(L"STATIC", SS_ICON | SS_REALSIZEIMAGE, IdStatic);
  if (W.icon) SendMessageW(W.picture, STM_SETICON, (WPARAM)W.icon, 0);
  MakePictures();
  W.title = KeyControl(L"STATIC", SS_LEFT | SS_NOPREFIX, IdTitle, TextWelcomeTitle, e->Product);
  W.text = KeyControl(L"STATIC", SS_LEFT | SS_NOPREFIX, IdStatic, TextScopeText, e->Product);
  W.forMe = KeyControl(L"BUTTON", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON | BS_MULTILINE,
                       IdForMe, TextScopeMe, 0);
  W.forEveryone =
      KeyControl(L"BUTTON", BS_AUTORADIOBUTTON | BS_MULTILINE, IdForEveryone, TextScopeEveryone, 0);
  SendMessageW(preselected == ScopeMachine ? W.forEveryone : W.forMe, BM_SETCHECK, BST_CHECKED, 0);
  W.next = KeyControl(L"BUTTON", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK, TextButtonNext, 0);
  W.cancel = KeyControl(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, TextButtonCancel, 0);
}

InstallScope AskScope(Engine* e, InstallScope preselected) {
  MSG message;
  memset(&W, 0, sizeof W);
  W.e = e;
  PrepareThread();
  e->Window = MakeWindow(e, L"SetupKitInstallScope", ScopeProc);
  if (!e->Window) return preselected;
  W.dpi = WindowDpi(e->Window);
  MakeFonts();
  PlaceWindow(e->Window);
  MakeScopeControls(e, preselected);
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
  ReleaseWindowObjects();
  return W.chosen;
}
