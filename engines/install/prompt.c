/* What the worker shows while it works: the boxes it asks (owned by the wizard when there is
 * one), the progress it hands the window, and the test hook that holds it mid-install. It
 * calls nothing of the engine's above it, so that every file may use it. */
#include <stdlib.h>
#include <string.h>

#include "engines/install/install.h"

int AskBox(Engine* e, const char* text, UINT flags) {
  WCHAR* wide = WideFromUtf8(text);
  WCHAR* caption = WideFromUtf8(e->Product && e->Product[0] ? e->Product : "Setup");
  int answer = MessageBoxW(e->Window, wide ? wide : L"", caption ? caption : L"Setup",
                           flags | (e->Window ? 0 : MB_SETFOREGROUND));
  free(wide);
  free(caption);
  return answer;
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
  wsprintfW(held, L"%s.held", path);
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
