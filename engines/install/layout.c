/* The wizard's layout as the texts need it: each label, choice and button measured in its own
 * font at the width it is given and grown to hold its text, so that a longer translation wraps
 * onto more lines instead of being cut; and the author's pictures, scaled for the window's
 * DPI. All in 96-DPI units, as Place takes them. */
#include <stdlib.h>

#include "engines/install/wizard.h"

void Place(HWND control, int x, int y, int w, int h, int visible) {
  if (!control) return;
  SetWindowPos(control, 0, Scale(x), Scale(y), Scale(w), Scale(h), SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  SendMessageW(control, WM_SETFONT, (WPARAM)(control == W.title ? W.bold : W.font), TRUE);
}

/* Units of 96 DPI from pixels, rounded up so that what is measured fits. */
static int Units(int pixels) { return (pixels * 96 + (int)W.dpi - 1) / (int)W.dpi; }

/* The size of control's text in its font, laid out at width units as flags (DrawTextW's) say. */
static SIZE Measure(HWND control, int width, UINT flags) {
  SIZE size = {0, 0};
  int length = GetWindowTextLengthW(control);
  WCHAR* text = (WCHAR*)calloc((size_t)length + 1, sizeof(WCHAR));
  HDC dc = GetDC(control);
  RECT box = {0, 0, 0, 0};
  box.right = Scale(width);
  if (text && dc) {
    HGDIOBJ old = SelectObject(dc, control == W.title ? W.bold : W.font);
    GetWindowTextW(control, text, length + 1);
    DrawTextW(dc, text, -1, &box, DT_CALCRECT | DT_EXPANDTABS | flags);
    SelectObject(dc, old);
    size.cx = Units(box.right);
    size.cy = Units(box.bottom);
  }
  if (dc) ReleaseDC(control, dc);
  free(text);
  return size;
}

int Below(int bottom, int at) { return bottom > at ? bottom : at; }

/* control grown to its text at w less box (a choice's box and its gap); one grown past its least
 * height keeps pad below its last line. */
static int Grow(HWND control, int x, int y, int w, int h, int visible, int box, int pad) {
  SIZE need;
  if (!control || !visible) {
    Place(control, x, y, w, h, 0);
    return y;
  }
  /* Measured in the font the control gets, before Place gives it, every '&' as a character:
   * a mnemonic's is not drawn, and a text measured a little wide still fits. */
  need = Measure(control, w - box, DT_WORDBREAK | DT_NOPREFIX);
  if (need.cy > h) h = need.cy + pad;
  Place(control, x, y, w, h, 1);
  return y + h;
}

int PlaceText(HWND control, int x, int y, int w, int h, int visible) {
  return Grow(control, x, y, w, h, visible, 0, 8);
}

int PlaceChoice(HWND control, int x, int y, int w, int h, int visible) {
  return Grow(control, x, y, w, h, visible, 20, 6);
}

int PlaceButton(HWND button, int right, int y, int visible) {
  int w = 85;
  if (button && visible) {
    SIZE need = Measure(button, 0, DT_SINGLELINE);
    if (need.cx + 24 > w) w = need.cx + 24;
  }
  Place(button, right - w, y, w, 28, visible);
  return visible ? right - w : right;
}

/* A 32-bit picture's rows with its alpha applied over the page's colour, or null when it has
 * none to apply (every alpha byte 0, as in most 32-bit pictures, means none) or no memory. */
static unsigned char* Blended(const SetupKitImage* image) {
  const unsigned char* from = (const unsigned char*)image->Pixels;
  size_t bytes = (size_t)image->Width * (size_t)image->Height * 4, i; /* 32-bit rows: no padding */
  COLORREF page = GetSysColor(COLOR_BTNFACE);
  const unsigned back[3] = {GetBValue(page), GetGValue(page), GetRValue(page)};
  unsigned char* rows;
  int any = 0;
  if (((const BITMAPINFOHEADER*)image->Bitmap)->biBitCount != 32) return 0;
  for (i = 3; i < bytes && !any; i += 4) any = from[i] != 0;
  rows = any ? (unsigned char*)malloc(bytes) : 0;
  for (i = 0; rows && i < bytes; ++i)
    rows[i] =
        i % 4 == 3
            ? 0
            : (unsigned char)((from[i] * from[i | 3] + back[i % 4] * (255u - from[i | 3])) / 255);
  return rows;
}

/* A bitmap of the image at w by h pixels: the image scaled to cover it, its proportions kept,
 * what runs over cut equally from both sides. */
static HBITMAP Scaled(const SetupKitImage* image, int w, int h) {
  HDC screen = GetDC(0), dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  unsigned char* blended = Blended(image);
  int sw = image->Width, sh = image->Height;
  if (bitmap && dc) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    /* A picture's sides are at most 1,024 pixels and a window's far under 2^22, so that the
     * products fit 32 bits unsigned and the 32-bit build needs no 64-bit division. */
    if ((unsigned)sw * (unsigned)h > (unsigned)sh * (unsigned)w)
      sw = (int)((unsigned)sh * (unsigned)w / (unsigned)h);
    else
      sh = (int)((unsigned)sw * (unsigned)h / (unsigned)w);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, 0);
    StretchDIBits(dc, 0, 0, w, h, (image->Width - sw) / 2, (image->Height - sh) / 2, sw, sh,
                  blended ? blended : image->Pixels, (const BITMAPINFO*)image->Bitmap,
                  DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
  }
  free(blended);
  if (dc) DeleteDC(dc);
  ReleaseDC(0, screen);
  return bitmap;
}

void PlacePicture(HWND control, HBITMAP* bitmap, const SetupKitImage* image, int x, int y, int w,
                  int h, int visible) {
  if (!control) return;
  if (visible) {
    HBITMAP made = Scaled(image, Scale(w), Scale(h));
    if (!made) visible = 0;
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)made);
    if (*bitmap) DeleteObject(*bitmap);
    *bitmap = made;
  }
  Place(control, x, y, w, h, visible);
}
