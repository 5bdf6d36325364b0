/*
 * Library-internal side of the formatted edit: the editing engine on a va_list, the check
 * that a translated format takes the same arguments as its original, the translation hook,
 * and the date and time helpers that the edit and the xl conversions share.
 */
#ifndef FILES_FEDIT_H
#define FILES_FEDIT_H

#include <cstdarg>
#include <cstddef>

#include <torvo/cmsg.h>

/* Edits the format into the output, taking one argument address from args per argument. */
void FEDIT__vedit(CMSG *output, const CMSG *format, va_list *args);

/* True when the two formats take the same arguments in the same order: the same argument
   kinds, the same '*' widths and precisions, and the same repeat groups. Layout directives and
   literal text may differ. */
bool FEDIT__same_arguments(const CMSG *original, const CMSG *translation);

/* The translation of a message text: returns 1 and fills out when there is one, else 0. */
using FEDIT_translator_fn = int (*)(const CMSG *in, CMSG *out);
/* Sets the translation function (null: no translation). Until the national language module is
   linked in, no translation is installed and the English text stands. */
void FEDIT__set_translator(FEDIT_translator_fn translator);

/* A broken-down date: full year (0 for a missing date), month 0..11, day 1..31, hour (not
   limited to 23), minute, second. */
struct FEDIT_date {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

/* Compressed date {day number, time of day in 6-second units; day 0 is Monday 29 December
   1969} to a broken-down date. An out-of-range day number gives year 0, January, day 1. */
void FEDIT__kv_comp_to_date(int day, int time, FEDIT_date *date);
/* The current local time in compressed form. */
void FEDIT__now_kv_comp(int *day, int *time);
/* strftime of the date by time style (0 none, 2 "%H:%M", 3 "%I:%M %p", 4 "%H:%M:%S", other
   "%X") and date style (0 none, 5 "%m/%d/%y", 6 "%d-Mon-%y" with the English month name,
   7 "%m/%d/%Y", 8 "%d-Mon-%Y", 9 "%Y/%m/%d", 10 "%m--%d--%y", 11 "%m--%d--%Y", other "%x");
   writes at most size - 1 characters and a NUL; returns the length. */
size_t FEDIT__format_date_time(const FEDIT_date &date, int time_style, int date_style,
                               char *buffer, size_t size);

#endif
