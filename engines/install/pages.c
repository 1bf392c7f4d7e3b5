/* The wizard's pages: welcome, licence (when the package has one), folder, ready, progress and
 * done, each filled from the run's texts and laid out in logical units of a client area 480
 * wide and 300 high, or higher where the texts need it (layout.c). Every page shown is logged
 * ("page: ..."), so that a test driving the window knows where it is. */
#include "engines/install/wizard.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/rules.h"

static const char* const PageNames[] = {"welcome", "license",  "folder",
                                        "ready",   "progress", "done"};

/* The left of the title and text: beside the icon, when there is one and no side picture. */
static int HeadLeft(int left) { return left == 20 && W.icon ? 76 : left; }

int PlaceHead(int left, int right, int textHeight) {
  int y;
  Place(W.picture, 20, 16, 48, 48, W.icon && left == 20);
  left = HeadLeft(left);
  y = PlaceText(W.title, left, 16, right - left, 28, 1);
  return PlaceText(W.text, left, y + 4, right - left, textHeight, 1);
}

int PlaceSide(int visible) {
  PlacePicture(W.side, &W.sideBitmap, &W.e->Info->WizardImage, 0, 0, 164, W.height, visible);
  return visible && W.side ? 184 : 20;
}

/* The pages' own controls below the head, from y on (the others hidden); returns the bottom of
 * what is shown. */
static int LayoutBody(int left, int y) {
  const Engine* e = W.e;
  const HWND body[] = {W.publisher, W.license, W.accept, W.decline, W.folderLabel,
                       W.folder,    W.browse,  W.space,  W.summary, W.bar,
                       W.percent,   W.file,    W.launch, W.readme};
  size_t i;
  int at;
  for (i = 0; i < sizeof body / sizeof body[0]; ++i)
    if (body[i]) ShowWindow(body[i], SW_HIDE);
  switch (W.page) {
    case PageWelcome:
      return PlaceText(W.publisher, HeadLeft(left), Below(y, 110), 460 - HeadLeft(left), 18,
                       e->Publisher[0] != 0);
    case PageLicense:
      Place(W.license, 20, Below(y, 84), 440, 118, 1);
      return PlaceChoice(W.decline, 20,
                         PlaceChoice(W.accept, 20, Below(y, 84) + 122, 440, 20, 1) + 2, 440, 20, 1);
    case PageFolder:
      at = PlaceText(W.folderLabel, 20, Below(y, 104), 440, 18, 1) + 2;
      Place(W.folder, 20, at, PlaceButton(W.browse, 460, at - 2, 1) - 30, 24, 1);
      return PlaceText(W.space, 20, at + 34, 440, 36, 1);
    case PageReady:
      return PlaceText(W.summary, 20, Below(y, 110), 440, 120, 1);
    case PageProgress:
      Place(W.bar, 20, Below(y, 110), 440, 22, 1);
      at = PlaceText(W.percent, 20, Below(y, 110) + 28, 440, 18, 1);
      /* The file's path is cut in its middle, as paths are, rather than wrapped. */
      Place(W.file, 20, at + 2, 440, 36, 1);
      return at + 38;
    default:
      if (e->Result != RESULT_INSTALLED) return y;
      at = PlaceChoice(W.launch, left, Below(y, 110), 460 - left, 24, e->Info->Run[0] != 0);
      return PlaceChoice(W.readme, left, at + 2, 460 - left, 24, e->Info->Readme[0] != 0);
  }
}

void Layout(void) {
  Page p = W.page;
  int first = p == PageWelcome || p == PageDone;
  int header = !first && W.header;
  int left = first && W.side ? 184 : 20;
  int right, foot;
  PlacePicture(W.header, &W.headerBitmap, &W.e->Info->HeaderImage, 405, 10, 55, 55, header);
  FitWindow(LayoutBody(left, PlaceHead(left, header ? 395 : 460, p == PageLicense ? 32 : 56)));
  PlaceSide(first);
  foot = W.height - 44;
  right = PlaceButton(W.cancel, 460, foot, p != PageDone);
  /* On the done page Finish stands where Cancel stood, at the edge. */
  right = PlaceButton(W.next, p == PageDone ? right : right - 10, foot, p != PageProgress);
  PlaceButton(W.back, right, foot, p < PageProgress && p != PageWelcome);
}

Page NextPage(int step) {
  int page = (int)W.page + step;
  if (page == PageLicense && !W.e->Info->License[0]) page += step;
  return (Page)page;
}

/* The nearest folder of path that exists (path itself when it does), in place. */
static void NearestFolder(WCHAR* path) {
  WCHAR* cut;
  while (!IsDirectory(path) && (cut = wcsrchr(path, L'\\')) != 0) *cut = 0;
  if (wcslen(path) == 2) wcscat(path, L"\\");
}

void ShowSpace(void) {
  WCHAR path[MAX_PATH * 2];
  uint64_t available;
  char needed[40], room[40];
  char *line1, *line2 = 0;
  GetWindowTextW(W.folder, path, MAX_PATH * 2);
  SizeText(W.e, SpaceNeeded(W.e), needed, sizeof needed);
  line1 = FormatKey(W.e, TextSpaceNeeded, needed, 0);
  if (FreeSpaceFor(path, &available, 0, 0)) {
    SizeText(W.e, available, room, sizeof room);
    line2 = FormatKey(W.e, TextSpaceFree, room, 0);
  }
  if (line1) {
    char text[300];
    _snprintf(text, sizeof text, "%s\n%s", line1, line2 ? line2 : "");
    text[sizeof text - 1] = 0;
    SetUtf8Text(W.space, text);
  }
  free(line1);
  free(line2);
}

/* The ready page's account of what will happen. */
static void ShowSummary(void) {
  Engine* e = W.e;
  char* folder = Utf8FromWide(e->Folder);
  char needed[40], *space;
  /* What the install does beside the files (the components, Path, file types...), when any. */
  char* tasks = DescribeTasks(e);
  char text[1800];
  int hasTasks = tasks && tasks[0];
  SizeText(e, SpaceNeeded(e), needed, sizeof needed);
  space = FormatKey(e, TextSpaceNeeded, needed, 0);
  _snprintf(text, sizeof text, "%s\n    %s\n\n%s%s%s%s%s%s", GetText(&e->Texts, TextReadyFolder),
            folder ? folder : "", space ? space : "", e->Upgrade ? "\n\n" : "",
            e->Upgrade ? GetText(&e->Texts, TextFolderUpgrade) : "", hasTasks ? "\n\n" : "",
            hasTasks ? GetText(&e->Texts, TextReadyTasks) : "", hasTasks ? "\n" : "");
  text[sizeof text - 1] = 0;
  if (hasTasks) {
    size_t used = strlen(text);
    _snprintf(text + used, sizeof text - used, "%s", tasks);
    text[sizeof text - 1] = 0;
  }
  SetUtf8Text(W.summary, text);
  free(folder);
  free(space);
  free(tasks);
}

static void ShowButtons(Page page) {
  Engine* e = W.e;
  TextKey next = page == PageReady ? TextButtonInstall : TextButtonNext;
  if (page == PageLicense)
    EnableWindow(W.next, SendMessageW(W.accept, BM_GETCHECK, 0, 0) == BST_CHECKED);
  else
    EnableWindow(W.next, TRUE);
  if (page == PageDone) next = e->Result == RESULT_INSTALLED ? TextButtonFinish : TextButtonClose;
  SetKeyText(W.next, next, 0, 0);
}

static void ShowPageText(Page page) {
  Engine* e = W.e;
  static const TextKey titles[] = {TextWelcomeTitle, TextLicenseTitle, TextFolderTitle,
                                   TextReadyTitle,   TextProgressText, TextDoneInstalled};
  static const TextKey texts[] = {TextWelcomeText, TextLicenseText,  TextFolderText,
                                  TextReadyText,   TextProgressText, TextDoneInstalled};
  TextKey text = texts[page];
  char* told;
  if (page == PageDone && e->Result == RESULT_CANCELLED) text = TextDoneCancelled;
  if (page == PageDone && e->Result == RESULT_FAILED) text = TextDoneFailed;
  /* The welcome and done pages are about the product; the others name their step. */
  if (page == PageWelcome || page == PageDone || page == PageProgress)
    SetUtf8Text(W.title, e->Product);
  else
    SetKeyText(W.title, titles[page], e->Product, e->Version);
  /* A failure the user has a text of their own for is told in it; others by the log's reason. */
  told = text == TextDoneFailed && e->TellKey
             ? FormatKey(e, (TextKey)e->TellKey, e->TellArgs[0], e->TellArgs[1])
             : 0;
  SetKeyText(W.text, text,
             told                     ? told
             : text == TextDoneFailed ? e->Reason
                                      : e->Product,
             e->Version);
  free(told);
}

/* The folder page says so when an install is replaced. */
static void ShowFolderText(void) {
  Engine* e = W.e;
  char* first = FormatKey(e, TextFolderText, e->Product, e->Version);
  char text[1400];
  if (!first) return;
  _snprintf(text, sizeof text, "%s%s%s", first, e->Upgrade ? " " : "",
            e->Upgrade ? GetText(&e->Texts, TextFolderUpgrade) : "");
  text[sizeof text - 1] = 0;
  SetUtf8Text(W.text, text);
  free(first);
}

void ShowPage(Page page) {
  Engine* e = W.e;
  W.page = page;
  ShowPageText(page);
  if (page == PageReady) ShowSummary();
  if (page == PageFolder) ShowFolderText();
  ShowButtons(page);
  Layout();
  SetFocus(page == PageProgress                              ? W.cancel
           : page == PageLicense && !IsWindowEnabled(W.next) ? W.accept
                                                             : W.next);
  RedrawWindow(e->Window, 0, 0, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  LogLine(e, "page: %s", PageNames[page]);
}

/* part of whole in scale's units (scale at most 1,000), rounded down: both are brought under
 * 2^22 first, so that the product fits 32 bits and the 32-bit build needs no 64-bit division. */
static unsigned Share(uint64_t part, uint64_t whole, unsigned scale) {
  if (part > whole) part = whole;
  while (whole >> 22) {
    whole >>= 1;
    part >>= 1;
  }
  return whole ? (unsigned)part * scale / (unsigned)whole : 0;
}

void ShowProgressCounts(void) {
  Engine* e = W.e;
  /* Extracting is most of the work; putting the files into place the rest. */
  unsigned extracted = e->Total ? Share((uint64_t)e->Done, (uint64_t)e->Total, 900) : 900;
  unsigned placed = Share((uint64_t)e->Placed, e->Info->FileCount, 100);
  char percent[12], *file;
  WCHAR current[MAX_PATH];
  SendMessageW(W.bar, PBM_SETPOS, (WPARAM)(extracted + placed), 0);
  _snprintf(percent, sizeof percent, "%u", (unsigned)((extracted + placed) / 10));
  percent[sizeof percent - 1] = 0;
  SetKeyText(W.percent, TextProgressPercent, percent, 0);
  lstrcpynW(current, e->Current, MAX_PATH);
  if (current[0]) {
    file = Utf8FromWide(current);
    SetKeyText(W.file, TextProgressFile, file, 0);
    free(file);
  }
}

/* The licence's text: RTF when it says so, else plain text, both UTF-8 (the box tells them
 * apart by the "{\rtf" they begin with). */
void FillLicense(void) {
  SETTEXTEX how = {ST_DEFAULT, CP_UTF8};
  SendMessageW(W.license, EM_SETTEXTEX, (WPARAM)&how, (LPARAM)W.e->Info->License);
}

static int CALLBACK StartAt(HWND dialog, UINT message, LPARAM unused, LPARAM start) {
  (void)unused;
  if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

void Browse(void) {
  Engine* e = W.e;
  BROWSEINFOW info;
  WCHAR chosen[MAX_PATH], start[MAX_PATH * 2], leaf[MAX_PATH];
  WCHAR *product = WideFromUtf8(e->Product), *title = 0;
  LPITEMIDLIST item;
  char* leafText;
  char* prompt;
  if (!product) return;
  ProductFolderName(product, leaf, MAX_PATH);
  free(product);
  leafText = Utf8FromWide(leaf);
  prompt = FormatKey(e, TextBrowseTitle, e->Product, leafText);
  if (prompt) title = WideFromUtf8(prompt);
  GetWindowTextW(W.folder, start, MAX_PATH * 2);
  NearestFolder(start);
  memset(&info, 0, sizeof info);
  info.hwndOwner = e->Window;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = StartAt;
  info.lParam = (LPARAM)start;
  item = SHBrowseForFolderW(&info);
  if (item && SHGetPathFromIDListW(item, chosen)) {
    WCHAR* folder = (WCHAR*)calloc(MAX_PATH * 2, sizeof(WCHAR));
    WCHAR* last = wcsrchr(chosen, L'\\');
    if (folder) {
      /* The product's own folder inside the one chosen, unless the one chosen is that already. */
      wcscpy(folder, chosen);
      if (!last || lstrcmpiW(last + 1, leaf) != 0) {
        if (folder[wcslen(folder) - 1] != L'\\') wcscat(folder, L"\\");
        wcscat(folder, leaf);
      }
      SetWindowTextW(W.folder, folder);
      free(folder);
    }
    ShowSpace();
  }
  if (item) CoTaskMemFree(item);
  free(leafText);
  free(prompt);
  free(title);
}

void LaunchChosen(void) {
  Engine* e = W.e;
  const char* chosen[2];
  HWND boxes[2];
  int i;
  if (e->Result != RESULT_INSTALLED) return;
  chosen[0] = e->Info->Run;
  chosen[1] = e->Info->Readme;
  boxes[0] = W.launch;
  boxes[1] = W.readme;
  for (i = 0; i < 2; ++i) {
    if (chosen[i][0] && SendMessageW(boxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
      WCHAR* path = JoinPath(e->Folder, chosen[i]);
      if (path) ShellExecuteW(0, L"open", path, 0, e->Folder, SW_SHOWNORMAL);
      free(path);
    }
  }
}
