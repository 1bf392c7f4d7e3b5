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
  IdForEveryone,
  IdTitle /* the page's title, in the bold font */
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
  HWND side, header; /* the author's pictures (--wizard-image, --header-image), when given */
  HBITMAP sideBitmap, headerBitmap; /* as last scaled for the window's DPI */
  int height; /* the client area's, in 96-DPI units: 300, more when the texts need it */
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
/* The picture controls for the payload's pictures, hidden until a layout shows them. */
void MakePictures(void);
/* W's fonts, icon and pictures' bitmaps, once the window is gone. */
void ReleaseWindowObjects(void);
/* W's fonts for W.dpi. */
void MakeFonts(void);
/* WM_DPICHANGED: the fonts for the new DPI, the window where Windows suggests, then layout. */
void Rescale(HWND window, WPARAM w, LPARAM l, void (*layout)(void));
/* A child control of the window, hidden until a layout shows it; KeyControl with key's text. */
HWND Control(const WCHAR* kind, DWORD style, int id);
HWND KeyControl(const WCHAR* kind, DWORD style, int id, TextKey key, const char* a1);
int Scale(int value);
/* Grows the window (from its centre) so that content ending at bottom (96-DPI units) leaves
 * room for the buttons beneath it; never shrinks it. */
void FitWindow(int bottom);
void SetUtf8Text(HWND control, const char* text);
/* Sets control's text to key's text with its arguments. */
void SetKeyText(HWND control, TextKey key, const char* a1, const char* a2);

/* The layout (layout.c), in 96-DPI units. Where a control goes: at, or lower when what stands
 * above it (a grown label, its gap below it) ends past at. */
int Below(int bottom, int at);
/* control at x, y, w by h, shown or hidden, in its font (the title's bold). */
void Place(HWND control, int x, int y, int w, int h, int visible);
/* A label (PlaceText) or a choice (PlaceChoice) at x, y, w wide and at least h high, grown to
 * hold its text; returns its bottom, y when hidden. */
int PlaceText(HWND control, int x, int y, int w, int h, int visible);
int PlaceChoice(HWND control, int x, int y, int w, int h, int visible);
/* A button at least 85 wide, as wide as its text needs, ending at right; returns its left, right
 * when hidden. */
int PlaceButton(HWND button, int right, int y, int visible);
/* A picture control showing image scaled to w by h for the DPI (*bitmap, the control's last,
 * replaced); nothing without the control. */
void PlacePicture(HWND control, HBITMAP* bitmap, const SetupKitImage* image, int x, int y, int w,
                  int h, int visible);
/* The head of a page from left to right: the icon (unless a side picture stands left of it),
 * the title, the text of at least textHeight; returns the text's bottom. (pages.c) */
int PlaceHead(int left, int right, int textHeight);
/* The side picture when shown, at the left of the whole client area; returns the left of what
 * stands beside it. */
int PlaceSide(int visible);

/* The pages (pages.c). */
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
