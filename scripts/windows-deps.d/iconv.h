/* The part of iconv that libfreexl uses, for its mingw build: Debian ships
   no iconv for mingw, and Windows converts code pages itself
   (iconv_win32.c). Converts to UTF-8 only, a whole buffer per call. */
#ifndef INTERCOM_ICONV_H
#define INTERCOM_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *to, const char *from);
size_t iconv(iconv_t cd, char **in, size_t *inLeft, char **out, size_t *outLeft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
