/* freexl.c includes this on Windows; it calls nothing of it. */
#ifndef INTERCOM_LOCALCHARSET_H
#define INTERCOM_LOCALCHARSET_H
const char *locale_charset(void);
#endif
