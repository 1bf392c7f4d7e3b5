/* What the worker shows while it works: the boxes it asks (owned by the wizard when there is
 * one), the progress it hands the window, and the test hook that holds it mid-install. It
 * calls nothing of the engine's above it, so that every file may use it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"
#include "engines/install/rules.h"

int AskBox(Engine* e, const char* text, UINT flags) {
  WCHAR* wide = WideFromUtf8(text);
  WCHAR* caption =
      WideFromUtf8(e->Product && e->Product[0] ? e->Product : GetText(&e->Texts, TextSetupCaption));
  int answer = MessageBoxW(e->Window, wide ? wide : L"", caption ? caption : L"Setup",
                           flags | (e->Window ? 0 : MB_SETFOREGROUND));
  free(wide);
  free(caption);
  if (e->Window) PostMessageW(e->Window, WM_BOX_CLOSED, 0, 0);
  return answer;
}

char* FormatKey(const Engine* e, TextKey key, const char* a1, const char* a2) {
  const char* args[2];
  args[0] = a1 ? a1 : "";
  args[1] = a2 ? a2 : "";
  return FormatText(GetText(&e->Texts, key), args, 2);
}

int AskKey(Engine* e, TextKey key, const char* a1, const char* a2, UINT flags) {
  char* text = FormatKey(e, key, a1, a2);
  int answer = AskBox(e, text ? text : GetText(&e->Texts, TextOutOfMemory), flags);
  free(text);
  return answer;
}

void TellUser(Engine* e, TextKey key, const char* a1, const char* a2) {
  e->TellKey = (int)key;
  lstrcpynA(e->TellArgs[0], a1 ? a1 : "", sizeof e->TellArgs[0]);
  lstrcpynA(e->TellArgs[1], a2 ? a2 : "", sizeof e->TellArgs[1]);
}

void TellTaskFailure(Engine* e, TextKey key, const char* a1) {
  if (e->Result == RESULT_INSTALLED) TellUser(e, key, a1, 0); /* the first failure is the one */
}

const char* FolderProblemText(Engine* e, const char* problem) {
  static const TextKey keys[] = {TextFolderNone,    TextFolderNotAbsolute, TextFolderDriveRoot,
                                 TextFolderWindows, TextFolderProfile,     TextFolderBadName};
  int verdict;
  if (problem == e->FolderWhy) {
    char* text = FormatKey(e, TextFolderOtherProduct, e->FolderOther, 0);
    lstrcpynA(e->FolderText, text ? text : problem, sizeof e->FolderText);
    free(text);
    return e->FolderText;
  }
  for (verdict = FolderNotAbsolute; verdict <= FolderBadName; ++verdict)
    if (strcmp(problem, FolderVerdictText((FolderVerdict)verdict)) == 0)
      return GetText(&e->Texts, keys[verdict]);
  return GetText(&e->Texts, TextFolderNone);
}

void SizeText(const Engine* e, uint64_t bytes, char* text, size_t capacity) {
  static const TextKey units[] = {TextSizeKB, TextSizeMB, TextSizeGB};
  char number[32], point[4] = ".";
  char* formatted;
  int unit;
  uint64_t tenths;
  /* Kilobytes rounded up, so that a small file is never "0 KB"; megabytes and gigabytes to the
   * nearest tenth, the tenth shown below ten. */
  if ((bytes + 1023) >> 10 < 1000) {
    unit = 0;
    tenths = ((bytes + 1023) >> 10) * 10;
  } else if (bytes >> 20 < 1000) {
    unit = 1;
    tenths = (bytes * 10 + (1u << 19)) >> 20;
  } else {
    unit = 2;
    tenths = ((bytes >> 20) * 10 + 512) >> 10;
  }
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, sizeof point);
  if (unit > 0 && tenths < 100) {
    _snprintf(number, sizeof number, "%u%s%u", (unsigned)tenths / 10, point, (unsigned)tenths % 10);
    number[sizeof number - 1] = 0;
  } else {
    /* The whole units rounded are the tenths plus five without their last digit (0 below
     * ten): no 64-bit division for the 32-bit build. */
    size_t n;
    _snprintf(number, sizeof number, "%I64u", (unsigned long long)(tenths + 5));
    number[sizeof number - 1] = 0;
    n = strlen(number);
    if (n > 1)
      number[n - 1] = 0;
    else
      number[0] = '0';
  }
  formatted = FormatKey(e, units[unit], number, 0);
  lstrcpynA(text, formatted ? formatted : number, (int)capacity);
  free(formatted);
}

void ShowProgress(void* context, uint64_t done, uint64_t total, int32_t entry) {
  Engine* e = (Engine*)context;
  (void)total;
  InterlockedExchange64(&e->Done, (LONG64)done);
  if (entry >= 0) {
    const SetupKitPayloadEntry* item = SetupKitPayloadGetEntry(e->Payload, (uint32_t)entry);
    if (item) {
      const char* name = strrchr(item->Path, '/');
      MultiByteToWideChar(CP_UTF8, 0, name ? name + 1 : item->Path, -1, e->Current, MAX_PATH);
      e->Current[MAX_PATH - 1] = 0;
    }
  }
  if (e->Window) PostMessageW(e->Window, WM_APP, 0, 0);
}

void HoldForTest(Engine* e, const char* step) {
  WCHAR path[MAX_PATH];
  WCHAR held[MAX_PATH + 8];
  char at[16];
  char pid[16];
  DWORD n = GetEnvironmentVariableW(L"SETUP_INSTALL_HOLD", path, MAX_PATH);
  DWORD m = GetEnvironmentVariableA("SETUP_INSTALL_HOLD_AT", at, sizeof at);
  DWORD written;
  HANDLE h;
  if (n == 0 || n >= MAX_PATH || m >= sizeof at) return;
  if (strcmp(m ? at : "place", step) != 0) return;
  /* path is shorter than MAX_PATH: held has room for the mark. */
  wcscpy(held, path);
  wcscat(held, L".held");
  /* The process's id, so that a test can end it right here. */
  wsprintfA(pid, "%lu", GetCurrentProcessId());
  h = CreateFileW(held, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  if (h != INVALID_HANDLE_VALUE) {
    WriteFile(h, pid, (DWORD)strlen(pid), &written, 0);
    CloseHandle(h);
  }
  while (!e->Cancel) {
    h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    if (h != INVALID_HANDLE_VALUE) {
      char word[8] = "";
      DWORD got = 0;
      ReadFile(h, word, 6, &got, 0);
      CloseHandle(h);
      if (got >= 6 && memcmp(word, "cancel", 6) == 0) InterlockedExchange(&e->Cancel, 1);
      return;
    }
    Sleep(20);
  }
}
