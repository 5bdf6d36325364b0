/*
 * Stand-in for the desktop message box of programs without a console: the text goes to the
 * controlling terminal when there is one, else to the system's log service. It never waits
 * for an answer.
 */
#ifndef PLATFORM_MSGBOX_H
#define PLATFORM_MSGBOX_H

enum { PLAT_MB_OK = 0, PLAT_MB_ICON_STOP = 0x10 };

void PLAT_message_box(const char *text, const char *title, int style);

#endif
