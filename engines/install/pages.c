/* The wizard's pages: welcome, licence (when the package has one), folder, ready, progress and
 * done, each filled from the run's texts and laid out in logical units of a 480 by 300 client
 * area. Every page shown is logged ("page: ..."), so that a test driving the window knows where
 * it is. */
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

void Place(HWND control, int x, int y, int w, int h, int visible) {
  if (!control) return;
  SetWindowPos(control, 0, Scale(x), Scale(y), Scale(w), Scale(h), SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  SendMessageW(control, WM_SETFONT, (WPARAM)(control == W.title ? W.bold : W.font), TRUE);
}

void Layout(void) {
  Page p = W.page;
  const Engine* e = W.e;
  int installed = p == PageDone && e->Result == RESULT_INSTALLED;
  int before = p < PageProgress;
  /* The title beside the author's icon, when the stub has one. */
  int left = W.icon ? 76 : 20;
  Place(W.picture, 20, 16, 48, 48, W.icon != 0);
  Place(W.title, left, 16, 460 - left, 28, 1);
  Place(W.text, left, 48, 460 - left, p == PageLicense ? 32 : 56, 1);
  Place(W.publisher, left, 110, 460 - left, 18, p == PageWelcome && e->Publisher[0]);
  Place(W.license, 20, 84, 440, 118, p == PageLicense);
  Place(W.accept, 20, 206, 440, 20, p == PageLicense);
  Place(W.decline, 20, 228, 440, 20, p == PageLicense);
  Place(W.folderLabel, 20, 104, 440, 18, p == PageFolder);
  Place(W.folder, 20, 124, 350, 24, p == PageFolder);
  Place(W.browse, 380, 123, 80, 26, p == PageFolder);
  Place(W.space, 20, 158, 440, 36, p == PageFolder);
  Place(W.summary, 20, 110, 440, 120, p == PageReady);
  Place(W.bar, 20, 110, 440, 22, p == PageProgress);
  Place(W.percent, 20, 138, 440, 18, p == PageProgress);
  Place(W.file, 20, 158, 440, 36, p == PageProgress);
  Place(W.launch, 20, 110, 440, 24, installed && e->Info->Run[0]);
  Place(W.readme, 20, 136, 440, 24, installed && e->Info->Readme[0]);
  Place(W.back, 195, 256, 85, 28, before && p != PageWelcome);
  /* On the done page Finish stands where Cancel stood, at the edge. */
  Place(W.next, p == PageDone ? 375 : 280, 256, 85, 28, p != PageProgress);
  Place(W.cancel, 375, 256, 85, 28, p != PageDone);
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

void ShowProgressCounts(void) {
  Engine* e = W.e;
  /* Extracting is most of the work; putting the files into place the rest. */
  LONG64 extracted = e->Total ? e->Done * 900 / e->Total : 900;
  LONG64 placed = e->Info->FileCount ? (LONG64)e->Placed * 100 / e->Info->FileCount : 0;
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
