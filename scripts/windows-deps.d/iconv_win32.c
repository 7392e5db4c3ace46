/* iconv.h on Windows code pages. A converter is its source code page, kept
   in the handle itself; the names are the ones freexl asks for: ASCII,
   CPnnn, MacRoman, UTF-16LE. */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Windows code page numbers. 1200 is not usable with MultiByteToWideChar, so UTF-16LE gets its own
   path in the code below. */
enum { kAscii = 20127, kMacRoman = 10000, kUtf16Le = 1200 };

/* A target other than UTF-8 or an unknown source leaves 0 and fails with EINVAL. "CP1252" gives
   1252; "CPx" has no digits, gives 0 and fails too. */
iconv_t iconv_open(const char *to, const char *from) {
  unsigned codePage = 0;
  if (_stricmp(to, "UTF-8") != 0) codePage = 0;
  else if (_stricmp(from, "ASCII") == 0) codePage = kAscii;
  else if (_stricmp(from, "MacRoman") == 0) codePage = kMacRoman;
  else if (_stricmp(from, "UTF-16LE") == 0) codePage = kUtf16Le;
  else if (_strnicmp(from, "CP", 2) == 0) codePage = (unsigned)strtoul(from + 2, NULL, 10);
  if (codePage == 0 || (codePage != kUtf16Le && !IsValidCodePage(codePage))) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  return (iconv_t)(uintptr_t)codePage;
}

size_t iconv(iconv_t cd, char **in, size_t *inLeft, char **out, size_t *outLeft) {
  const unsigned codePage = (unsigned)(uintptr_t)cd;
  /* Without input there is nothing to flush, since no state is kept between calls. */
  if (in == NULL || *in == NULL || *inLeft == 0) return 0;
  /* The Win32 calls take lengths as int, so larger buffers are refused before the casts. */
  if (*inLeft > INT32_MAX / 2 || *outLeft > INT32_MAX) {
    errno = E2BIG;
    return (size_t)-1;
  }
  wchar_t *wide = NULL;
  int units = 0;
  if (codePage == kUtf16Le) {
    if (*inLeft % 2 != 0) {
      errno = EINVAL;
      return (size_t)-1;
    }
    units = (int)(*inLeft / 2);
    wide = malloc((size_t)units * sizeof(wchar_t) + 1);
    /* wchar_t is a 16-bit little-endian unit on Windows, so the bytes already are wide text. */
    if (wide != NULL) memcpy(wide, *in, *inLeft);
  } else {
    /* Measures and rejects invalid bytes in one go; the second call can then drop the flag. */
    units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, *in, (int)*inLeft, NULL, 0);
    if (units <= 0) {
      errno = EILSEQ;
      return (size_t)-1;
    }
    wide = malloc((size_t)units * sizeof(wchar_t));
    if (wide != NULL) MultiByteToWideChar(codePage, 0, *in, (int)*inLeft, wide, units);
  }
  if (wide == NULL) {
    errno = ENOMEM;
    return (size_t)-1;
  }
  /* Measured first, so a failure writes nothing and leaves the caller's pointers and counts
     unmoved. */
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, NULL, 0, NULL, NULL);
  if (bytes <= 0 || (size_t)bytes > *outLeft) {
    free(wide);
    errno = bytes <= 0 ? EILSEQ : E2BIG;
    return (size_t)-1;
  }
  WideCharToMultiByte(CP_UTF8, 0, wide, units, *out, bytes, NULL, NULL);
  free(wide);
  *in += *inLeft;
  *inLeft = 0;
  *out += bytes;
  *outLeft -= (size_t)bytes;
  return 0;
}

int iconv_close(iconv_t cd) {
  (void)cd;
  return 0;
}
