/* The rule of the wizard's pictures: a Windows bitmap file whose every part lies within its
 * bytes, so that Windows, handed its info header and rows, reads nothing past them. */
#include "payload_format.h"

#define BITMAP_FILE_HEADER 14
#define BI_RGB_CODE 0
#define BI_BITFIELDS_CODE 3

/* The colour masks of a 32-bit picture that names them: the plain blue-green-red order only. */
static int PlainMasks(const unsigned char* masks) {
  return LeGet32(masks) == 0xFF0000u && LeGet32(masks + 4) == 0xFF00u &&
         LeGet32(masks + 8) == 0xFFu;
}

/* SkpImageCheck's answers other than 0, each with its reason in kProblems. */
enum {
  ImageTooLarge = 1,
  ImageNotBitmap,
  ImageHeaderKind,
  ImageHeaderCut,
  ImageDimensions,
  ImageDepth,
  ImageMasks,
  ImageCompressed,
  ImageColourTable,
  ImageRowsCut
};

int SkpImageCheck(const unsigned char* bytes, size_t size, SkpImage* image) {
  uint32_t infoSize, bits, compression, colours, after, offset;
  uint64_t stride, rows;
  int32_t width, height;
  if (size > SKP_IMAGE_LIMIT) return ImageTooLarge;
  if (size < BITMAP_FILE_HEADER + 40 || bytes[0] != 'B' || bytes[1] != 'M') return ImageNotBitmap;
  offset = LeGet32(bytes + 10);
  infoSize = LeGet32(bytes + BITMAP_FILE_HEADER);
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
    return ImageHeaderKind;
  if (size < BITMAP_FILE_HEADER + (size_t)infoSize) return ImageHeaderCut;
  width = (int32_t)LeGet32(bytes + 18);
  height = (int32_t)LeGet32(bytes + 22);
  bits = LeGet16(bytes + 28);
  compression = LeGet32(bytes + 30);
  colours = LeGet32(bytes + 46);
  if (height < 0 && height != INT32_MIN) height = -height;
  if (width <= 0 || height <= 0 || width > SKP_IMAGE_SIDE_LIMIT || height > SKP_IMAGE_SIDE_LIMIT)
    return ImageDimensions;
  if (LeGet16(bytes + 26) != 1 || (bits != 8 && bits != 24 && bits != 32)) return ImageDepth;
  after = BITMAP_FILE_HEADER + infoSize;
  if (compression == BI_BITFIELDS_CODE && bits == 32) {
    /* The masks follow a short header and lie inside a longer one. */
    if (infoSize == 40) after += 12;
    if (size < after || !PlainMasks(bytes + (infoSize == 40 ? after - 12 : 54))) return ImageMasks;
  } else if (compression != BI_RGB_CODE) {
    return ImageCompressed;
  }
  /* Windows reads a table of biClrUsed colours at any depth, of 256 at 8 bits when it is 0. */
  if (colours > 256) return ImageColourTable;
  after += 4 * (colours ? colours : bits == 8 ? 256 : 0);
  stride = ((uint64_t)width * bits + 31) / 32 * 4;
  rows = stride * (uint64_t)height;
  /* The image size the header states, which Windows may go by, as well as the rows'. */
  if (offset < after || offset > size || rows > size - offset ||
      LeGet32(bytes + 34) > size - offset)
    return ImageRowsCut;
  image->header = BITMAP_FILE_HEADER;
  image->pixels = offset;
  image->width = width;
  image->height = height;
  return 0;
}

/* The reasons of SkpImageCheck's answers, from 1; apart, so that a reader that needs no reason
 * links none. */
static const char* const kProblems[] = {
    [ImageTooLarge - 1] = "the file is larger than 6 MB",
    [ImageNotBitmap - 1] = "the file is not a Windows bitmap (BMP)",
    [ImageHeaderKind - 1] = "the bitmap's header is of a kind Windows' wizards do not draw",
    [ImageHeaderCut - 1] = "the file ends inside its header",
    [ImageDimensions - 1] = "the picture is empty, or wider or taller than 1024 pixels",
    [ImageDepth - 1] = "the bitmap has other than 8, 24 or 32 bits a pixel",
    [ImageMasks - 1] = "the bitmap's colour masks are not the plain red, green and blue",
    [ImageCompressed - 1] = "the bitmap is compressed",
    [ImageColourTable - 1] = "the bitmap's colour table is larger than 256 colours",
    [ImageRowsCut - 1] = "the file ends before its pixels, or its parts overlap",
};

const char* SkpImageProblem(const unsigned char* bytes, size_t size, SkpImage* image) {
  int problem = SkpImageCheck(bytes, size, image);
  return problem ? kProblems[problem - 1] : 0;
}
