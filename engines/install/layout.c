/* The wizard's layout as the texts need it: each label, choice and button measured in its own
 * font at the width it is given and grown to hold its text, so that a longer translation wraps
 * onto more lines instead of being cut; and the author's pictures, scaled for the window's
 * DPI. All in 96-DPI units, as Place takes them. */
#include <stdlib.h>

#include "engines/install/wizard.h"

/* Units of 96 DPI from pixels, rounded up so that what is measured fits. */
static int Units(int pixels) { return (pixels * 96 + (int)W.dpi - 1) / (int)W.dpi; }

/* The size of control's text in its font, wrapped at width units (or on one line), with the
 * mnemonic's '&' taken as the control takes it. */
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

int PlaceText(HWND control, int x, int y, int w, int h, int visible) {
  if (!control || !visible) {
    Place(control, x, y, w, h, 0);
    return y;
  }
  /* Measured in the font the control gets, before Place gives it. */
  SIZE need =
      Measure(control, w,
              DT_WORDBREAK | (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX ? DT_NOPREFIX : 0));
  /* A label grown past its least height keeps a gap below its last line. */
  if (need.cy + 8 > h) h = need.cy + 8;
  Place(control, x, y, w, h, 1);
  return y + h;
}

int PlaceChoice(HWND control, int x, int y, int w, int h, int visible) {
  if (!control || !visible) {
    Place(control, x, y, w, h, 0);
    return y;
  }
  /* The box and its gap before the text; a text of more lines than one grows the choice. */
  SIZE need = Measure(control, w - 20, DT_WORDBREAK);
  if (need.cy + 6 > h) h = need.cy + 6;
  Place(control, x, y, w, h, 1);
  return y + h;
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

/* A bitmap of the image at w by h pixels: the image scaled to cover it, its proportions kept,
 * what runs over cut equally from both sides. */
static HBITMAP Scaled(const SetupKitImage* image, int w, int h) {
  HDC screen = GetDC(0), dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  int sw = image->Width, sh = image->Height;
  if (bitmap && dc) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    if ((LONG64)sw * h > (LONG64)sh * w)
      sw = (int)((LONG64)sh * w / h);
    else
      sh = (int)((LONG64)sw * h / w);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, 0);
    StretchDIBits(dc, 0, 0, w, h, (image->Width - sw) / 2, (image->Height - sh) / 2, sw, sh,
                  image->Pixels, (const BITMAPINFO*)image->Bitmap, DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
  }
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
