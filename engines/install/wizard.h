/* The wizard's window as its two files share it: window.c makes the window and runs it,
 * pages.c fills and lays out its pages. One wizard a run, on the window's thread. */
#ifndef SETUP_INSTALL_WIZARD_H
#define SETUP_INSTALL_WIZARD_H

#include "engines/install/install.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  IdBrowse = 100,
  IdFolder,
  IdBack,
  IdAccept,
  IdDecline,
  IdLaunch,
  IdReadme,
  IdStatic,
  IdForMe,
  IdForEveryone
};
typedef enum Page { PageWelcome, PageLicense, PageFolder, PageReady, PageProgress, PageDone } Page;

typedef struct Wizard {
  Engine* e;
  Page page;
  UINT dpi;
  HFONT font, bold;
  HICON icon;
  HWND picture, title, text, publisher;
  HWND license, accept, decline;
  HWND folderLabel, folder, browse, space;
  HWND summary;
  HWND bar, percent, file;
  HWND launch, readme;
  HWND forMe, forEveryone; /* the scope page's, a window of its own before the wizard's */
  HWND back, next, cancel;
  HWND focus; /* the control that had the focus when the window was last left */
  HANDLE worker;
  InstallScope chosen; /* the scope page's answer */
} Wizard;

extern Wizard W;

/* The window (window.c). The thread made per-monitor DPI aware, with the common controls. */
void PrepareThread(void);
/* A window of class className (registered here) run by procedure, captioned with the product's
 * setup title, on the mouse's monitor; null when it cannot be made. */
HWND MakeWindow(Engine* e, const WCHAR* className, WNDPROC procedure);
/* The window's size for the DPI, centred on the work area of the monitor that holds the mouse. */
void PlaceWindow(HWND window);
UINT WindowDpi(HWND window);
/* W's fonts for W.dpi. */
void MakeFonts(void);
/* WM_DPICHANGED: the fonts for the new DPI, the window where Windows suggests, then layout. */
void Rescale(HWND window, WPARAM w, LPARAM l, void (*layout)(void));
/* A child control of the window, hidden until a layout shows it; KeyControl with key's text. */
HWND Control(const WCHAR* kind, DWORD style, int id);
HWND KeyControl(const WCHAR* kind, DWORD style, int id, TextKey key, const char* a1);
int Scale(int value);
void SetUtf8Text(HWND control, const char* text);
/* Sets control's text to key's text with its arguments. */
void SetKeyText(HWND control, TextKey key, const char* a1, const char* a2);

/* The pages (pages.c). Places control in 96-DPI units, shown or hidden, in its font. */
void Place(HWND control, int x, int y, int w, int h, int visible);
void ShowPage(Page page);
/* The page after (or before, step -1) the one shown; the licence page only when there is one. */
Page NextPage(int step);
/* Lays out the page shown, in 96-DPI units scaled to the window's. */
void Layout(void);
/* The folder page's space line, again after the folder changed. */
void ShowSpace(void);
/* The folder dialog: starts at the folder given, and the product's folder is added to the one
 * chosen. */
void Browse(void);
/* The done page's Finish: launches what its boxes ask for. */
void LaunchChosen(void);
/* The licence's text into its box (plain text or RTF). */
void FillLicense(void);
/* The progress page, from the worker's counts. */
void ShowProgressCounts(void);

#ifdef __cplusplus
}
#endif

#endif
