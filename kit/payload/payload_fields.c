/* The payload's product fields, read into its info: each checked by its rule before anything
 * is used, the repeating ones gathered into lists. */
#include <stdlib.h>
#include <string.h>

#include "payload_internal.h"

#define DAMAGED(...) SkpFail(error, SetupKitPayloadDamaged, __VA_ARGS__)

static const char* const kFieldNames[SKP_FIELD_LAST + 1] = {
    "",     "product",   "version",  "publisher",        "id",        "scope",
    "arch", "run",       "shortcut", "uninstaller",      "license",   "readme",
    "path", "associate", "protocol", "desktop shortcut", "component", "texts"};

/* The fields that may repeat, each a list in the info. */
static int ListOf(unsigned tag) {
  return tag == SKP_FIELD_SHORTCUT || (tag >= SKP_FIELD_PATH && tag <= SKP_FIELD_COMPONENT);
}

/* The product fields: tag, zero, length, bytes; unknown tags are skipped for later versions. */
/* Past count entries of list; none is made when no field is a list. */
static const char** Past(const char** list, uint32_t count) { return list ? list + count : list; }

/* Each list's part of the one array of every list, in the order of the tags. */
static void PointLists(SetupKitPayload* payload, const uint32_t* counts) {
  SetupKitPayloadInfo* info = &payload->info;
  const char** list = payload->lists;
  info->ShortcutCount = counts[SKP_FIELD_SHORTCUT];
  info->Shortcuts = list;
  list = Past(list, counts[SKP_FIELD_SHORTCUT]);
  info->PathCount = counts[SKP_FIELD_PATH];
  info->Paths = list;
  list = Past(list, counts[SKP_FIELD_PATH]);
  info->AssociationCount = counts[SKP_FIELD_ASSOCIATE];
  info->Associations = list;
  list = Past(list, counts[SKP_FIELD_ASSOCIATE]);
  info->ProtocolCount = counts[SKP_FIELD_PROTOCOL];
  info->Protocols = list;
  list = Past(list, counts[SKP_FIELD_PROTOCOL]);
  info->DesktopShortcutCount = counts[SKP_FIELD_DESKTOP_SHORTCUT];
  info->DesktopShortcuts = list;
  list = Past(list, counts[SKP_FIELD_DESKTOP_SHORTCUT]);
  info->ComponentCount = counts[SKP_FIELD_COMPONENT];
  info->Components = list;
}

/* A picture's field, copied to *strings: a picture that breaks the rule is no picture, as an
 * installer without one shows its pages all the same. */
static void ReadImage(SetupKitImage* image, const unsigned char* bytes, uint32_t length,
                      char** strings) {
  SkpImage parts;
  if (SkpImageCheck(bytes, length, &parts)) return;
  memcpy(*strings, bytes, length);
  image->Bitmap = *strings + parts.header;
  image->Pixels = *strings + parts.pixels;
  image->Width = parts.width;
  image->Height = parts.height;
  *strings += length + 1;
}

SetupKitPayloadStatus SkpReadFields(SetupKitPayload* payload, const unsigned char* fields,
                                    uint32_t size, char** strings, SetupKitPayloadError* error) {
  const char** slots[SKP_FIELD_LAST + 1] = {0};
  SetupKitPayloadInfo* info = &payload->info;
  uint32_t counts[SKP_FIELD_LAST + 1] = {0};
  uint32_t total = 0;
  slots[SKP_FIELD_PRODUCT] = &info->Product;
  slots[SKP_FIELD_VERSION] = &info->ProductVersion;
  slots[SKP_FIELD_PUBLISHER] = &info->Publisher;
  slots[SKP_FIELD_ID] = &info->Id;
  slots[SKP_FIELD_SCOPE] = &info->Scope;
  slots[SKP_FIELD_ARCH] = &info->Arch;
  slots[SKP_FIELD_RUN] = &info->Run;
  slots[SKP_FIELD_LICENSE] = &info->License;
  slots[SKP_FIELD_README] = &info->Readme;
  slots[SKP_FIELD_TEXTS] = &info->Texts;
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t at = 0;
    const char** next[SKP_FIELD_LAST + 1] = {0};
    if (pass == 1) {
      /* One array holds every list, each list's part in the order of the tags. */
      const char** list = payload->lists;
      for (unsigned tag = 0; tag <= SKP_FIELD_LAST; ++tag)
        if (ListOf(tag)) {
          next[tag] = list;
          list = Past(list, counts[tag]);
        }
    }
    while (at < size) {
      if (size - at < SKP_FIELD_HEAD)
        return DAMAGED("%s: a product field runs past the header", payload->name);
      uint16_t tag = LeGet16(fields + at + SKP_FIELD_AT_TAG);
      uint32_t length = LeGet32(fields + at + SKP_FIELD_AT_LENGTH);
      if (length > size - at - SKP_FIELD_HEAD)
        return DAMAGED("%s: a product field runs past the header", payload->name);
      const unsigned char* text = fields + at + SKP_FIELD_HEAD;
      int known =
          (tag >= SKP_FIELD_PRODUCT && tag <= SKP_FIELD_LAST) && tag != SKP_FIELD_UNINSTALLER;
      if (tag == SKP_FIELD_WIZARD_IMAGE || tag == SKP_FIELD_HEADER_IMAGE) {
        if (pass == 1)
          ReadImage(tag == SKP_FIELD_WIZARD_IMAGE ? &info->WizardImage : &info->HeaderImage, text,
                    length, strings);
      } else if (pass == 0) {
        if (memchr(text, 0, length))
          return DAMAGED("%s: a product field holds a zero byte", payload->name);
        const char* problem = known ? SkpFieldProblem(tag, (const char*)text, length) : 0;
        if (problem)
          return DAMAGED("%s: the %s field: %s", payload->name, kFieldNames[tag], problem);
        if (known && ListOf(tag)) {
          ++counts[tag];
          ++total;
        }
      } else if (tag == SKP_FIELD_UNINSTALLER) {
        SetupKitPayloadStatus status = SkpReadUninstallerField(payload, text, length, error);
        if (status != SetupKitPayloadOk) return status;
      } else if (known) {
        memcpy(*strings, text, length);
        (*strings)[length] = 0;
        if (ListOf(tag))
          *next[tag]++ = *strings;
        else
          *slots[tag] = *strings;
        *strings += length + 1;
      }
      at += SKP_FIELD_HEAD + length;
    }
    if (pass == 0 && total) {
      payload->lists = (const char**)calloc(total, sizeof *payload->lists);
      if (!payload->lists)
        return SkpFail(error, SetupKitPayloadNoMemory, "%s: out of memory", payload->name);
    }
  }
  PointLists(payload, counts);
  return SetupKitPayloadOk;
}
