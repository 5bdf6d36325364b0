/*
 * Formatted edit: builds a CMSG string from a format text and a list of arguments passed by
 * address, with its own directive letters, justification rule, repeat groups, column tabs and
 * date, time, counted-string and scaled-real directives.
 *
 * Every argument is the address of its value: integers and doubles by address, CMSG strings
 * and character arrays by address, NUL-terminated strings as the address of their characters.
 * The output holds at most 132 characters; its count is set to the characters written.
 */
#ifndef TORVO_FEDIT_H
#define TORVO_FEDIT_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

KV_API void zledit(CMSG *output, const CMSG *format, ...);
KV_API void xledit_(CMSG *output, const CMSG *format, ...);
KV_API void nledit_(CMSG *output, const CMSG *message, ...);

KV_END_DECLS

#endif
