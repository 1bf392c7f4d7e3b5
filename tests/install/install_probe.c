/* What the install tests ask of Windows itself, beside a run: install_probe short <path> prints
 * the path's short form (Wine starts no program by a path past 259 characters, Windows none
 * past MAX_PATH, so a program in a deeper folder is started by its short form);
 * install_probe access <path> prints the path's access list as an SDDL string, read back with
 * GetNamedSecurityInfoW; install_probe fits <title> <title id> measures the text of every shown
 * label, choice and button of the window titled title in the wizard's fonts (9 point, the title
 * control's 12 point bold) and prints "cut: <text>" for each too small to hold its text,
 * "overlap: <text> / <text>" for two shown controls on one another and "outside: <text>" for
 * one past the window's client area, then "checked=<n>". Prints "error=<code>" and exits with 1 on
 * failure. */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>
#include <string.h>

static int Short(const wchar_t* path) {
  static wchar_t shortPath[32768];
  DWORD n = GetShortPathNameW(path, shortPath, 32768);
  if (n == 0 || n >= 32768) {
    printf("error=%lu\n", GetLastError());
    return 1;
  }
  wprintf(L"%ls\n", shortPath);
  return 0;
}

static int Access(const wchar_t* path) {
  PSECURITY_DESCRIPTOR descriptor = 0;
  LPWSTR text = 0;
  DWORD error = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, 0, 0, 0, 0,
                                      &descriptor);
  if (error == ERROR_SUCCESS &&
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, 0))
    error = GetLastError();
  if (error != ERROR_SUCCESS) {
    printf("error=%lu\n", error);
    return 1;
  }
  wprintf(L"%ls\n", text);
  LocalFree(text);
  LocalFree(descriptor);
  return 0;
}

typedef struct Fitting {
  HFONT font, bold;
  int titleId, checked;
  HWND shown[64]; /* the shown controls, for the overlaps */
  int count;
} Fitting;

/* text in UTF-8 on one line, whatever the console's code page. */
static const char* Line(wchar_t* text) {
  static char line[4096 * 3];
  wchar_t* c;
  for (c = text; *c; ++c)
    if (*c == L'\r' || *c == L'\n') *c = L' ';
  WideCharToMultiByte(CP_UTF8, 0, text, -1, line, sizeof line, 0, 0);
  return line;
}

/* control's place in its window's client area. */
static RECT Placed(HWND control) {
  RECT box;
  GetWindowRect(control, &box);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), (POINT*)&box, 2);
  return box;
}

/* Two shown controls on one another, or one past the client area's edge, as "overlap: " and
 * "outside: " lines naming their texts (or their classes). */
static void CheckPlaces(HWND window, const Fitting* fitting) {
  static wchar_t a[4096], b[4096];
  RECT client, one, other, both;
  int i, j;
  GetClientRect(window, &client);
  for (i = 0; i < fitting->count; ++i) {
    one = Placed(fitting->shown[i]);
    if (!GetWindowTextW(fitting->shown[i], a, 4096)) GetClassNameW(fitting->shown[i], a, 4096);
    if (one.left < 0 || one.top < 0 || one.right > client.right || one.bottom > client.bottom)
      printf("outside: %s\n", Line(a));
    for (j = i + 1; j < fitting->count; ++j) {
      other = Placed(fitting->shown[j]);
      if (!IntersectRect(&both, &one, &other)) continue;
      if (!GetWindowTextW(fitting->shown[j], b, 4096)) GetClassNameW(fitting->shown[j], b, 4096);
      printf("overlap: %s", Line(a));
      printf(" / %s\n", Line(b));
    }
  }
}

/* The room a control gives its text, and how DrawText lays it; 0 for a control not checked
 * (pictures, paths cut in their middle on purpose, fields). */
static int Room(HWND control, const RECT* client, UINT* flags) {
  WCHAR kind[32];
  LONG style = GetWindowLongW(control, GWL_STYLE);
  GetClassNameW(control, kind, 32);
  if (_wcsicmp(kind, L"Static") == 0) {
    if ((style & SS_TYPEMASK) > SS_RIGHT || (style & SS_ELLIPSISMASK)) return 0;
    *flags |= DT_WORDBREAK | (style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    return client->right;
  }
  if (_wcsicmp(kind, L"Button") != 0) return 0;
  if ((style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
    *flags |= DT_SINGLELINE;
    return client->right - 8; /* the edges and the focus rectangle */
  }
  *flags |= style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE;
  return client->right - 17; /* the box and its gap */
}

static BOOL CALLBACK CheckFit(HWND control, LPARAM parameter) {
  Fitting* fitting = (Fitting*)parameter;
  static wchar_t text[4096];
  RECT client, need = {0, 0, 0, 0};
  UINT flags = DT_CALCRECT | DT_EXPANDTABS;
  HDC dc;
  if (!IsWindowVisible(control)) return TRUE;
  if (fitting->count < 64) fitting->shown[fitting->count++] = control;
  if (GetWindowTextW(control, text, 4096) == 0) return TRUE;
  GetClientRect(control, &client);
  need.right = Room(control, &client, &flags);
  if (need.right <= 0) return TRUE;
  dc = GetDC(control);
  SelectObject(dc, GetDlgCtrlID(control) == fitting->titleId ? fitting->bold : fitting->font);
  DrawTextW(dc, text, -1, &need, flags);
  ReleaseDC(control, dc);
  ++fitting->checked;
  if (need.bottom > client.bottom || need.right > Room(control, &client, &flags))
    printf("cut: %s (%ldx%ld needed, %ldx%ld given)\n", Line(text), need.right, need.bottom,
           client.right, client.bottom);
  return TRUE;
}

static int Fits(const wchar_t* title, int titleId) {
  NONCLIENTMETRICSW metrics;
  LOGFONTW font;
  Fitting fitting;
  HDC screen;
  int dpi;
  HWND window = FindWindowW(0, title);
  if (!window) {
    printf("error=no window\n");
    return 1;
  }
  memset(&fitting, 0, sizeof fitting);
  fitting.titleId = titleId;
  memset(&metrics, 0, sizeof metrics);
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font = metrics.lfMessageFont;
  screen = GetDC(0);
  dpi = GetDeviceCaps(screen, LOGPIXELSY); /* the display's, the wizard's on its one monitor */
  ReleaseDC(0, screen);
  font.lfHeight = -MulDiv(9, dpi, 72);
  fitting.font = CreateFontIndirectW(&font);
  font.lfWeight = FW_BOLD;
  font.lfHeight = -MulDiv(12, dpi, 72);
  fitting.bold = CreateFontIndirectW(&font);
  EnumChildWindows(window, CheckFit, (LPARAM)&fitting);
  CheckPlaces(window, &fitting);
  printf("checked=%d\n", fitting.checked);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && wcscmp(argv[1], L"short") == 0) return Short(argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"access") == 0) return Access(argv[2]);
  if (argc == 4 && wcscmp(argv[1], L"fits") == 0) return Fits(argv[2], _wtoi(argv[3]));
  printf("error=usage: install_probe short|access <path>, install_probe fits <title> <id>\n");
  return 2;
}
